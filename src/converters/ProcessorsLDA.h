#pragma once
// The absolute-loader block stream (LDA) that carries a ВЗ-20х program image.

#include <QByteArray>

#include <array>
#include <cstdint>

class QIODevice;

namespace zlv {

constexpr int kLdaImageSize = 8192;

struct TLdaImage {
    std::array<uint8_t, kLdaImageSize> bytes{}; // bytes no block covers stay zero
    int start = -1;                             // address of the first block read
    int end = 0;                                // end of the last data block read
};

// Unpacks a block stream into the image. False for a stream without an end block, a truncated
// block, a count below 6, a checksum mismatch or a block that would not fit the image.
bool LoadLDA(const uint8_t* src, qsizetype count, TLdaImage& image);

// Appends to dst the bytes of src as data blocks of at most block bytes loaded from addr on,
// then the end block. False only for a block size outside 1-8192.
bool SaveLDA(const uint8_t* src, qsizetype count, int addr, int block, QByteArray& dst);

// The same over sequential streams: LoadLDA reads src up to the end block and writes image
// bytes 0 up to the end of the last block to dst (nothing on failure); start receives the first
// block's address (-1 while none was read). SaveLDA reads src to its end.
bool LoadLDA(QIODevice& src, QIODevice& dst, int& start);
bool SaveLDA(QIODevice& src, QIODevice& dst, int addr, int block);

} // namespace zlv
