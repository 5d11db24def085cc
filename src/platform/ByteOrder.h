#pragma once
// Explicit little- and big-endian building and bounds-checked parsing of byte layouts, so no
// struct is ever cast onto a buffer and no length from outside is used unchecked.

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace zlv {

inline void putLE16(QByteArray& out, uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}
inline void putLE32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void putBE16(QByteArray& out, uint16_t v) {
    out.append(static_cast<char>(v >> 8));
    out.append(static_cast<char>(v & 0xFF));
}
inline void putBE32(QByteArray& out, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void putLEDouble(QByteArray& out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        out.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// In-place little-endian stores into a buffer the caller has sized.
inline void setLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void setLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}
inline void setLEDouble(uint8_t* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>((bits >> (8 * i)) & 0xFF);
}

inline uint16_t getLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t getLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t getBE16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t getBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline double getLEDouble(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Reads a byte array front to back; every read first checks that the bytes are there.
class ByteReader {
public:
    explicit ByteReader(const QByteArray& data)
        : p_(reinterpret_cast<const uint8_t*>(data.constData())), size_(data.size()) {}
    ByteReader(const uint8_t* data, qsizetype size) : p_(data), size_(size) {}

    qsizetype remaining() const { return size_ - pos_; }
    qsizetype position() const { return pos_; }
    bool has(qsizetype n) const { return n >= 0 && n <= remaining(); }

    // A view of the next n bytes, or null when fewer remain; the position moves past them.
    const uint8_t* take(qsizetype n) {
        if (!has(n)) return nullptr;
        const uint8_t* at = p_ + pos_;
        pos_ += n;
        return at;
    }
    bool le32(uint32_t& v) {
        const uint8_t* at = take(4);
        if (at) v = getLE32(at);
        return at != nullptr;
    }

private:
    const uint8_t* p_;
    qsizetype size_;
    qsizetype pos_ = 0;
};

} // namespace zlv
