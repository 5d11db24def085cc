#pragma once
// The abstract device: one connected programmer or network module with the catalog it holds, the
// 17 link operations every link implements, the ten asynchronous module operations with their
// time limits and completion, and the worker thread that carries them out.
//
// Creation and destruction have two phases each, because the arrival probe and the worker call
// the link operations, which a base-class constructor or destructor cannot reach in C++:
//   auto dev = MakeDevice<TMyLink>(args...);   // constructs, then AfterConstruction()
//   dev.reset();                               // BeforeDestruction(), then the destructors
// A link constructed otherwise calls AfterConstruction() itself once it is whole, and calls
// BeforeDestruction() first thing in its destructor.

#include "device/DeviceCatalog.h"
#include "device/DeviceUnit.h"
#include "device/USBDetect.h"
#include "platform/Event.h"
#include "platform/Guid.h"
#include "platform/Progress.h"
#include "platform/Thread.h"
#include "platform/WaitRegistration.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QIODevice;

namespace zlv {

// The largest page of any module; the worker's transfer buffer holds one.
constexpr int kMaxPageSize = 1056;
// Pages of one erase block.
constexpr int kPagesPerBlock = 8;
// Time limit of an operation that never times out.
constexpr int64_t kNoTimeLimit = -1;

// x / y rounded to the nearest integer, ties to the even one (y > 0, x >= 0).
int64_t RoundHalfEven(int64_t x, int64_t y);

// The time limit in ms of the operation that action starts, from the device state, the catalog
// capacity, the program size (file operations) and the time-out factor; kNoTimeLimit for the
// image write. Results beyond 32 bits are clamped.
int64_t OperationTimeLimit(TDevAction action, const TDeviceState& st, int max_prog_num,
                           uint32_t prog_size, int timeout_factor);

class TDeviceClass : public TDeviceCatalog, public TThread {
public:
    TDeviceClass(TDeviceType dev_type, const TGUID& guid);
    ~TDeviceClass() override;

    // Second phase of creation, once the link is whole: the arrival probe (when there is a
    // notifier), then the worker starts. Once only.
    void AfterConstruction();
    // First phase of destruction, while the link is still whole: the notifier goes, a pending
    // completion wait is withdrawn (a running completion callback is waited out), the worker
    // stops, the catalog is freed and the device closed. Idempotent.
    void BeforeDestruction();

    bool DeviceOpen();
    void DeviceClose();

    uint32_t GetFullVersion() { return FGetFullVersion(); }
    bool SetBootMode() { return FSetBootMode(); }
    bool StartUpdate() { return FStartUpdate(); }
    bool ProcessUpdate(const uint8_t* buf, int num) { return FWriteData(buf, num); }

    // Module operations. True: accepted, and its completion callback (or OnCancelAction) follows
    // exactly once on a thread of the wait registration. False: refused; LastError says why
    // (deNotConnected, deSMPNotConnected, deWrongFileNum), except when another operation is still
    // running or no wait could be registered: then it keeps its value.
    bool StartReadCatalog();
    bool StartReadFile(int FileNum);
    bool StartBurnCatalog();
    bool StartBurnFile(int FileNum);
    bool StartEraseCatalog();
    bool StartEraseAll();
    bool StartQuickTest();
    bool StartFullTest();
    bool StartReadImage();
    bool StartBurnImage();
    bool CancelAction();

    // Properties.
    TDeviceState DeviceState() { return FGetDevState(); }
    TProgress* ProgressBar() const { return FProgressBar.load(); }
    void SetProgressBar(TProgress* bar) { FProgressBar.store(bar); }
    int TimeoutFactor() const { return FTimeoutFactor.load(); }
    void SetTimeoutFactor(int factor) { FTimeoutFactor.store(factor); }
    QIODevice* ImageStream() const { return FImageStream.load(); }
    void SetImageStream(QIODevice* stream) { FImageStream.store(stream); }
    TDeviceType DeviceType() const { return FDevType; }

