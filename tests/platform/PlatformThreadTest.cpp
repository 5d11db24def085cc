// The platform stand-ins the device model runs on: auto-reset event, one-shot wait
// registration, and the thread with its hand-over to the main thread.

#include "platform/Event.h"
#include "platform/Thread.h"
#include "platform/WaitRegistration.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace zlv;
using namespace std::chrono_literals;

namespace {

// Checks pred and, between checks, runs any calls handed over to the main thread. Returns false
// once the limit passes with pred still false. pred is checked before the deadline, so a pred that
// is already true returns true even with a zero limit.
bool pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        CheckSynchronize(1);
    }
    return true;
}

// Runs a given function as the thread body, passing the thread itself so a loop can poll
// Terminated(). The destructor terminates and waits, so the thread never outlives the test locals
// its body captured.
class FunctionThread : public TThread {
public:
    explicit FunctionThread(std::function<void(FunctionThread&)> body) : body_(std::move(body)) {}
    ~FunctionThread() override {
        Terminate();
        WaitFor();
    }
    using TThread::Terminated;

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(FunctionThread&)> body_;
};

} // namespace

// A successful wait takes the signal, so the next wait times out. ResetEvent drops a signal that
// nobody has taken yet.
TEST(Event, IsAutoReset) {
    TEvent ev;
    EXPECT_EQ(ev.WaitFor(0), TWaitResult::wrTimeout);
    ev.SetEvent();
    EXPECT_EQ(ev.WaitFor(0), TWaitResult::wrSignaled);
    EXPECT_EQ(ev.WaitFor(0), TWaitResult::wrTimeout);
    ev.SetEvent();
    ev.ResetEvent();
    EXPECT_EQ(ev.WaitFor(10), TWaitResult::wrTimeout);
}

// The callback must run exactly once and off the main thread. It is told whether it timed out.
TEST(WaitRegistration, CallsBackOnceWhenSignalledOrTimedOut) {
    struct Case {
        const char* name;
        int64_t limit_ms;
        bool signal;
        bool timed_out;
    };
    // With a zero limit and no signal, the wait counts as a time-out.
    for (const Case c : {Case{"signalled", 5000, true, false}, Case{"time-out", 20, false, true},
                         Case{"zero limit", 0, false, true}}) {
        SCOPED_TRACE(c.name);
        TEvent ev;
        std::atomic<int> calls{0};
        std::atomic<bool> timed_out{false};
        std::atomic<bool> on_main{true};
        auto reg = TWaitRegistration::Register(ev, c.limit_ms, [&](bool t) {
            timed_out = t;
            on_main = IsMainThread();
            ++calls;
        });
        ASSERT_TRUE(reg);
        if (c.signal) ev.SetEvent();
        ASSERT_TRUE(pumpUntil([&] { return reg->Finished(); }));
        // A signal after the callback has run must not start a second call. The sleeps give such a
        // call time to show up.
        std::this_thread::sleep_for(30ms);
        ev.SetEvent();
        std::this_thread::sleep_for(10ms);
        EXPECT_EQ(calls.load(), 1);
        EXPECT_EQ(timed_out.load(), c.timed_out);
        EXPECT_FALSE(on_main.load());
    }
}

TEST(WaitRegistration, WithdrawnWaitNeverCallsBack) {
    TEvent ev;
    std::atomic<int> calls{0};
    // The limit is -1, so only a signal could end this wait. It is withdrawn before any signal
    // arrives.
    auto reg = TWaitRegistration::Register(ev, -1, [&](bool) { ++calls; });
    ASSERT_TRUE(reg);
    reg->UnregisterAndWait();
    ev.SetEvent();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(calls.load(), 0);
    EXPECT_TRUE(reg->Finished());
    // The signal was not taken by the withdrawn wait.
    EXPECT_EQ(ev.WaitFor(0), TWaitResult::wrSignaled);
}

TEST(WaitRegistration, UnregisterAndWaitWaitsOutARunningCallback) {
    TEvent ev;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    // With a zero limit and no signal, the callback starts at once, on the time-out.
    // UnregisterAndWait must not return while it still sleeps.
    auto reg = TWaitRegistration::Register(ev, 0, [&](bool) {
        started = true;
        std::this_thread::sleep_for(100ms);
        finished = true;
    });
    ASSERT_TRUE(reg);
    ASSERT_TRUE(pumpUntil([&] { return started.load(); }));
    reg->UnregisterAndWait();
    EXPECT_TRUE(finished.load());
}

TEST(WaitRegistration, CallbackMayWithdrawItself) {
    TEvent ev;
    std::shared_ptr<TWaitRegistration> reg;
    std::mutex m;
    std::atomic<bool> done{false};
    {
        // Holding m until reg is assigned makes the callback block on m, so it cannot read reg
        // before Register has returned. If a callback's own UnregisterAndWait waited for itself,
        // done would never be set and pumpUntil would fail after 5 s.
        std::lock_guard lock(m);
        reg = TWaitRegistration::Register(ev, 0, [&](bool) {
            std::lock_guard inner(m);
            reg->UnregisterAndWait(); // would wait for itself if it did not know better
            done = true;
        });
    }
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
}

