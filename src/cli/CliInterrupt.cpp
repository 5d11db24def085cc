#include "cli/CliInterrupt.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zlv::cli {

namespace {

// The handler only writes to a pipe, which is all a signal handler may safely do.
int g_pipe[2] = {-1, -1};
struct sigaction g_old_int {};
struct sigaction g_old_term {};

void onSignal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TInterruptWatch::TInterruptWatch(MainQueue& queue, std::function<void()> cancel)
    : queue_(queue), cancel_(std::move(cancel)) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &g_old_int);
    ::sigaction(SIGTERM, &sa, &g_old_term);
    thread_ = std::thread([this] { watch(); });
}

TInterruptWatch::~TInterruptWatch() {
    if (g_pipe[0] < 0) return;
    ::sigaction(SIGINT, &g_old_int, nullptr);
    ::sigaction(SIGTERM, &g_old_term, nullptr);
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TInterruptWatch::watch() {
    while (!stop_.load()) {
        pollfd p{g_pipe[0], POLLIN, 0};
        // Once interrupted, the cancel is repeated: between two programs of a transfer the worker
        // is idle and the next program's operation has to be cancelled too.
        const int timeout = interrupted_.load() ? 20 : 100;
        if (::poll(&p, 1, timeout) > 0) {
            char buf[16];
            while (::read(g_pipe[0], buf, sizeof buf) > 0) {
            }
            interrupted_ = true;
        }
        if (interrupted_.load() && !stop_.load()) queue_.post(cancel_);
    }
}

} // namespace zlv::cli
