#pragma once
// Ctrl+C (SIGINT) and SIGTERM during a module command: instead of ending the process with the
// module held and a partial file left, they ask the running operation to cancel, again and again
// until the command's sequence has ended (a transfer starts one operation per program), so the
// command can release the module, remove its temporary files and exit with 130
// (kExitInterrupted).

#include "platform/MainQueue.h"

#include <atomic>
#include <functional>
#include <thread>

namespace zlv::cli {

class TInterruptWatch {
public:
    // cancel runs on the main thread (through queue) while an interrupt is pending.
    TInterruptWatch(MainQueue& queue, std::function<void()> cancel);
    ~TInterruptWatch();
    TInterruptWatch(const TInterruptWatch&) = delete;
    TInterruptWatch& operator=(const TInterruptWatch&) = delete;

    bool Interrupted() const { return interrupted_.load(); }

private:
    void watch();

    MainQueue& queue_;
    std::function<void()> cancel_;
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace zlv::cli
