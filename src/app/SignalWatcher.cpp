/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal terminationRequested on the event loop's
 * thread. The handler writes the signal number as one byte into a non-blocking pipe, and a socket
 * notifier on the read end drains it.
 */
#include "app/SignalWatcher.h"

#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace zlv {

namespace {

// The handler may only write to a pipe; the window's thread reads it (the self-pipe idiom).
int g_pipe[2] = {-1, -1};

void onSignal(int signo) {
    // write may change errno under the interrupted code, so it is put back.
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(signo);
    (void)!::write(g_pipe[1], &b, 1);
    errno = saved;
}

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

TSignalWatcher::TSignalWatcher(QObject* parent) : QObject(parent) {
    // The pipe is made once and shared by all watchers; if it cannot be made, no notifier and no
    // handlers are installed.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TSignalWatcher::readPipe);
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls restart instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &sa, nullptr);
}

// Restores the default action, so later signals end the process as usual.
TSignalWatcher::~TSignalWatcher() {
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    for (int s : kSignals)
        ::sigaction(s, &sa, nullptr);
}

void TSignalWatcher::readPipe() {
    unsigned char b = 0;
    // The read end is non-blocking, so the loop delivers every queued byte and stops once the pipe
    // is empty.
    while (::read(g_pipe[0], &b, 1) == 1)
        emit terminationRequested(b);
}

} // namespace zlv
