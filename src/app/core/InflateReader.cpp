/*
 * Inflates a zlib buffer lazily. take asks fill to grow an internal buffer until n unread bytes
 * are there; fill inflates in chunks through inflateSome, which caps output at the limit and maps
 * zlib codes. failed_ and ended_ are never cleared, so once either is set nothing more is
 * inflated. The packed bytes are read in place through next_in, so they must outlive the reader.
 */
#include "app/core/InflateReader.h"

#include "platform/ByteOrder.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace zlv {

namespace {
constexpr qsizetype kChunk = 64 * 1024;
} // namespace

struct TInflateReader::Stream {
    z_stream zs{};
    bool ready = false;
};

TInflateReader::TInflateReader(const QByteArray& packed, qsizetype max_inflated)
    : zs_(std::make_unique<Stream>()), max_(max_inflated) {
    zs_->ready = inflateInit(&zs_->zs) == Z_OK;
    // A packed buffer too long for zlib's uInt input counter fails at once, instead of being
    // truncated by the cast below.
    failed_ = !zs_->ready || packed.size() > std::numeric_limits<uInt>::max();
    zs_->zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    zs_->zs.avail_in = static_cast<uInt>(packed.size());
}

TInflateReader::~TInflateReader() {
    if (zs_->ready) inflateEnd(&zs_->zs);
}

int TInflateReader::inflateSome(char* out, qsizetype room, qsizetype& produced) {
    // Never past the limit: what would cross it is not inflated at all.
    room = std::min(room, max_ - total_ + 1);
    zs_->zs.next_out = reinterpret_cast<Bytef*>(out);
    zs_->zs.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&zs_->zs, Z_NO_FLUSH);
    produced = room - static_cast<qsizetype>(zs_->zs.avail_out);
    total_ += produced;
    if (total_ > max_) return Z_MEM_ERROR;
    if (rc == Z_STREAM_END) ended_ = true;
    // No progress possible: the stream is cut short.
    if (rc == Z_BUF_ERROR) return Z_DATA_ERROR;
    return rc;
}

bool TInflateReader::fill(qsizetype need) {
    // This is a loop because one inflate call may produce fewer bytes than asked.
    while (buf_.size() - pos_ < need) {
        if (failed_ || ended_) return false;
        if (pos_ > 0) {
            // Drop what was taken; the parser holds no view past its next call.
            buf_.remove(0, pos_);
            pos_ = 0;
        }
        const qsizetype have = buf_.size();
        // The room is at least one chunk, or all that is still missing when a request is larger
        // than a chunk.
        const qsizetype room = std::max(kChunk, need - have);
        buf_.resize(have + room);
        qsizetype produced = 0;
        const int rc = inflateSome(buf_.data() + have, room, produced);
        buf_.resize(have + produced);
        // Any code other than Z_OK or Z_STREAM_END stops all further inflating, while the bytes
        // already produced stay in the buffer.
        if (rc != Z_OK && rc != Z_STREAM_END) failed_ = true;
    }
    return true;
}

const uint8_t* TInflateReader::take(qsizetype n) {
    // A request above the limit can never be met, so it fails before anything is inflated.
    if (n < 0 || n > max_ || !fill(n)) return nullptr;
    const auto* at = reinterpret_cast<const uint8_t*>(buf_.constData()) + pos_;
    pos_ += n;
    return at;
}

bool TInflateReader::le32(uint32_t& v) {
    const uint8_t* at = take(4);
    if (at) v = getLE32(at);
    return at != nullptr;
}

bool TInflateReader::finish() {
    buf_.clear();
    pos_ = 0;
    // Output goes to a stack buffer and is thrown away; only reaching the end within the limit
    // matters here.
    char scratch[kChunk];
    while (!failed_ && !ended_) {
        qsizetype produced = 0;
        const int rc = inflateSome(scratch, kChunk, produced);
        if (rc != Z_OK && rc != Z_STREAM_END) failed_ = true;
    }
    return ended_ && !failed_;
}

} // namespace zlv
