/*
 * Checks the single-byte Cyrillic code page conversions, the order in which the text-file decoder
 * picks an encoding, and conversion between QDateTime and the floating-point day-count date.
 */
#include "platform/Cp1251.h"
#include "platform/DelphiDate.h"

#include <gtest/gtest.h>

using namespace zlv;

// All 256 byte values, decoded and then encoded again, must give back the same bytes.
TEST(Cp1251, EveryByteSurvivesARoundTrip) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    EXPECT_EQ(toCp1251(fromCp1251(all)), all);
}

TEST(Cp1251, KnownLettersAndUnmappable) {
    EXPECT_EQ(fromCp1251(QByteArray("\xC0\xFF\xA8\xB8")), QStringLiteral(u"АяЁё"));
    EXPECT_EQ(toCp1251(QStringLiteral(u"№€")), QByteArray("\xB9\x88"));
    // A character the code page cannot hold becomes a single '?'.
    EXPECT_EQ(toCp1251(QStringLiteral(u"漢")), QByteArray("?"));
}

TEST(DecodeTextFile, BomThenUtf8ThenCp1251) {
    EXPECT_EQ(decodeTextFile(QByteArray("\xEF\xBB\xBFN1")), QStringLiteral("N1"));
    // The length 6 is passed because the UTF-16 literal holds zero bytes that would otherwise end
    // the array early.
    EXPECT_EQ(decodeTextFile(QByteArray("\xFF\xFEN\x00"
                                        "1\x00",
                                        6)),
              QStringLiteral("N1"));
    EXPECT_EQ(decodeTextFile(QStringLiteral(u"Привет").toUtf8()), QStringLiteral(u"Привет"));
    // These bytes are not valid UTF-8, so the decoder falls back to the code page.
    EXPECT_EQ(decodeTextFile(QByteArray("\xCF\xF0\xE8")), QStringLiteral(u"При"));
}

TEST(DelphiDate, KnownValuesAndRoundTrip) {
    EXPECT_EQ(toDelphiDate(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    // Day 0 is 1899-12-30. 1900-01-01 is day 2, and 18:00 adds 0.75 of a day, which gives 2.75.
    EXPECT_DOUBLE_EQ(toDelphiDate(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
    // Before day 0 the fraction still counts forward from the day's start but carries the minus
    // sign: day -1 plus 06:00 gives -1.25, not -0.75.
    EXPECT_DOUBLE_EQ(toDelphiDate(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    const QDateTime t(QDate(2026, 12, 15), QTime(13, 45, 12));
    EXPECT_EQ(fromDelphiDate(toDelphiDate(t)), t);
    EXPECT_FALSE(fromDelphiDate(std::numeric_limits<double>::quiet_NaN()).isValid());
}
