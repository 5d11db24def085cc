#include "device/DeviceClass.h"

#include "platform/DebugLog.h"

#include <QIODevice>

#include <algorithm>
#include <chrono>
#include <limits>

namespace zlv {

int64_t RoundHalfEven(int64_t x, int64_t y) {
    int64_t q = x / y;
    const int64_t r = x % y;
    if (2 * r > y || (2 * r == y && (q & 1))) ++q;
    return q;
}

int64_t OperationTimeLimit(TDevAction action, const TDeviceState& st, int max_prog_num,
                           uint32_t prog_size, int timeout_factor) {
    const int64_t ps = std::max<int64_t>(st.MP_page_size, 0);
    const int64_t tf = timeout_factor;
    const int64_t progs = std::max(max_prog_num, 0);
    const int64_t pages = std::max<int64_t>(st.MP_page_all, 0);
    int64_t limit = 0;
    switch (action) {
    case daGetCat:
        limit = RoundHalfEven(progs * 65 * ps, 264) * tf;
        break;
    case daBurnCat:
        limit = pages * 10 * tf;
        break;
    case daEraseCat:
        limit = (progs * 20 * ps / 264) * tf;
        break;
    case daEraseFull:
        limit = (pages * 20 * ps / 264) * tf;
        break;
    case daGetProg:
        limit = (35 * RoundHalfEven(prog_size, 1024) + 435) * tf;
        break;
    case daBurnProg:
        limit = (30 * (ps > 0 ? RoundHalfEven(prog_size, ps) : 0) + 230) * tf;
        break;
    case daQuickTest:
        limit = progs * 1000;
        break;
    case daFullTest:
        limit = pages * 1000;
        break;
    case daReadImage:
        limit = (35 * RoundHalfEven(std::max<int64_t>(st.MP_size, 0), 1024) + 435) * tf;
        break;
    case daBurnImage:
        return kNoTimeLimit;
    default:
        return 0;
    }
    // The limits fit 32 bits for every real module; a nonsense factor must not wrap them.
    return std::clamp<int64_t>(limit, 0, std::numeric_limits<int32_t>::max());
}

TDeviceClass::TDeviceClass(TDeviceType dev_type, const TGUID& guid) : FDevType(dev_type) {
    FLastError = deOK;
    FDevState.connected = false;
    FDevState.MP_connected = false;
    FRandomState =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) | 1;
    if (!guid.isNull()) FUSBDetect = std::make_unique<TUSBDetector>(guid);
}

TDeviceClass::~TDeviceClass() {
    // A link that skipped BeforeDestruction is already gone: stop what the base owns without
    // calling the link (closing it is no longer possible).
    if (!FShutDown) {
        FShutDown = true;
        FUSBDetect.reset();
        std::vector<std::shared_ptr<TWaitRegistration>> waits;
        {
            std::lock_guard lock(FDeviceActionCritSec);
            waits.swap(FWaits);
        }
        for (auto& w : waits)
            w->UnregisterAndWait();
        Terminate();
        WaitFor();
        FDevCatalogClear();
    }
}

void TDeviceClass::AfterConstruction() {
    if (FConstructed) return;
    FConstructed = true;
    if (FUSBDetect) {
        FUSBDetect->SetOnChange(
            [this](TUSBDetector* sender, TDeviceOperation op) { FOnUSBDetect(sender, op); });
        FOnUSBDetect(FUSBDetect.get(), doInsert);
    }
    Start();
}

void TDeviceClass::BeforeDestruction() {
    if (FShutDown) return;
    FShutDown = true;
    FUSBDetect.reset();
    // No completion may reach an object being destroyed: withdraw the wait and wait out a
    // callback that is already running.
    std::vector<std::shared_ptr<TWaitRegistration>> waits;
    {
        std::lock_guard lock(FDeviceActionCritSec);
        waits.swap(FWaits);
        FWaitPending = false;
    }
    for (auto& w : waits)
        w->UnregisterAndWait();
    Terminate();
    WaitFor();
    FDevCatalogClear();
    freeTestPattern();
    DeviceClose();
}

void TDeviceDeleter::operator()(TDeviceClass* device) const {
    if (!device) return;
    device->BeforeDestruction();
    delete device;
}

