#pragma once
// Hands a call from any thread to the thread of a receiver object, through its event loop. The
// call waits in a box guarded by a mutex of ours between the two threads, so the hand-over is
// ordered by a lock that ThreadSanitizer sees: the toolkit's own queue lock is not instrumented,
// and a call built on one thread and run on the other would look like a race.

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace zlv {

inline void PostQueued(QObject* receiver, std::function<void()> call) {
    struct Box {
        std::mutex lock;
        std::function<void()> call;
    };
    auto box = std::make_shared<Box>();
    {
        std::lock_guard held(box->lock);
        box->call = std::move(call);
    }
    QMetaObject::invokeMethod(
        receiver,
        [box] {
            std::function<void()> call;
            {
                std::lock_guard held(box->lock);
                call = std::move(box->call);
            }
            if (call) call();
        },
        Qt::QueuedConnection);
}

} // namespace zlv
