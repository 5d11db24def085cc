#pragma once
// An auto-reset event object: SetEvent wakes one wait (or the next one to come); a wait that
// returns signalled resets it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace zlv {

enum class TWaitResult { wrSignaled, wrTimeout, wrAbandoned };

class TEvent {
public:
    // Waits of more than this many milliseconds, or negative ones, never time out.
    static constexpr int64_t INFINITE = -1;

    explicit TEvent(bool initial_state = false);
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    TWaitResult WaitFor(int64_t timeout_ms);

    // The shared state, so a wait registration can keep waiting on it safely (see
    // WaitRegistration.h).
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool signalled = false;
    };
    const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

} // namespace zlv