bool TDeviceClass::DeviceOpen() {
    FDevState.connected = FOpenDevice();
    if (!FDevState.connected) {
        write_log(QStringLiteral(u"Устройство не открыто - ошибка"));
        FLastError = deNotConnected;
        return false;
    }
    if (FTakeDevice(1000)) {
        write_log(QStringLiteral(u"Устройство открыто"));
        FLastError = deOK;
    } else {
        write_log(QStringLiteral(u"Устройство занято"));
        FLastError = deDeviceBusy;
    }
    return true;
}

void TDeviceClass::DeviceClose() {
    write_log(QStringLiteral(u"Устройство закрыто"));
    FReleaseDevice();
    FCloseDevice();
    // An operation whose end is still to be reported keeps its error: a close in between (the
    // removal notice of an unplugged programmer) must never turn its failure into a success.
    std::lock_guard lock(FDeviceActionCritSec);
    if (!FWaitPending) FLastError = deOK;
}

void TDeviceClass::FOnUSBDetect(TUSBDetector*, TDeviceOperation Operation) {
    if (Operation == doInsert) {
        write_log(QStringLiteral(u"Устройство подключено"));
        FDevState.connected = false;
        FDevState.MP_connected = false;
        DeviceOpen();
        FGetDeviceState();
        DeviceClose();
    } else {
        write_log(QStringLiteral(u"Устройство отключено"));
        DeviceClose();
        FDevState.connected = false;
        FDevState.MP_connected = false;
    }
}

void TDeviceClass::FUpdateControls() {
    if (TProgress* bar = FProgressBar.load()) bar->SetPosition(FProgressBarPosition.load());
}

TNotifyResult TDeviceClass::getCallback(const TNotifyResult& field) const {
    std::lock_guard lock(FCallbackLock);
    return field;
}

void TDeviceClass::setCallback(TNotifyResult& field, TNotifyResult cb) {
    std::lock_guard lock(FCallbackLock);
    field = std::move(cb);
}

bool TDeviceClass::startOperation(TDevAction action, const TNotifyResult& callback, int file_num) {
    const bool file_op = action == daGetProg || action == daBurnProg;
    if (!FDevState.connected) {
        FLastError = deNotConnected;
        return false;
    }
    if (!FDevState.MP_connected) {
        FLastError = deSMPNotConnected;
        return false;
    }
    if (file_op && (file_num < 0 || file_num >= CatalogCount())) {
        FLastError = deWrongFileNum;
        return false;
    }
    if (action == daBurnImage) {
        // An image larger than the module would be written as far as it fits and reported as
        // written: refused before anything is erased.
        const QIODevice* image = FImageStream.load();
        if (image && !image->isSequential() &&
            image->size() - image->pos() > static_cast<qint64>(FDevState.MP_size)) {
            FLastError = deOperationError;
            return false;
        }
    }
    if (action == daBurnProg) {
        // A program without the bytes of its size would be reported written while the module
        // keeps erased pages where it should be.
        const TDevCatalogEntry& e = FDevCatalog[file_num];
        const qsizetype have = e.p_buffer ? e.p_buffer->size() : 0;
        if (have < static_cast<qsizetype>(e.prog_size)) {
            FLastError = deWrongFileNum;
            return false;
        }
    }

    std::lock_guard lock(FDeviceActionCritSec);
    // One operation at a time: a second start while a completion is still owed, or while the
    // worker has not yet left a timed-out operation, would share the end event with it and
    // could complete on the other's signal. LastError stays: it belongs to that operation.
    if (FWaitPending || FOperationRunning || FCurrentState.load() != dwsIDLE) return false;
    std::erase_if(FWaits, [](const auto& w) { return w->Finished(); });

    const TDevCatalogEntry* entry = file_op ? &FDevCatalog[file_num] : nullptr;
    const int64_t limit = OperationTimeLimit(action, FDevState, FDevMaxProgNum,
                                             entry ? entry->prog_size : 0, FTimeoutFactor.load());
    FEndEvent.ResetEvent();
    auto wait = TWaitRegistration::Register(
        FEndEvent, limit, [this](bool timed_out) { wait_object_callback(timed_out); });
    if (!wait) return false;
    FWaits.push_back(std::move(wait));
    FWaitPending = true;

    FTimedOut = false;
    FCallbackEvent = getCallback(callback);
    if (file_op) FDevCurCatProgNum = file_num;
    FLastError = deOK;
    if (action == daBurnProg && (!entry->p_buffer || entry->prog_size == 0)) {
        // Nothing to write: the operation is complete at once.
        FCurrentState = dwsIDLE;
        FEndEvent.SetEvent();
        return true;
    }
    FDeviceAction = action;
    return true;
}

