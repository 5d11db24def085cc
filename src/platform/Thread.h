#pragma once
// A thread object with the life the device model expects: Execute is the body, Terminate asks it
// to stop, WaitFor waits for it to end, and Synchronize runs a call on the main thread while the
// calling thread waits for it. The main thread runs pending calls when it pumps
// (CheckSynchronize); WaitFor and other waits on the main thread pump while they wait, so a
// worker waiting for the main thread never deadlocks with it.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace zlv {

class TThread {
public:
    TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    // A thread still running here is stopped, but by then the derived object is gone: derived
    // classes stop it in their own destruction (Terminate, WaitFor).
    virtual ~TThread();

    // Starts the thread (once). Separate from construction so that Execute never runs before the
    // derived object is whole.
    void Start();
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    // Waits until Execute has returned (at once when the thread never started or is the caller).
    void WaitFor();
    bool Started() const { return started_; }
    bool Finished() const { return finished_.load(); }

    // Runs method on the main thread and waits for it (runs it directly on the main thread).
    // An exception thrown by method is thrown again here.
    static void Synchronize(const std::function<void()>& method);

protected:
    virtual void Execute() = 0;
    // Called on the thread after Execute returned.
    virtual void DoTerminate() {}
    // Called by Terminate after the flag is set.
    virtual void TerminatedSet() {}

private:
    void run();

    std::thread thread_;
    std::mutex join_lock_;
    bool started_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
};

// Runs the calls that threads have handed to the main thread. With timeout_ms > 0 it waits up to
// that long for one to arrive. Call it on the main thread only. True when a call was run.
bool CheckSynchronize(int timeout_ms = 0);

// Whether the caller is the main thread (the thread that started the process).
bool IsMainThread();

// Called (from any thread) whenever a call is handed to the main thread, so an event loop can wake
// up and run CheckSynchronize. Pass an empty function to remove it.
void SetWakeMainThread(std::function<void()> wake);

// Lets a Qt event loop on the main thread run the handed-over calls: every hand-over posts a
// CheckSynchronize to the running QCoreApplication. Call it on the main thread once the
// application object exists.
void HookSynchronizeToEventLoop();

// Blocks until done() is true. On the main thread it runs handed-over calls while it waits;
// NotifyMainThreadWaiters wakes it up to check done() again.
void WaitPumping(const std::function<bool()>& done);
void NotifyMainThreadWaiters();

} // namespace zlv
