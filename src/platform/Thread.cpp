#include "platform/Thread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>

namespace zlv {

namespace {

// Static initialisation runs on the thread that starts the process.
const std::thread::id g_main_thread = std::this_thread::get_id();

struct SyncRequest {
    const std::function<void()>* method;
    bool done = false;
    std::exception_ptr error;
};

// Never destroyed: threads that outlive main (a wait registration ending at exit) still notify
// through it while static objects are being destroyed.
struct HandOver {
    std::mutex lock;                 // guards everything below
    std::condition_variable main_cv; // the main thread waits here for calls or notifications
    std::condition_variable done_cv; // callers of Synchronize wait here for their call to be run
    std::deque<SyncRequest*> queue;
    uint64_t generation = 0; // bumped by NotifyMainThreadWaiters
    std::function<void()> wake;
};

HandOver& handOver() {
    static HandOver* h = new HandOver;
    return *h;
}

} // namespace

bool IsMainThread() {
    return std::this_thread::get_id() == g_main_thread;
}

void SetWakeMainThread(std::function<void()> wake) {
    std::lock_guard lock(handOver().lock);
    handOver().wake = std::move(wake);
}

void HookSynchronizeToEventLoop() {
    SetWakeMainThread([] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
    });
}

bool CheckSynchronize(int timeout_ms) {
    if (!IsMainThread()) return false;
    std::unique_lock lock(handOver().lock);
    if (handOver().queue.empty() && timeout_ms > 0)
        handOver().main_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                    [] { return !handOver().queue.empty(); });
    bool ran = false;
    while (!handOver().queue.empty()) {
        SyncRequest* request = handOver().queue.front();
        handOver().queue.pop_front();
        lock.unlock();
        try {
            (*request->method)();
        } catch (...) {
            request->error = std::current_exception();
        }
        lock.lock();
        request->done = true;
        ran = true;
        handOver().done_cv.notify_all();
    }
    return ran;
}

void NotifyMainThreadWaiters() {
    {
        std::lock_guard lock(handOver().lock);
        ++handOver().generation;
    }
    handOver().main_cv.notify_all();
}

void WaitPumping(const std::function<bool()>& done) {
    const bool main = IsMainThread();
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard lock(handOver().lock);
            seen = handOver().generation;
        }
        if (done()) return;
        if (main) CheckSynchronize(0);
        std::unique_lock lock(handOver().lock);
        // The time limit only guards against a notifier that forgot to notify.
        handOver().main_cv.wait_for(lock, std::chrono::milliseconds(50), [&] {
            return handOver().generation != seen || (main && !handOver().queue.empty());
        });
    }
}

TThread::TThread() = default;

TThread::~TThread() {
    if (started_ && !finished_.load()) {
        Terminate();
        WaitFor();
    }
    std::lock_guard lock(join_lock_);
    if (thread_.joinable()) thread_.join();
}

void TThread::Start() {
    std::lock_guard lock(join_lock_);
    if (started_) return;
    started_ = true;
    thread_ = std::thread([this] { run(); });
}

void TThread::run() {
    try {
        Execute();
    } catch (...) {
        // Nothing above a thread body could handle it; the thread ends as if Execute returned.
    }
    DoTerminate();
    finished_.store(true);
    NotifyMainThreadWaiters();
}

void TThread::Terminate() {
    terminated_.store(true);
    TerminatedSet();
}

void TThread::WaitFor() {
    {
        std::lock_guard lock(join_lock_);
        if (!started_ || std::this_thread::get_id() == thread_.get_id()) return;
    }
    WaitPumping([this] { return finished_.load(); });
    std::lock_guard lock(join_lock_);
    if (thread_.joinable()) thread_.join();
}

void TThread::Synchronize(const std::function<void()>& method) {
    if (IsMainThread()) {
        method();
        return;
    }
    SyncRequest request{&method, false, nullptr};
    std::function<void()> wake;
    {
        std::lock_guard lock(handOver().lock);
        handOver().queue.push_back(&request);
        wake = handOver().wake;
    }
    handOver().main_cv.notify_all();
    if (wake) wake();
    {
        std::unique_lock lock(handOver().lock);
        handOver().done_cv.wait(lock, [&] { return request.done; });
    }
    if (request.error) std::rethrow_exception(request.error);
}

} // namespace zlv
