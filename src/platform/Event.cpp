/*
 * Implements the auto-reset event over a shared mutex, condition variable and flag. SetEvent
 * raises the flag and wakes all waiters, and whichever WaitFor takes the lock first clears it.
 */
#include "platform/Event.h"

namespace zlv {

TEvent::TEvent(bool initial_state) : state_(std::make_shared<State>()) {
    state_->signalled = initial_state;
}

void TEvent::SetEvent() {
    {
        std::lock_guard lock(state_->m);
        state_->signalled = true;
    }
    state_->cv.notify_all();
}

void TEvent::ResetEvent() {
    std::lock_guard lock(state_->m);
    state_->signalled = false;
}

TWaitResult TEvent::WaitFor(int64_t timeout_ms) {
    std::unique_lock lock(state_->m);
    auto ready = [this] { return state_->signalled; };
    if (timeout_ms < 0) {
        state_->cv.wait(lock, ready);
    } else if (!state_->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
        return TWaitResult::wrTimeout;
    }
    // Clearing the flag here is the auto-reset: the other woken waiters then see it false and keep
    // waiting.
    state_->signalled = false;
    return TWaitResult::wrSignaled;
}

} // namespace zlv
