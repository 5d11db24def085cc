/*
 * Builds and parses the requests exchanged between program copies. OpenRequest sends a path only
 * when it passes the same DecodePath check the receiver applies and decodes back unchanged.
 * ParseInstanceRequest looks at all bytes received so far on a connection and calls them
 * incomplete, one whole request, or invalid. It keeps no state between calls.
 */
#include "app/core/InstanceMessage.h"

#include <QStringDecoder>

namespace zlv {
namespace {

constexpr char kRaise[] = "raise\n";
constexpr char kOpen[] = "open ";
constexpr qsizetype kMaxLengthDigits = 4; // "4096"

// True when the received bytes can still grow into the request; for example, "op" can grow into
// "open ".
bool IsPrefixOf(const QByteArray& head, const char* request) {
    return QByteArray(request).startsWith(head);
}

// A path the running copy may be asked to open: absolute, without NUL, strict UTF-8.
bool DecodePath(const QByteArray& bytes, QString& path) {
    if (bytes.isEmpty() || bytes.contains('\0')) return false;
    // A byte-order mark stays a character: such a path is not absolute and is refused.
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                      QStringConverter::Flag::Stateless);
    path = decode(bytes);
    // hasError rejects bytes that are not valid UTF-8, and the '/' test rejects relative paths.
    return !decode.hasError() && path.startsWith(u'/');
}

} // namespace

QByteArray RaiseRequest() {
    return QByteArray(kRaise);
}

QByteArray OpenRequest(const QString& absolute_path) {
    const QByteArray bytes = absolute_path.toUtf8();
    QString round_trip;
    // The round trip refuses a string whose UTF-8 form would not decode back to the same text.
    if (bytes.size() > kMaxOpenPathBytes || !DecodePath(bytes, round_trip) ||
        round_trip != absolute_path)
        return {};
    // For "/a" this gives "open 2\n/a".
    return kOpen + QByteArray::number(bytes.size()) + '\n' + bytes;
}

TInstanceRequest ParseInstanceRequest(const QByteArray& received) {
    const TInstanceRequest invalid{TInstanceRequest::Invalid, {}};
    const qsizetype line_end = received.indexOf('\n');
    if (line_end < 0) {
        // Only a beginning of one of the two requests is worth waiting for.
        if (IsPrefixOf(received, kRaise) || IsPrefixOf(received, kOpen)) return {};
        // After "open " and before the newline, only up to four digits may follow: "open 40"
        // waits, while "open 4x" and "open 40960" are invalid.
        if (!received.startsWith(kOpen)) return invalid;
        const QByteArray digits = received.mid(sizeof kOpen - 1);
        for (const char c : digits)
            if (c < '0' || c > '9') return invalid;
        return digits.size() <= kMaxLengthDigits ? TInstanceRequest{} : invalid;
    }
    const QByteArray head = received.left(line_end + 1);
    // Any byte after "raise\n" means more than one request, which is invalid.
    if (head == kRaise)
        return received.size() == head.size() ? TInstanceRequest{TInstanceRequest::Raise, {}}
                                              : invalid;
    if (!head.startsWith(kOpen)) return invalid;
    const QByteArray digits = head.mid(sizeof kOpen - 1).chopped(1);
    // An empty count is not a length, and a leading zero is refused so that each length has
    // exactly one spelling.
    if (digits.isEmpty() || digits.size() > kMaxLengthDigits || digits.startsWith('0'))
        return invalid;
    qsizetype length = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return invalid;
        length = length * 10 + (c - '0');
    }
    // Four digits allow up to 9999, so the byte limit is checked on its own.
    if (length > kMaxOpenPathBytes) return invalid;
    const qsizetype total = head.size() + length;
    // Fewer bytes than announced means waiting for more; more bytes than announced means a second
    // request, which is invalid.
    if (received.size() < total) return {};
    if (received.size() > total) return invalid;
    TInstanceRequest open{TInstanceRequest::Open, {}};
    if (!DecodePath(received.mid(head.size()), open.path)) return invalid;
    return open;
}

QByteArray AcceptedReply() {
    return QByteArrayLiteral("ok\n");
}

QByteArray RefusedReply() {
    return QByteArrayLiteral("no\n");
}

} // namespace zlv