    TNotifyResult OnGetCatalogComplete() const { return getCallback(FGetCatalogComplete); }
    void SetOnGetCatalogComplete(TNotifyResult cb) {
        setCallback(FGetCatalogComplete, std::move(cb));
    }
    TNotifyResult OnGetFileComplete() const { return getCallback(FGetFileComplete); }
    void SetOnGetFileComplete(TNotifyResult cb) { setCallback(FGetFileComplete, std::move(cb)); }
    TNotifyResult OnBurnCatalogComplete() const { return getCallback(FBurnCatalogComplete); }
    void SetOnBurnCatalogComplete(TNotifyResult cb) {
        setCallback(FBurnCatalogComplete, std::move(cb));
    }
    TNotifyResult OnBurnFileComplete() const { return getCallback(FBurnFileComplete); }
    void SetOnBurnFileComplete(TNotifyResult cb) { setCallback(FBurnFileComplete, std::move(cb)); }
    TNotifyResult OnEraseCatalogComplete() const { return getCallback(FEraseCatalogComplete); }
    void SetOnEraseCatalogComplete(TNotifyResult cb) {
        setCallback(FEraseCatalogComplete, std::move(cb));
    }
    TNotifyResult OnEraseFullComplete() const { return getCallback(FEraseFullComplete); }
    void SetOnEraseFullComplete(TNotifyResult cb) {
        setCallback(FEraseFullComplete, std::move(cb));
    }
    TNotifyResult OnTestComplete() const { return getCallback(FTestComplete); }
    void SetOnTestComplete(TNotifyResult cb) { setCallback(FTestComplete, std::move(cb)); }
    TNotifyResult OnReadImageAction() const { return getCallback(FReadImageComplete); }
    void SetOnReadImageAction(TNotifyResult cb) { setCallback(FReadImageComplete, std::move(cb)); }
    TNotifyResult OnBurnImageAction() const { return getCallback(FBurnImageComplete); }
    void SetOnBurnImageAction(TNotifyResult cb) { setCallback(FBurnImageComplete, std::move(cb)); }
    TNotifyResult OnCancelAction() const { return getCallback(FCancelEvent); }
    void SetOnCancelAction(TNotifyResult cb) { setCallback(FCancelEvent, std::move(cb)); }

    // Diagnostics for tests and benchmarks.
    TDeviceWorkingState CurrentState() const { return FCurrentState.load(); }
    // No operation runs, none is accepted and waiting for the worker, and no completion is still
    // owed: nothing touches the link or the image stream on an operation's behalf any more, and
    // the next start is taken.
    bool WorkerIdle();
    TTestStages TestStage() const { return test_stage.load(); }
    // Microseconds of sleep the worker has asked for since creation: its pacing floor.
    int64_t RequestedSleepMicroseconds() const { return FRequestedSleepUs.load(); }
    // Scales the worker's pacing sleeps (100 = as designed, the default); tests shorten them so
    // that long erase sequences run in moments. At least 1.
    void SetPacingPercent(int percent) { FPacingPercent.store(percent < 1 ? 1 : percent); }
    // The notifier, when the device has one.
    TUSBDetector* USBDetector() const { return FUSBDetect.get(); }

protected:
    // Link operations, in slot order. Every failure is a false (or nothing); none throws.
    virtual void FGetDeviceState() = 0;                        // 1
    virtual bool FOpenDevice() = 0;                            // 2
    virtual void FCloseDevice() = 0;                           // 3
    virtual uint32_t FGetFullVersion() = 0;                    // 4
    virtual bool FTakeDevice(int timeout) = 0;                 // 5
    virtual void FReleaseDevice() = 0;                         // 6
    virtual bool FSetReadAddr(int addr) = 0;                   // 7
    virtual bool FReadData(uint8_t* buf, int size) = 0;        // 8
    virtual bool FSetWriteAddr(int addr) = 0;                  // 9
    virtual bool FWriteData(const uint8_t* buf, int size) = 0; // 10
    virtual bool FStopReadWrite() = 0;                         // 11
    virtual bool FEraseBlocks(int first, int count) = 0;       // 12
    virtual bool FSetBufferSize(int size) = 0;                 // 13
    virtual void FAbortIO() = 0;                               // 14
    virtual bool FSetBootMode() = 0;                           // 15
    virtual bool FStartUpdate() = 0;                           // 16
    virtual TDeviceState FGetDevState() = 0;                   // 17

    // The worker.
    void Execute() override;

