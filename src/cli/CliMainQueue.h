#pragma once
// Calls handed to the command line's main thread: completions arrive on other threads and are
// run here, in order, while the main thread also serves the worker's progress hand-overs.

#include "platform/Thread.h"

#include <deque>
#include <functional>
#include <mutex>

namespace zlv::cli {

class CliMainQueue {
public:
    // From any thread.
    void post(std::function<void()> call) {
        {
            std::lock_guard lock(m_);
            calls_.push_back(std::move(call));
        }
        NotifyMainThreadWaiters();
    }

    // On the main thread: runs posted calls until done() holds.
    void runUntil(const std::function<bool()>& done) {
        while (!done()) {
            WaitPumping([this] {
                std::lock_guard lock(m_);
                return !calls_.empty();
            });
            for (;;) {
                std::function<void()> call;
                {
                    std::lock_guard lock(m_);
                    if (calls_.empty()) break;
                    call = std::move(calls_.front());
                    calls_.pop_front();
                }
                call();
            }
        }
    }

private:
    std::mutex m_;
    std::deque<std::function<void()>> calls_;
};

} // namespace zlv::cli
