#pragma once
// What a later start of the program says to the running copy over the per-user local socket, and
// how the running copy reads it. A request is one of
//   "raise\n"              bring the window forward;
//   "open N\n" + N bytes   bring it forward and open the project file whose absolute path is
//                          those N bytes of UTF-8 (N in decimal, 1 .. kMaxOpenPathBytes).
// The running copy answers "ok\n" (done, or waiting until the window is free) or "no\n"
// (understood but not taken); anything else is closed without an answer.

#include <QByteArray>
#include <QString>

namespace zlv {

// The longest path a request carries (Linux's PATH_MAX).
constexpr qsizetype kMaxOpenPathBytes = 4096;

struct TInstanceRequest {
    enum Kind {
        Incomplete, // a prefix of a request: wait for more
        Raise,
        Open,
        Invalid // not a request, or more than one: answer nothing
    } kind = Incomplete;
    QString path; // Open: the absolute path
};

QByteArray RaiseRequest();
// Empty when the path cannot be sent: not absolute, longer than the limit, or holding a NUL.
QByteArray OpenRequest(const QString& absolute_path);
// What the bytes received so far on one connection hold.
TInstanceRequest ParseInstanceRequest(const QByteArray& received);

QByteArray AcceptedReply();
QByteArray RefusedReply();

} // namespace zlv