TEST(Thread, SynchronizeRunsOnTheMainThreadWhileWaitForPumps) {
    std::atomic<bool> ran_on_main{false};
    FunctionThread t(
        [&](FunctionThread&) { TThread::Synchronize([&] { ran_on_main = IsMainThread(); }); });
    t.Start();
    t.WaitFor(); // must pump, or the thread never gets past Synchronize
    EXPECT_TRUE(ran_on_main.load());
    EXPECT_TRUE(t.Finished());
}

// Terminate only sets a flag. The body ends because it polls Terminated() on every pass.
TEST(Thread, TerminateEndsALoopingBody) {
    std::atomic<int> passes{0};
    FunctionThread t([&](FunctionThread& self) {
        while (!self.Terminated()) {
            ++passes;
            std::this_thread::sleep_for(1ms);
        }
    });
    t.Start();
    ASSERT_TRUE(pumpUntil([&] { return passes.load() > 2; }));
    t.Terminate();
    t.WaitFor();
    EXPECT_TRUE(t.Finished());
}

TEST(Thread, SynchronizeHandsAnExceptionBackToTheCaller) {
    std::atomic<bool> caught{false};
    FunctionThread t([&](FunctionThread&) {
        try {
            // The exception is thrown on the main thread but rethrown to the worker's Synchronize
            // call, where the body catches it.
            TThread::Synchronize([] { throw std::runtime_error("window gone"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    t.Start();
    t.WaitFor();
    EXPECT_TRUE(caught.load());
}

TEST(Thread, WakeHookHearsOfEveryHandOver) {
    std::atomic<int> wakes{0};
    // The hook runs once per Synchronize, two here.
    SetWakeMainThread([&] { ++wakes; });
    FunctionThread t([&](FunctionThread&) {
        TThread::Synchronize([] {});
        TThread::Synchronize([] {});
    });
    t.Start();
    t.WaitFor();
    // Cleared so that later tests do not call a hook that captures this test's local.
    SetWakeMainThread({});
    EXPECT_EQ(wakes.load(), 2);
}

TEST(Thread, QtEventLoopRunsHandedOverCalls) {
    int argc = 1;
    char name[] = "platform_thread_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // From here on, the Qt event loop runs the handed-over calls. The worker posts quit only after
    // its Synchronize has returned. The 5 s timer makes a stalled hand-over end exec with 1
    // instead of hanging.
    HookSynchronizeToEventLoop();
    std::atomic<bool> ran_on_main{false};
    FunctionThread t([&](FunctionThread&) {
        TThread::Synchronize([&] { ran_on_main = IsMainThread(); });
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QTimer::singleShot(5000, &app, [] { QCoreApplication::exit(1); });
    t.Start();
    EXPECT_EQ(app.exec(), 0); // the loop, not WaitFor, ran the call
    t.WaitFor();
    // Cleared before app is destroyed at the end of the test.
    SetWakeMainThread({});
    EXPECT_TRUE(ran_on_main.load());
}

// When main returns, a pending wait never calls back into the program being torn down, and a
// callback already running finishes before the process's static objects are destroyed (a
// detached waiter thread otherwise keeps running into them, or is cut off mid-way).
TEST(WaitRegistration, ProcessExitEndsPendingWaitsAndWaitsOutRunningCallbacks) {
    // The child process runs std::exit while one callback is running and another wait is still
    // pending. It reports through the pipe which callbacks ran: "R" for the running one, "P" for
    // the pending one.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        const int out = fds[1];
        // Left alive on purpose: only what happens at exit may end them. Held by static
        // pointers, which exit does not destroy, so a leak checker sees them reachable.
        static auto* now = new TEvent;
        static auto* never = new TEvent;
        // now is signalled before its registration, so that callback starts at once and sleeps 300
        // ms. never is never set, so its 150 ms time-out would fire only after the child exits at
        // 50 ms.
        now->SetEvent();
        static auto* running = new auto(TWaitRegistration::Register(*now, 5000, [out](bool) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            NotifyMainThreadWaiters();
            (void)!::write(out, "R", 1);
        }));
        static auto* pending = new auto(
            TWaitRegistration::Register(*never, 150, [out](bool) { (void)!::write(out, "P", 1); }));
        (void)running;
        (void)pending;
        // At this point the first callback is in its sleep and the pending wait has not timed out
        // yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the first callback runs
        std::exit(0);
    }
    ::close(fds[1]);
    QByteArray heard;
    char buf[16];
    // Reads until end of file, which comes only when every copy of the write end is closed, that
    // is when the child process has ended.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        heard.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Exactly "R": the running callback completed its write before the process ended, and the
    // pending wait never called back.
    EXPECT_EQ(heard, QByteArray("R"));
}
