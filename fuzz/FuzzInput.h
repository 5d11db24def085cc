#pragma once
// Takes a fuzzer's bytes apart: small numbers first, chunks after, zeros once the input runs out,
// so every input is a valid script for a target.

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : p_(data), left_(size) {}

    bool empty() const { return left_ == 0; }
    size_t left() const { return left_; }

    uint8_t u8() {
        if (left_ == 0) return 0;
        --left_;
        return *p_++;
    }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() { return static_cast<uint32_t>(u16() | (uint32_t(u16()) << 16)); }

    // Up to n bytes (fewer when the input ends).
    QByteArray bytes(size_t n) {
        n = std::min(n, left_);
        QByteArray out(reinterpret_cast<const char*>(p_), static_cast<qsizetype>(n));
        p_ += n;
        left_ -= n;
        return out;
    }
    // A chunk with a 16-bit length in front.
    QByteArray chunk() { return bytes(u16()); }
    QByteArray rest() { return bytes(left_); }

private:
    const uint8_t* p_;
    size_t left_;
};
