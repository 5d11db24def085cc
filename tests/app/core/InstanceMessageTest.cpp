// The requests a later start sends to the running copy: what is built is read back exactly, a
// request in pieces waits for the rest, and anything else is refused before it can reach the
// window.

#include "app/core/InstanceMessage.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace zlv;

namespace {

// Builds an absolute path of exactly `bytes` UTF-8 bytes, a slash plus ASCII letters of one byte
// each, so kMaxOpenPathBytes sits on the limit and one more is just over it; `bytes` must be at
// least 1.
QString PathOfLength(qsizetype bytes) {
    return u'/' + QString(bytes - 1, u'a');
}

TEST(InstanceMessage, RequestsAreReadBackExactly) {
    // Each path stresses the encoding differently: Cyrillic and a space need multi-byte UTF-8, a
    // line break and quotes must not end the request early, the emoji takes four bytes, and "/" is
    // the shortest absolute path.
    const QStringList paths = {
        QStringLiteral(u"/home/оператор/Деталь 1.zvp"),
        QStringLiteral(u"/tmp/with\nline break and \"quotes\".zvp"),
        QStringLiteral(u"/tmp/😀.zvp"),
        PathOfLength(kMaxOpenPathBytes),
        QStringLiteral(u"/"),
    };
    for (const QString& path : paths) {
        // Cut to 40 characters so the longest path does not flood a failure message.
        SCOPED_TRACE(path.left(40).toStdString());
        const QByteArray request = OpenRequest(path);
        ASSERT_FALSE(request.isEmpty());
        const TInstanceRequest read = ParseInstanceRequest(request);
        EXPECT_EQ(read.kind, TInstanceRequest::Open);
        // The loop below cuts at every offset from 0 to 9, then in steps of 1 + cut / 8 (10, 12,
        // …, 18, 21, 24, 28), so even the longest path needs few parses.
        EXPECT_EQ(read.path, path);
        // Every shorter piece is only a beginning.
        for (qsizetype cut = 0; cut < request.size(); cut += 1 + cut / 8)
            EXPECT_EQ(ParseInstanceRequest(request.left(cut)).kind, TInstanceRequest::Incomplete)
                << "cut at " << cut;
    }
    EXPECT_EQ(ParseInstanceRequest(RaiseRequest()).kind, TInstanceRequest::Raise);
    // A cut raise request waits for more bytes, unlike "clo" below, which is refused at once.
    EXPECT_EQ(ParseInstanceRequest(RaiseRequest().left(3)).kind, TInstanceRequest::Incomplete);
}

// An empty, relative, overlong, NUL-holding or lone-surrogate path gives no request at all.
TEST(InstanceMessage, PathsThatCannotBeSent) {
    for (const QString& path :
         {QString(), QStringLiteral(u"relative.zvp"), PathOfLength(kMaxOpenPathBytes + 1),
          QString(QStringLiteral(u"/a")) + QChar(0) + u"b"_qs,
          QString(QStringLiteral(u"/bad")) + QChar(0xD800)}) {
        SCOPED_TRACE(path.left(40).toStdString());
        EXPECT_TRUE(OpenRequest(path).isEmpty());
    }
}

TEST(InstanceMessage, AnythingElseIsRefused) {
    // Only used to build "longer than told": one byte past the announced length is refused, not
    // taken as a second request.
    const QByteArray good = OpenRequest(QStringLiteral(u"/tmp/x.zvp"));
    struct Bad {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Bad> cases = {
        {"unknown word", "close\n"},
        {"unknown word, no line end yet", "clo"},
        {"raise twice", "raise\nraise\n"},
        {"raise with more", "raise\nx"},
        {"open without length", "open \n/x"},
        {"length with sign", "open +5\n/a.zv"},
        {"length with a leading zero", "open 05\n/a.zv"},
        {"zero length", "open 0\n"},
        {"length over the limit", "open 4097\n/"},
        {"length of too many digits", "open 12345"},
        {"letters in the length", "open 1a\n/"},
        {"two spaces", "open  5\n/a.zv"},
        {"longer than told", good + "x"},
        {"relative path", "open 5\na.zvp"},
        {"NUL in the path", QByteArray("open 4\n/a\0b", 11)},
        {"broken UTF-8", "open 4\n/a\xC3("},
        {"overlong UTF-8 slash", "open 3\n\xC0\xAF"
                                 "a"},
        {"UTF-8 of a surrogate", "open 4\n/\xED\xA0\x80"},
        {"byte-order mark first", "open 5\n\xEF\xBB\xBF/a"},
        {"Windows-1251 text", "open 6\n/\xc4\xc5\xd2.z"},
        {"binary noise", QByteArray("\x00\xff\x10\n", 4)},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must be Invalid, never Incomplete, so no bad prefix is kept waiting for more
        // input.
        EXPECT_EQ(ParseInstanceRequest(c.bytes).kind, TInstanceRequest::Invalid);
    }
}

} // namespace
