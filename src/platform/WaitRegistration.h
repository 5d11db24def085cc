#pragma once
// A one-shot wait on an event with a time limit, run on a thread of its own: the callback runs
// once, on that thread, when the event is signalled (timed_out false) or the limit has passed
// (timed_out true), unless the registration was withdrawn before.

#include "platform/Event.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zlv {

class TWaitRegistration {
public:
    using TCallback = std::function<void(bool timed_out)>;

    // Starts waiting on event; timeout_ms < 0 never times out. Null when no thread could be
    // started.
    static std::shared_ptr<TWaitRegistration> Register(const TEvent& event, int64_t timeout_ms,
                                                       TCallback callback);

    // Withdraws the wait without waiting: a callback that has not begun never runs; one that is
    // running goes on. Safe from inside the callback.
    void Unregister();
    // Withdraws the wait and returns only when no callback of it is running any more (at once when
    // called from the callback itself). On the main thread it runs synchronized calls meanwhile.
    void UnregisterAndWait();

    // True once the callback has run to its end, or will never run.
    bool Finished() const;

    struct Shared;
    explicit TWaitRegistration(std::shared_ptr<Shared> shared);
    ~TWaitRegistration();

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace zlv
