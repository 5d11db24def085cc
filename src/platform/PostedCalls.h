#pragma once
// Calls handed from any thread to the thread of this object, run there in order through its
// event loop; calls still waiting when the object goes are dropped with it. The calls wait in a
// queue of ours under a mutex of ours, and only a wake-up without data travels through the
// toolkit's queue: its lock is not instrumented, so a call carried by it would look like a race
// to ThreadSanitizer.

#include <QMetaObject>
#include <QObject>

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace zlv {

class TPostedCalls : public QObject {
public:
    using QObject::QObject;

    void post(std::function<void()> call) {
        {
            std::lock_guard held(lock_);
            calls_.push_back(std::move(call));
        }
        QMetaObject::invokeMethod(this, &TPostedCalls::runPosted, Qt::QueuedConnection);
    }

    // post as a function, for the hooks of units that hand their completions over this way;
    // valid while this object lives.
    std::function<void(std::function<void()>)> poster() {
        return [this](std::function<void()> call) { post(std::move(call)); };
    }

private:
    void runPosted() {
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard held(lock_);
                if (calls_.empty()) return;
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
        }
    }

    std::mutex lock_;
    std::deque<std::function<void()>> calls_;
};

} // namespace zlv
