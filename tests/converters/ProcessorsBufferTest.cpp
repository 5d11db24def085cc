// The process-wide conversion buffer and error report, as the window uses them. The tests run in
// order in a process of their own: the first sees the buffer before any conversion.

#include "ConvTestUtil.h"
#include "converters/Processors.h"

#include <gtest/gtest.h>

using namespace zlv;

namespace {

// The buffer is prefilled with 0x55 so that any byte not written by the copy shows up. The text
// "refused" is returned when CopyConversionResult declines the request.
QByteArray copied(int count) {
    QByteArray out(count, '\x55');
    if (!CopyConversionResult(reinterpret_cast<uint8_t*>(out.data()), count)) return "refused";
    return out;
}

TEST(ConversionBuffer, NothingToCopyBeforeTheFirstConversion) {
    // Before any conversion has run, even a copy of zero bytes is declined.
    EXPECT_EQ(copied(0), QByteArray("refused"));
    EXPECT_EQ(ConversionError().code, cecNone);
}

TEST(ConversionBuffer, ResultIsCopiedOut) {
    int size = -1;
    // The size parameter receives the length of the result held in the shared buffer.
    ASSERT_TRUE(Write2C42({QStringLiteral("N1")}, true, true, nullptr, size));
    EXPECT_EQ(size, 3);
    EXPECT_EQ(copied(size), bytes("4E B1 0A"));
    // The block the converter took is twice the joined text (4 characters); past the result
    // it reads as zero, past the block nothing is copied.
    EXPECT_EQ(copied(8), bytes("4E B1 0A 00 00 00 00 00"));
    EXPECT_EQ(copied(9), QByteArray("refused"));
    EXPECT_EQ(copied(-1), QByteArray("refused"));
}

TEST(ConversionBuffer, ErrorReportOfTextToBinary) {
    int size = 77;
    EXPECT_FALSE(
        Write2C42({QStringLiteral("N1"), QStringLiteral(u"Ж")}, true, true, nullptr, size));
    // A failed text-to-binary conversion sets size to 0 rather than leaving the caller's value.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(ConversionError().code, cecBadChar);
    EXPECT_EQ(ConversionError().line, 2);
    EXPECT_EQ(ConversionErrorText(ConversionError().code), QStringLiteral(u"Неверный символ"));

    // Binary-to-text converters leave the report alone, also when they fail.
    const QByteArray image = bytes("00 81 05 00");
    // ReadNC31 accepts this image but ReadVZ refuses it; in both cases the error set by the
    // earlier Write2C42 stays.
    EXPECT_TRUE(ReadNC31(u8(image), image.size(), false, nullptr, size));
    EXPECT_EQ(ConversionError().code, cecBadChar);
    EXPECT_FALSE(ReadVZ(u8(image), image.size(), nullptr, size));
    EXPECT_EQ(ConversionError().line, 2);

    // The next text-to-binary conversion clears it.
    EXPECT_TRUE(WriteNC31({QStringLiteral("X1")}, nullptr, size));
    // Even a one-line NC31 program yields the full fixed image size.
    EXPECT_EQ(size, kNC31ImageSize);
    EXPECT_EQ(ConversionError().code, cecNone);
    // Two frames both numbered N1 fail on the second one.
    EXPECT_FALSE(WriteNC31({QStringLiteral("N1 X1"), QStringLiteral("N1 X2")}, nullptr, size));
    EXPECT_EQ(ConversionError().code, cecFrameNumber);
    EXPECT_EQ(ConversionError().line, 2);
    EXPECT_EQ(ConversionErrorText(cecFrameNumber), QStringLiteral(u"Неверный номер кадра"));
    // An empty program is refused and the code is reset to cecNone. cecNone and cecTooLong both
    // get the generic message.
    EXPECT_FALSE(WriteVZ({}, true, nullptr, size));
    EXPECT_EQ(ConversionError().code, cecNone);
    EXPECT_EQ(ConversionErrorText(cecNone), QStringLiteral(u"Ошибка преобразования"));
    EXPECT_EQ(ConversionErrorText(cecTooLong), QStringLiteral(u"Ошибка преобразования"));
}

TEST(ConversionBuffer, RefusalsBeforeConvertingKeepSizeAndBuffer) {
    int size = 0;
    ASSERT_TRUE(WriteVZ({QStringLiteral("N1")}, true, nullptr, size));
    const QByteArray stored = copied(size);
    // "N1" codes to 4 bytes, plus 21 bytes of stream framing, giving 25.
    EXPECT_EQ(stored.size(), 25);

    int untouched = 1234;
    EXPECT_FALSE(Read2C42(u8(stored), 0, nullptr, untouched));
    EXPECT_FALSE(ReadNC31(u8(stored), 0, true, nullptr, untouched));
    EXPECT_FALSE(ReadVZ(u8(stored), 0, nullptr, untouched));
    // The first 10 bytes of the stored stream end inside the first block, so the stream is
    // damaged.
    EXPECT_FALSE(ReadVZ(u8(stored), 10, nullptr, untouched)); // damaged stream
    EXPECT_FALSE(Write2C42({}, true, true, nullptr, untouched));
    EXPECT_FALSE(WriteNC31({}, nullptr, untouched));
    EXPECT_EQ(untouched, 1234);
    EXPECT_EQ(copied(size), stored);

    // The buffer kept from WriteVZ is read here as input to the later conversions.
    ASSERT_TRUE(ReadVZ(u8(stored), stored.size(), nullptr, size));
    EXPECT_EQ(copied(size), QByteArray("N1\r\n"));
    ASSERT_TRUE(Read2C42(u8(stored), 3, nullptr, size));
    EXPECT_EQ(copied(size), QByteArray("^^\r\n\x01")); // the leader is a line of its own
}

TEST(ConversionBuffer, ProgressIsReportedOnlyWhenItChanges) {
    QStringList text;
    for (int k = 0; k < 20000; ++k)
        text << QStringLiteral("N%1 G01 X-12.5 Z40 F0.2").arg(k);
    RecordingProgress progress;
    int size = 0;
    // 20000 lines give positions 0, then 1 through 100 each exactly once, then a closing 0: 102
    // values, with no repeats.
    ASSERT_TRUE(Write2C42(text, true, true, &progress, size));
    std::vector<int> expected{0};
    for (int p = 1; p <= 100; ++p)
        expected.push_back(p);
    expected.push_back(0);
    EXPECT_EQ(progress.positions, expected);

    QByteArray binary = copied(size);
    // The unary + turns each captureless lambda into a plain function pointer, so both share one
    // type in the braced list.
    for (auto* read : {+[](const QByteArray&b, TProgress*p, int&s) {
                           return Read2C42(u8(b), static_cast<int>(b.size()), p, s);
                       },
                       +[](const QByteArray&b, TProgress*p, int&s) {
                           return ReadNC31(u8(b), static_cast<int>(b.size()), true, p, s);
                       }}) {
        RecordingProgress seen;
        read(binary, &seen, size);
        EXPECT_EQ(seen.positions.front(), 0);
        EXPECT_EQ(seen.positions.back(), 0);
        EXPECT_LE(seen.positions.size(), 102u);
    }

    // A failing conversion also ends at 0.
    RecordingProgress failed;
    text[15000] += QStringLiteral(u"Ж");
    EXPECT_FALSE(Write2C42(text, true, true, &failed, size));
    EXPECT_EQ(failed.positions.back(), 0);
    EXPECT_GT(failed.positions.size(), 50u);
    EXPECT_LT(failed.positions.size(), 90u);
}

TEST(ConversionBuffer, ConverterOutputAsLines) {
    struct Case {
        QByteArray data;
        QStringList lines;
    };
    const Case cases[] = {
        {"N1\r\nN2\r\n", {QStringLiteral("N1"), QStringLiteral("N2")}},
        {"N1\nN2", {QStringLiteral("N1"), QStringLiteral("N2")}},
        {"N1\n\rN2\r\n\r\n", {QStringLiteral("N1"), QStringLiteral("N2"), QString()}},
        {QByteArray("\x8A\x8D\xC6"), {QStringLiteral(u"ЉЌЖ")}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConversionTextLines(c.data.constData(), c.data.size()), c.lines)
            << c.data.toStdString();
}

} // namespace