bool TDeviceClass::StartReadCatalog() {
    return startOperation(daGetCat, FGetCatalogComplete, -1);
}
bool TDeviceClass::StartReadFile(int FileNum) {
    return startOperation(daGetProg, FGetFileComplete, FileNum);
}
bool TDeviceClass::StartBurnCatalog() {
    return startOperation(daBurnCat, FBurnCatalogComplete, -1);
}
bool TDeviceClass::StartBurnFile(int FileNum) {
    return startOperation(daBurnProg, FBurnFileComplete, FileNum);
}
bool TDeviceClass::StartEraseCatalog() {
    return startOperation(daEraseCat, FEraseCatalogComplete, -1);
}
bool TDeviceClass::StartEraseAll() {
    return startOperation(daEraseFull, FEraseFullComplete, -1);
}
bool TDeviceClass::StartQuickTest() {
    return startOperation(daQuickTest, FTestComplete, -1);
}
bool TDeviceClass::StartFullTest() {
    return startOperation(daFullTest, FTestComplete, -1);
}
bool TDeviceClass::StartReadImage() {
    return startOperation(daReadImage, FReadImageComplete, -1);
}
bool TDeviceClass::StartBurnImage() {
    return startOperation(daBurnImage, FBurnImageComplete, -1);
}

bool TDeviceClass::WorkerIdle() const {
    std::lock_guard lock(FDeviceActionCritSec);
    const TDevAction pending = FDeviceAction.load();
    return FCurrentState.load() == dwsIDLE && !FOperationRunning && !FWaitPending &&
           (pending == daNone || pending == daCancel);
}

bool TDeviceClass::CancelAction() {
    std::lock_guard lock(FDeviceActionCritSec);
    // The worker leaves an operation under this lock too, so a cancel never outlives it.
    if (FCurrentState.load() != dwsIDLE) FDeviceAction = daCancel;
    return true;
}

void TDeviceClass::wait_object_callback(bool timer_or_wait_fired) {
    {
        // Waits until the start that registered this wait has finished.
        std::lock_guard lock(FDeviceActionCritSec);
    }
    freeTestPattern();
    write_log(QStringLiteral(u"Коллбэк завершения текущей операции"));
    if (timer_or_wait_fired) {
        write_log(QStringLiteral(u"Завершение по таймауту"));
        TDeviceError expected = deOK;
        FLastError.compare_exchange_strong(expected, deOperationTimeout);
        std::lock_guard lock(FDeviceActionCritSec);
        FTimedOut = true;
        // An action the worker has not taken up yet must never start once its end is reported.
        const TDevAction pending = FDeviceAction.load();
        if (pending != daNone && pending != daCancel) FDeviceAction = daNone;
    }
    TNotifyResult report;
    TDeviceError result = deOK;
    {
        std::lock_guard lock(FDeviceActionCritSec);
        // The error is taken with the completion no longer owed, in one step: a close before
        // this leaves the error alone, one after it no longer matters to this report.
        FWaitPending = false;
        result = FLastError.load();
        if (FDeviceAction.load() == daCancel) {
            write_log(QStringLiteral(u"Завершение по отмене"));
            FDeviceAction = daNone;
            report = getCallback(FCancelEvent);
        } else {
            write_log(QStringLiteral(u"Завершение по окончанию операции"));
            report = FCallbackEvent;
        }
    }
    // The last thing done here: the callback may destroy this object.
    if (report) report(this, result);
}

void TDeviceClass::freeTestPattern() {
    std::lock_guard lock(FTestPatternLock);
    FTestPattern.clear();
    FTestPattern.shrink_to_fit();
}

} // namespace zlv
