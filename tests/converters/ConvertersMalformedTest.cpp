// Arbitrary bytes and texts into every converter: each keeps to its input and its block, and
// refuses with a named error rather than writing anything it should not.

#include "ConvTestUtil.h"
#include "converters/Processors.h"

#include <gtest/gtest.h>

#include <random>

using namespace zlv;

namespace {

QByteArray randomBytes(std::mt19937& rng, int max_len, const QByteArray& alphabet = {}) {
    std::uniform_int_distribution<int> len(0, max_len);
    std::uniform_int_distribution<int> any(0, 255);
    QByteArray b(len(rng), Qt::Uninitialized);
    for (char& c : b)
        c = alphabet.isEmpty() ? static_cast<char>(any(rng)) : alphabet[any(rng) % alphabet.size()];
    return b;
}

void expectWithinBlock(const TConversionResult& r) {
    EXPECT_LE(r.data.size(), r.capacity);
    if (r.ok) EXPECT_TRUE(r.allocated);
}

TEST(Malformed, BinaryReadersKeepToTheirInput) {
    std::mt19937 rng(1234);
    // Bytes the readers treat specially come up often enough to matter.
    const QByteArray special = bytes("00 01 02 03 06 07 0A 19 20 40 80 88 FF 03 00 01");
    for (int round = 0; round < 3000; ++round) {
        const QByteArray in = randomBytes(rng, 300, round % 2 ? special : QByteArray());
        // A copy of exactly the input's size, so a read past it is caught by the sanitizers.
        std::vector<uint8_t> exact(in.begin(), in.end());
        const uint8_t* p = exact.empty() ? nullptr : exact.data();
        expectWithinBlock(Decode2C42(p, in.size(), nullptr));
        expectWithinBlock(DecodeNC31(p, in.size(), round % 3 == 0, nullptr));
        expectWithinBlock(DecodeVZ(p, in.size(), nullptr));
        TLdaImage image;
        if (LoadLDA(p, in.size(), image)) {
            EXPECT_LE(image.end, kLdaImageSize);
            EXPECT_GE(image.start, 0);
        }
    }
}

TEST(Malformed, DamagedLdaStreamsAroundAValidOne) {
    QByteArray coded = QByteArray(" N1") + '\x03';
    QByteArray stored;
    ASSERT_TRUE(SaveLDA(u8(coded), coded.size(), kVZLoadAddress, coded.size(), stored));
    // Every truncation and every single-byte change of a valid stream.
    for (qsizetype len = 0; len < stored.size(); ++len) {
        std::vector<uint8_t> exact(stored.begin(), stored.begin() + len);
        const TConversionResult r = DecodeVZ(exact.data(), len, nullptr);
        expectWithinBlock(r);
    }
    for (qsizetype at = 0; at < stored.size(); ++at) {
        for (int value : {0x00, 0x01, 0x06, 0x07, 0xFF}) {
            QByteArray changed = stored;
            changed[at] = static_cast<char>(value);
            expectWithinBlock(DecodeVZ(u8(changed), changed.size(), nullptr));
        }
    }
}

TEST(Malformed, TextWritersRefuseWithANamedError) {
    std::mt19937 rng(99);
    const QByteArray alphabet = "NXZUWGMSTPF0123456789-+#*<>\"()%;^ \t\rBSabc";
    for (int round = 0; round < 2000; ++round) {
        QStringList text;
        const int lines = static_cast<int>(rng() % 12);
        for (int l = 0; l < lines; ++l) {
            QString line = QString::fromLatin1(randomBytes(rng, 40, alphabet));
            if (rng() % 10 == 0) line += QChar(0x0416); // Ж
            if (rng() % 20 == 0) line += QChar(0xD83D); // half a surrogate pair
            text << line;
        }
        for (const TConversionResult& r :
             {Encode2C42(text, rng() % 2, rng() % 2, nullptr), EncodeNC31(text, nullptr),
              EncodeVZ(text, rng() % 2, nullptr)}) {
            expectWithinBlock(r);
            if (r.ok) {
                EXPECT_EQ(r.error.code, cecNone);
            } else if (!text.isEmpty()) {
                EXPECT_NE(r.error.code, cecNone);
                EXPECT_GE(r.error.line, 1);
                EXPECT_LE(r.error.line, text.size() + 1);
            }
        }
    }
}

} // namespace
