#pragma once
// A zlib stream read as it inflates, for parsers that take a few bytes at a time: the whole
// content is never held, and reading stops at a limit of inflated bytes, so a small file that
// inflates to gigabytes costs no more than the limit before it is refused.

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace zlv {

class TInflateReader {
public:
    TInflateReader(const QByteArray& packed, qsizetype max_inflated);
    ~TInflateReader();
    TInflateReader(const TInflateReader&) = delete;
    TInflateReader& operator=(const TInflateReader&) = delete;

    // A view of the next n inflated bytes, valid until the next call; null when the stream ends
    // first, is damaged, or would pass the limit.
    const uint8_t* take(qsizetype n);
    bool le32(uint32_t& v);
    // Inflates what is left (within the limit): true when the stream ends properly.
    bool finish();

private:
    bool fill(qsizetype need);
    int inflateSome(char* out, qsizetype room, qsizetype& produced);

    struct Stream;
    std::unique_ptr<Stream> zs_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    qsizetype total_ = 0;
    const qsizetype max_;
    bool failed_ = false;
    bool ended_ = false;
};

} // namespace zlv
