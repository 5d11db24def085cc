// Any bytes as an LDA block stream and a ВЗ-20х stored form; the memory and the stream reader
// must agree.

#include "FuzzCheck.h"

#include <QBuffer>

#include <cstring>

// Loads the bytes as an LDA block stream twice, once from memory and once through a QBuffer stream
// reader. Both must agree on success and start address and, when loaded, on the image bytes up to
// its end; a failed stream load writes nothing. The stored-form decoder must succeed exactly when
// the LDA load did, and its published copy must fit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    zlv::TLdaImage image;
    const bool loaded = zlv::LoadLDA(data, static_cast<qsizetype>(size), image);
    if (loaded) {
        FUZZ_CHECK(image.end >= 0 && image.end <= zlv::kLdaImageSize);
        FUZZ_CHECK(image.start >= 0 && image.start < zlv::kLdaImageSize);
    }

    QBuffer src;
    src.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    src.open(QIODevice::ReadOnly);
    QBuffer dst;
    dst.open(QIODevice::WriteOnly);
    int start = -2;
    FUZZ_CHECK(zlv::LoadLDA(src, dst, start) == loaded);
    FUZZ_CHECK(start == image.start);
    if (loaded) {
        FUZZ_CHECK(dst.data().size() == image.end);
        FUZZ_CHECK(std::memcmp(dst.data().constData(), image.bytes.data(), image.end) == 0);
    } else {
        FUZZ_CHECK(dst.data().isEmpty());
    }

    const zlv::TConversionResult r = zlv::DecodeVZ(data, static_cast<qsizetype>(size), nullptr);
    checkResult(r);
    FUZZ_CHECK(r.ok == loaded);
    int out = -1;
    checkPublished(zlv::ReadVZ(data, static_cast<int>(size), nullptr, out), out);
    return 0;
}
