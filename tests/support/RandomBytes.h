#pragma once
// Reproducible program and image contents for tests.

#include <QByteArray>

#include <random>

namespace zlv::test {

// n bytes from seed; never 0xFF, the erased value, so a byte left unwritten always shows.
inline QByteArray randomBytes(qsizetype n, unsigned seed) {
    std::mt19937 rng(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (auto& c : b)
        c = static_cast<char>(rng() % 255);
    return b;
}

} // namespace zlv::test
