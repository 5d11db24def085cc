// Where a merged НЦ-31 frame breaks: a word still joins the line while the line, before it,
// stays within 116 characters; the word that takes it past 116 ends the line with "*".

#include "ConvTestUtil.h"
#include "converters/Processors.h"

#include <gtest/gtest.h>

using namespace zlv;

TEST(DecodeNC31Merge, FrameBreaksRightAfterTheWordThatPassesColumn116) {
    // Twenty words of nine characters in one frame. "N0000 " and eleven words with their
    // spaces make 116 characters; the twelfth word is the last on the line.
    QStringList words;
    for (int k = 10; k < 30; ++k)
        words << QStringLiteral("X-12345%1").arg(k);
    const QByteArray image = EncodeNC31({QStringLiteral("N0 ") + words.join(u' ')}, nullptr).data;
    const TConversionResult r = DecodeNC31(u8(image), image.size(), true, nullptr);
    ASSERT_TRUE(r.ok);
    const QString first = QStringLiteral("N0000 ") + words.mid(0, 12).join(u' ') + u'*';
    const QString second = QStringLiteral("N0012 ") + words.mid(12).join(u' ');
    ASSERT_EQ(first.size(), 126);
    EXPECT_EQ(QString::fromLatin1(r.data),
              first + QStringLiteral("\r\n") + second + QStringLiteral("\r\n"));
}

TEST(DecodeNC31Merge, ALineOfExactly116CharactersTakesOneMoreWord) {
    // Nine words of eight characters and three of nine bring the line to exactly 116: the
    // thirteenth word still joins it and is the last.
    QStringList words;
    for (int k = 10; k < 19; ++k)
        words << QStringLiteral("X-1234%1").arg(k);
    for (int k = 19; k < 25; ++k)
        words << QStringLiteral("X-12345%1").arg(k);
    ASSERT_EQ((QStringLiteral("N0000 ") + words.mid(0, 12).join(u' ')).size(), 116);
    const QByteArray image = EncodeNC31({QStringLiteral("N0 ") + words.join(u' ')}, nullptr).data;
    const TConversionResult r = DecodeNC31(u8(image), image.size(), true, nullptr);
    ASSERT_TRUE(r.ok);
    const QString first = QStringLiteral("N0000 ") + words.mid(0, 13).join(u' ') + u'*';
    const QString second = QStringLiteral("N0013 ") + words.mid(13).join(u' ');
    EXPECT_EQ(QString::fromLatin1(r.data),
              first + QStringLiteral("\r\n") + second + QStringLiteral("\r\n"));
}
