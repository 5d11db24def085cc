#include "platform/DebugLog.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace zlv {

namespace {

using TSink = std::function<void(const QString&)>;

// The sink runs outside the lock, so it may call code that logs or takes the device's locks;
// SetLogSink waits for the calls in flight, so none runs once a sink has been replaced.
struct TSinkSlot {
    std::mutex lock;
    std::condition_variable idle;
    std::shared_ptr<const TSink> sink;
    int in_flight = 0;
};

TSinkSlot& slot() {
    static TSinkSlot s;
    return s;
}

} // namespace

void open_log(const QString&) {}
void close_log() {}

void write_log(const QString& text) {
    TSinkSlot& s = slot();
    std::shared_ptr<const TSink> sink;
    {
        std::lock_guard lock(s.lock);
        if (!s.sink) return;
        sink = s.sink;
        ++s.in_flight;
    }
    (*sink)(text);
    std::lock_guard lock(s.lock);
    if (--s.in_flight == 0) s.idle.notify_all();
}

void SetLogSink(std::function<void(const QString&)> sink) {
    TSinkSlot& s = slot();
    std::unique_lock lock(s.lock);
    s.sink = sink ? std::make_shared<const TSink>(std::move(sink)) : nullptr;
    s.idle.wait(lock, [&] { return s.in_flight == 0; });
}

} // namespace zlv
