#pragma once
// A program a test starts: fork and exec of our own rather than QProcess, so that the child dies
// with the test even when the test crashes (PR_SET_PDEATHSIG), and so that ThreadSanitizer can
// follow the start (it loses track across Qt's way of spawning).

#include "support/TestTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zlv::test {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { kill(); }

    // The folder the next started program runs in; empty: the test's own.
    void setWorkingFolder(const QString& folder) { folder_ = folder.toStdString(); }

    // Starts program with args, its output and error on pipes; false when it could not start.
    bool start(const QString& program, const QStringList& args) {
        kill();
        out_.clear();
        err_.clear();
        out_pos_ = 0;
        status_ = -1;
        const std::string prog = program.toStdString();
        std::vector<std::string> words{prog};
        for (const QString& a : args)
            words.push_back(a.toStdString());
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);

        int out[2], err[2], ready[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return false;
        if (::pipe2(err, O_CLOEXEC) != 0) return closeAll({out[0], out[1]});
        if (::pipe2(ready, O_CLOEXEC) != 0) return closeAll({out[0], out[1], err[0], err[1]});
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0) return closeAll({out[0], out[1], err[0], err[1], ready[0], ready[1]});
        if (pid == 0) {
            // Only async-signal-safe calls from here to exec.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            const int devnull = ::open("/dev/null", O_RDONLY);
            if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
            if (folder_.empty() || ::chdir(folder_.c_str()) == 0) ::execv(argv[0], argv.data());
            const char failed = 1; // chdir or exec failed: tell the parent through the ready pipe
            (void)!::write(ready[1], &failed, 1);
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        ::close(ready[1]);
        char failed = 0;
        ssize_t got = 0;
        do {
            got = ::read(ready[0], &failed, 1); // EOF once exec succeeded
        } while (got < 0 && errno == EINTR);
        const bool exec_failed = got == 1;
        ::close(ready[0]);
        pid_ = pid;
        out_fd_ = out[0];
        err_fd_ = err[0];
        if (exec_failed) {
            waitFor(2000);
            return false;
        }
        return true;
    }

    bool running() {
        reap(false);
        return pid_ > 0;
    }

    // One line of standard output (without its line end), waiting up to ms (stretched in slow
    // builds); empty on time-out or end of output.
    QString readLine(int ms) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(ms));
        for (;;) {
            const qsizetype nl = out_.indexOf('\n', out_pos_);
            if (nl >= 0) {
                const QByteArray line = out_.mid(out_pos_, nl - out_pos_);
                out_pos_ = nl + 1;
                return QString::fromUtf8(line).trimmed();
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !pumpOutput(int(left.count()))) return {};
        }
    }

    // Waits up to ms (stretched in slow builds) for the program to end, gathering its output;
    // true once it ended.
    bool waitFor(int ms) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(ms));
        while (pid_ > 0) {
            reap(false);
            if (pid_ <= 0) break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (!pumpOutput(int(std::min<long>(left.count(), 20)))) ::usleep(2000);
        }
        while (pumpOutput(0)) {
        }
        return true;
    }

    // SIGTERM, then wait up to ms (SIGKILL after that); true when it ended by itself with 0.
    bool terminate(int ms = 10000) {
        if (pid_ <= 0) return status_ == 0;
        ::kill(pid_, SIGTERM);
        if (waitFor(ms)) return status_ == 0;
        kill();
        return false;
    }

    // Ends it at once, as pulling the cable does.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap(true);
        }
        closeFd(out_fd_);
        closeFd(err_fd_);
    }

    int pid() const { return pid_; }
    // Exit code, or -1 when it did not end normally (or has not ended).
    int exitStatus() const { return status_; }
    QByteArray allOutput() const { return out_; }
    QByteArray allErrors() const { return err_; }

private:
    static bool closeAll(std::initializer_list<int> fds) {
        for (int fd : fds)
            ::close(fd);
        return false;
    }
    static void closeFd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    void reap(bool block) {
        if (pid_ <= 0) return;
        int st = 0;
        const pid_t r = ::waitpid(pid_, &st, block ? 0 : WNOHANG);
        if (r == pid_ || r < 0) {
            status_ = (r == pid_ && WIFEXITED(st)) ? WEXITSTATUS(st) : -1;
            pid_ = -1;
        }
    }

    // Reads what is there on either pipe, waiting up to ms; false when nothing came.
    bool pumpOutput(int ms) {
        pollfd fds[2];
        int n = 0;
        if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
        if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
        if (n == 0) return false;
        // A signal caught meanwhile (a child's end, with a handler installed) is not the end of
        // the wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            const int ready = ::poll(fds, nfds_t(n), std::max<int>(0, int(left.count())));
            if (ready > 0) break;
            if (ready == 0 || errno != EINTR) return false;
        }
        bool got = false;
        for (int i = 0; i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const bool is_out = fds[i].fd == out_fd_;
            char buf[65536];
            const ssize_t k = ::read(fds[i].fd, buf, sizeof buf);
            if (k > 0) {
                (is_out ? out_ : err_).append(buf, k);
                got = true;
            } else if (k == 0 || (k < 0 && errno != EINTR && errno != EAGAIN)) {
                closeFd(is_out ? out_fd_ : err_fd_);
            }
        }
        return got;
    }

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int status_ = -1;
    QByteArray out_, err_;
    qsizetype out_pos_ = 0;
    std::string folder_;
};

} // namespace zlv::test