    void FOnUSBDetect(TUSBDetector* Sender, TDeviceOperation Operation);
    // Shows FProgressBarPosition on the progress bar; runs on the main thread.
    void FUpdateControls();
    // The completion wait's callback; runs on the wait's own thread.
    void wait_object_callback(bool timer_or_wait_fired);

    uintptr_t FDevHandle = 0;
    const TDeviceType FDevType;
    std::atomic<int32_t> FDevCurCatProgNum{0};
    std::atomic<TProgress*> FProgressBar{nullptr};
    std::atomic<int32_t> FProgressBarPosition{0};
    std::atomic<int32_t> FTimeoutFactor{1};
    std::array<uint8_t, kMaxPageSize> FPageBuf{};
    std::atomic<TDevAction> FDeviceAction{daNone};
    std::mutex FDeviceActionCritSec;
    std::atomic<TDeviceWorkingState> FCurrentState{dwsIDLE};
    TEvent FEndEvent;
    TNotifyResult FCallbackEvent;
    TNotifyResult FCancelEvent;
    TNotifyResult FGetCatalogComplete;
    TNotifyResult FGetFileComplete;
    TNotifyResult FBurnCatalogComplete;
    TNotifyResult FBurnFileComplete;
    TNotifyResult FEraseCatalogComplete;
    TNotifyResult FEraseFullComplete;
    TNotifyResult FTestComplete;
    TNotifyResult FReadImageComplete;
    TNotifyResult FBurnImageComplete;
    std::unique_ptr<TUSBDetector> FUSBDetect;
    std::atomic<TTestStages> test_stage{tsNone};
    std::atomic<QIODevice*> FImageStream{nullptr};

private:
    // What the worker keeps across the passes of one operation.
    struct TWorkerContext {
        int64_t read_pos = 0;
        int64_t write_pos = 0;
        int64_t bytes_done = 0;
        uint32_t sum = 0;
        int next_block = 0;
        int blocks_left = 0;
        int blocks_all = 0;
        int next_entry = 0;
        int test_pages = 0;
    };

    TNotifyResult getCallback(const TNotifyResult& field) const;
    void setCallback(TNotifyResult& field, TNotifyResult cb);
    bool startOperation(TDevAction action, const TNotifyResult& callback, int file_num);

    // Worker steps (DeviceWorker*.cpp).
    void workerPass();
    void workerSleep(int ms);
    void endOperation();
    void endWith(TDeviceError err);
    void connectionLost();
    void setProgress(int position);
    bool beginAction(TDevAction action, const QString& text);
    bool moduleGeometryUsable() const;

    void startReadCatalog();
    void stepReadCatalog();
    void startReadFile();
    void stepReadFile();
    void startEraseAndBurn(TDevAction action);
    void stepEraseAndBurn();
    void startBurnFile();
    void stepBurnFile();
    void startTest(TDevAction action);
    void stepTest();
    void startReadImage();
    void stepReadImage();
    void startBurnImage();
    void stepEraseImage();
    void stepBurnImage();
    bool writeImagePage();
    int readImageChunk();
    void freeTestPattern();

    mutable std::mutex FCallbackLock;
    // Completion waits not yet known to be over; FWaitPending: a completion is still owed.
    std::vector<std::shared_ptr<TWaitRegistration>> FWaits;
    bool FWaitPending = false;
    // The worker has taken an action and not yet ended it (guarded by FDeviceActionCritSec).
    bool FOperationRunning = false;
    TWorkerContext FWork;
    int FShownPosition = -1;
    std::atomic<int64_t> FRequestedSleepUs{0};
    std::atomic<int> FPacingPercent{100};
    int64_t FSleepDebtUs = 0; // worker thread only
    std::mutex FTestPatternLock;
    std::vector<uint8_t> FTestPattern;
    uint64_t FRandomState = 0;
    bool FConstructed = false;
    bool FShutDown = false;
};

// Destroys a device in its two phases.
struct TDeviceDeleter {
    void operator()(TDeviceClass* device) const;
};
template <class T> using TDevicePtr = std::unique_ptr<T, TDeviceDeleter>;

template <class T, class... Args> TDevicePtr<T> MakeDevice(Args&&... args) {
    TDevicePtr<T> device(new T(std::forward<Args>(args)...));
    device->AfterConstruction();
    return device;
}

} // namespace zlv
