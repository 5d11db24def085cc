#pragma once
// A Boolean field of a plain record that one thread writes while another reads it: every access
// is atomic, yet the record stays copyable as a whole.

#include <atomic>

namespace zlv {

class TAtomicBool {
public:
    TAtomicBool(bool v = false) noexcept : v_(v) {}
    TAtomicBool(const TAtomicBool& other) noexcept : v_(other.load()) {}
    TAtomicBool& operator=(const TAtomicBool& other) noexcept {
        store(other.load());
        return *this;
    }
    TAtomicBool& operator=(bool v) noexcept {
        store(v);
        return *this;
    }
    operator bool() const noexcept { return load(); }

    bool load() const noexcept { return v_.load(); }
    void store(bool v) noexcept { v_.store(v); }

private:
    std::atomic<bool> v_;
};

} // namespace zlv
