#include "platform/WaitRegistration.h"

#include "platform/Thread.h"

#include <atomic>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <vector>

namespace zlv {

struct TWaitRegistration::Shared {
    std::shared_ptr<TEvent::State> event;
    int64_t timeout_ms = 0;
    TCallback callback;

    std::atomic<bool> cancelled{false};
    std::mutex m; // guards the three below
    bool running = false;
    bool finished = false;
    std::thread::id waiter;
};

namespace {

// The registrations whose threads still run. Never destroyed, so a thread ending late can still
// sign off; at exit the guard below ends them before the process's static objects go.
struct LiveWaits {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::weak_ptr<TWaitRegistration::Shared>> live;
    int threads = 0;
    bool exiting = false;
};

LiveWaits& liveWaits() {
    static LiveWaits* w = new LiveWaits;
    return *w;
}

void cancel(TWaitRegistration::Shared& s) {
    {
        std::lock_guard lock(s.m);
        s.cancelled.store(true);
    }
    // Taking the event's lock first makes sure the waiter is either before its check or asleep.
    { std::lock_guard lock(s.event->m); }
    s.event->cv.notify_all();
}

// After main returns: no pending wait may call back into a program that is being torn down, and a
// callback already running is given a moment to finish before static objects are destroyed.
struct ExitGuard {
    ~ExitGuard() {
        LiveWaits& w = liveWaits();
        std::vector<std::shared_ptr<TWaitRegistration::Shared>> pending;
        {
            std::lock_guard lock(w.m);
            w.exiting = true;
            for (auto& weak : w.live)
                if (auto s = weak.lock()) pending.push_back(std::move(s));
            w.live.clear();
        }
        for (auto& s : pending)
            cancel(*s);
        pending.clear();
        std::unique_lock lock(w.m);
        w.cv.wait_for(lock, std::chrono::seconds(2), [&] { return w.threads == 0; });
    }
} g_exit_guard;

void waitAndCall(const std::shared_ptr<TWaitRegistration::Shared>& s) {
    {
        std::lock_guard lock(s->m);
        s->waiter = std::this_thread::get_id();
    }
    bool timed_out = false;
    {
        TEvent::State& ev = *s->event;
        std::unique_lock lock(ev.m);
        auto ready = [&] { return ev.signalled || s->cancelled.load(); };
        if (s->timeout_ms < 0)
            ev.cv.wait(lock, ready);
        else
            ev.cv.wait_for(lock, std::chrono::milliseconds(s->timeout_ms), ready);
        if (!s->cancelled.load()) {
            if (ev.signalled)
                ev.signalled = false; // auto-reset: this wait took the signal
            else
                timed_out = true;
        }
    }
    bool call = false;
    {
        std::lock_guard lock(s->m);
        call = !s->cancelled.load();
        s->running = call;
        if (!call) s->finished = true;
    }
    if (call) {
        try {
            s->callback(timed_out);
        } catch (...) {
            // A callback has no one to report to; the registration still ends.
        }
        std::lock_guard lock(s->m);
        s->running = false;
        s->finished = true;
    }
    s->callback = nullptr; // drops whatever the callback holds, on this thread
    NotifyMainThreadWaiters();
    LiveWaits& w = liveWaits();
    std::lock_guard lock(w.m);
    --w.threads;
    w.cv.notify_all();
}

} // namespace

TWaitRegistration::TWaitRegistration(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

TWaitRegistration::~TWaitRegistration() {
    Unregister();
}

std::shared_ptr<TWaitRegistration>
TWaitRegistration::Register(const TEvent& event, int64_t timeout_ms, TCallback callback) {
    auto s = std::make_shared<Shared>();
    s->event = event.state();
    s->timeout_ms = timeout_ms;
    s->callback = std::move(callback);
    LiveWaits& w = liveWaits();
    {
        std::lock_guard lock(w.m);
        if (w.exiting) return nullptr;
        std::erase_if(w.live, [](const auto& weak) { return weak.expired(); });
        w.live.push_back(s);
        ++w.threads;
    }
    try {
        std::thread(waitAndCall, s).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(w.m);
        --w.threads;
        return nullptr;
    }
    return std::make_shared<TWaitRegistration>(s);
}

void TWaitRegistration::Unregister() {
    cancel(*shared_);
}

void TWaitRegistration::UnregisterAndWait() {
    Unregister();
    {
        std::lock_guard lock(shared_->m);
        if (shared_->waiter == std::this_thread::get_id()) return;
    }
    auto s = shared_;
    WaitPumping([s] {
        std::lock_guard lock(s->m);
        return !s->running;
    });
}

bool TWaitRegistration::Finished() const {
    std::lock_guard lock(shared_->m);
    return shared_->finished || (shared_->cancelled.load() && !shared_->running);
}

} // namespace zlv
