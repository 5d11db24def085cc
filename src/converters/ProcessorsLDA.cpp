/*
 * Reads and writes the absolute-loader block stream. Each block is a start byte 0x01, a byte
 * written as zero, a 16-bit little-endian count, a 16-bit little-endian load address, the data and
 * a checksum. MemorySource and DeviceSource offer the same get, seekStart and read calls, so one
 * load template serves both a buffer and a QIODevice. Both SaveLDA overloads cut their input into
 * blocks through putBlock and end with putEnd.
 */
#include "converters/ProcessorsLDA.h"

#include <QIODevice>

#include <vector>

namespace zlv {
namespace {

constexpr uint8_t kStart = 0x01;
constexpr int kEndBlockCount = 6;
// The count runs from the start byte through the checksum, that is 6 header bytes plus the
// checksum, so a block with n data bytes has count n + 7.
constexpr int kDataBlockOverhead = 7;
const uint8_t kEndBlock[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
                             0x00, 0x06, 0x00, 0x01, 0x00, 0xF8};

class MemorySource {
public:
    MemorySource(const uint8_t* p, qsizetype n) : p_(p), n_(n) {}
    bool get(uint8_t& b) {
        if (pos_ >= n_) return false;
        b = p_[pos_++];
        return true;
    }
    // Skips to just past the next start byte.
    bool seekStart() {
        while (pos_ < n_)
            if (p_[pos_++] == kStart) return true;
        return false;
    }
    qsizetype read(uint8_t* dst, qsizetype n) {
        const qsizetype k = std::min(n, n_ - pos_);
        std::copy(p_ + pos_, p_ + pos_ + k, dst);
        pos_ += k;
        return k;
    }

private:
    const uint8_t* p_;
    qsizetype n_;
    qsizetype pos_ = 0;
};

class DeviceSource {
public:
    explicit DeviceSource(QIODevice& d) : d_(d) {}
    bool get(uint8_t& b) {
        char c;
        if (!d_.getChar(&c)) return false;
        b = static_cast<uint8_t>(c);
        return true;
    }
    bool seekStart() {
        uint8_t b;
        while (get(b))
            if (b == kStart) return true;
        return false;
    }
    // QIODevice::read may return fewer bytes than asked, so this loops until it has n bytes or a
    // read returns 0 or -1.
    qsizetype read(uint8_t* dst, qsizetype n) {
        qsizetype total = 0;
        while (total < n) {
            const qint64 k = d_.read(reinterpret_cast<char*>(dst) + total, n - total);
            if (k <= 0) break;
            total += k;
        }
        return total;
    }

private:
    QIODevice& d_;
};

// Each pass skips to a start byte, so leaders and anything between blocks are ignored; the sum of
// the start byte, header, data and checksum must be 0 modulo 256. A count of 15 reads 8 data
// bytes; at address 0x1FFC they would end at 8196, past the image, so the load fails.
template <class Source> bool load(Source& src, TLdaImage& image) {
    image.bytes.fill(0);
    image.start = -1;
    image.end = 0;
    for (;;) {
        if (!src.seekStart()) return false;
        uint8_t h[5];
        if (src.read(h, 5) != 5) return false;
        unsigned sum = kStart + h[0] + h[1] + h[2] + h[3] + h[4];
        const int count = h[1] | (h[2] << 8);
        // Only the low 13 bits of the address count, so every block starts inside the 8192-byte
        // image.
        const int address = (h[3] | (h[4] << 8)) & 0x1FFF;
        // start takes the first block's address even when that block is the end block.
        if (image.start == -1) image.start = address;
        if (count == kEndBlockCount) return true;
        if (count < kEndBlockCount) return false;
        const int n = count - kDataBlockOverhead;
        if (address + n > kLdaImageSize) return false;
        uint8_t* at = image.bytes.data() + address;
        if (src.read(at, n) != n) return false;
        for (int k = 0; k < n; ++k)
            sum += at[k];
        uint8_t checksum;
        if (!src.get(checksum)) return false;
        if (((sum + checksum) & 0xFF) != 0) return false;
        // end follows the last block read, not the highest one, so a later block at a lower
        // address lowers it.
        image.end = address + n;
    }
}

// One data block: two zero bytes of leader, header, data, checksum.
void putBlock(QByteArray& dst, const uint8_t* data, int n, int addr) {
    // The checksum is the two's complement of the low byte of the sum of the start byte, header
    // and data. With one data byte 0x10 at address 0 the sum is 1 + 8 + 0x10 = 0x19, so the
    // checksum is 0xE7.
    const int count = n + kDataBlockOverhead;
    const uint8_t header[] = {0x00,
                              0x00,
                              kStart,
                              0x00,
                              static_cast<uint8_t>(count & 0xFF),
                              static_cast<uint8_t>(count >> 8),
                              static_cast<uint8_t>(addr & 0xFF),
                              static_cast<uint8_t>((addr >> 8) & 0xFF)};
    unsigned sum = 0;
    for (int k = 2; k < 8; ++k)
        sum += header[k];
    for (int k = 0; k < n; ++k)
        sum += data[k];
    dst.append(reinterpret_cast<const char*>(header), sizeof header);
    dst.append(reinterpret_cast<const char*>(data), n);
    dst.append(static_cast<char>((0x100 - (sum & 0xFF)) & 0xFF));
}

void putEnd(QByteArray& dst) {
    dst.append(reinterpret_cast<const char*>(kEndBlock), sizeof kEndBlock);
}

// Capping at 8192 keeps n + 7 within the 16-bit count.
bool validBlock(int block) {
    return block >= 1 && block <= kLdaImageSize;
}

} // namespace

bool LoadLDA(const uint8_t* src, qsizetype count, TLdaImage& image) {
    MemorySource source(src, src ? count : 0);
    return load(source, image);
}

bool LoadLDA(QIODevice& src, QIODevice& dst, int& start) {
    TLdaImage image;
    DeviceSource source(src);
    const bool ok = load(source, image);
    // start is reported even when loading fails; on success, bytes 0 up to end go out, with zeros
    // wherever no block landed.
    start = image.start;
    if (!ok) return false;
    return dst.write(reinterpret_cast<const char*>(image.bytes.data()), image.end) == image.end;
}

bool SaveLDA(const uint8_t* src, qsizetype count, int addr, int block, QByteArray& dst) {
    if (!validBlock(block)) return false;
    qsizetype pos = 0;
    // Full blocks repeat until a shorter piece comes: 10 bytes with block 4 give blocks of 4, 4
    // and 2 at addr, addr + 4 and addr + 8. 8 bytes give 4 and 4, then an empty pass that writes
    // nothing and stops. Empty input writes only the end block.
    for (;;) {
        const int n = static_cast<int>(std::min<qsizetype>(block, count - pos));
        if (n > 0) {
            putBlock(dst, src + pos, n, addr);
            addr += n;
            pos += n;
        }
        if (n != block) break;
    }
    putEnd(dst);
    return true;
}

bool SaveLDA(QIODevice& src, QIODevice& dst, int addr, int block) {
    if (!validBlock(block)) return false;
    std::vector<uint8_t> piece(block);
    QByteArray out;
    DeviceSource source(src);
    // Each block goes to dst as soon as it is built; a read shorter than block ends the stream.
    for (;;) {
        const int n = static_cast<int>(source.read(piece.data(), block));
        if (n > 0) {
            out.clear();
            putBlock(out, piece.data(), n, addr);
            dst.write(out);
            addr += n;
        }
        if (n != block) break;
    }
    out.clear();
    putEnd(out);
    dst.write(out);
    return true;
}

} // namespace zlv
