#pragma once
// Calls handed to a main thread without an event loop (the command line, window-free tests):
// completions arrive on other threads and are run here, in order, while the main thread also
// serves the worker's progress hand-overs.

#include "platform/Thread.h"

#include <deque>
#include <functional>
#include <mutex>

namespace zlv {

class MainQueue {
public:
    // From any thread.
    void post(std::function<void()> call) {
        {
            std::lock_guard lock(m_);
            calls_.push_back(std::move(call));
        }
        NotifyMainThreadWaiters();
    }

    // On the main thread: runs posted calls until done() holds; done() is checked after each
    // batch of calls, so only a posted call may make it true.
    void runUntil(const std::function<bool()>& done) {
        while (!done()) {
            WaitPumping([this] {
                std::lock_guard lock(m_);
                return !calls_.empty();
            });
            runPending();
        }
    }

    // On the main thread: runs the calls posted so far; true when there were any.
    bool runPending() {
        bool ran = false;
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard lock(m_);
                if (calls_.empty()) return ran;
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
            ran = true;
        }
    }

private:
    std::mutex m_;
    std::deque<std::function<void()>> calls_;
};

} // namespace zlv
