// The worker loop: takes the requested action, runs one small step of the current operation per
// pass, paces itself with short sleeps and signals the end of every operation exactly once.

#include "device/DeviceClass.h"

#include "platform/DebugLog.h"

#include <algorithm>
#include <chrono>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace zlv {

void TDeviceClass::Execute() {
#ifdef __linux__
    // The pacing sleeps are 1 ms each; the default 50 us timer slack would stretch every one.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    while (!Terminated()) {
        try {
            workerPass();
        } catch (...) {
            // A link, a stream or an allocation that threw: the operation still ends, once.
            TDeviceError expected = deOK;
            FLastError.compare_exchange_strong(expected, deOperationError);
            endOperation();
            workerSleep(1);
        }
    }
}

void TDeviceClass::workerPass() {
    if (FDevState.connected && FDevState.MP_connected) {
        workerSleep(1);
        const TDevAction action = FDeviceAction.load();
        if (action == daCancel) {
            write_log(QStringLiteral(u"Отмена текущей команды"));
            if (FCurrentState.load() != dwsIDLE) endOperation();
            workerSleep(1);
            return;
        }
        if ((FTimedOut.load() || FLastError.load() != deOK) && FCurrentState.load() != dwsIDLE) {
            // The completion callback recorded a time-out.
            write_log(QStringLiteral(u"Ошибка (таймаут?)"));
            endOperation();
            workerSleep(1);
            return;
        }
        switch (FCurrentState.load()) {
        case dwsIDLE:
            // Each start step checks the action afresh and takes it, so at most one acts.
            startTest(daQuickTest);
            startTest(daFullTest);
            startEraseAndBurn(daBurnCat);
            startEraseAndBurn(daEraseCat);
            startEraseAndBurn(daEraseFull);
            startBurnImage();
            startBurnFile();
            startReadCatalog();
            startReadImage();
            startReadFile();
            break;
        case dwsGET_CAT:
            stepReadCatalog();
            break;
        case dwsGET_FILE:
            stepReadFile();
            break;
        case dwsWAIT_BURN:
            stepEraseAndBurn();
            break;
        case dwsBURN_FILE:
            stepBurnFile();
            break;
        case dwsTEST:
            stepTest();
            break;
        case dwsREAD_IMAGE:
            stepReadImage();
            break;
        case dwsERASE_IMAGE:
            stepEraseImage();
            break;
        case dwsBURN_IMAGE:
            stepBurnImage();
            break;
        }
        return;
    }

    // Device or module not available. An action that was accepted but not yet taken, or an
    // operation that was running, fails; an idle worker with nothing asked of it records nothing
    // (it would otherwise overwrite what DeviceOpen just reported).
    bool pending = false;
    {
        std::lock_guard lock(FDeviceActionCritSec);
        if (FDeviceAction.load() != daNone) {
            FDeviceAction = daNone;
            pending = true;
        }
    }
    const bool running = FCurrentState.load() != dwsIDLE;
    if (pending || running) FLastError = deOperationError;
    if (pending && !running) {
        // Accepted but never taken up: it ends now, not at its time limit (an image write has
        // none, and its caller would wait for ever).
        write_log(QStringLiteral(u"Неожиданное окончание по ошибке соединения"));
        endOperation();
    }
    if (running) {
        write_log(QStringLiteral(u"Неожиданное окончание по ошибке соединения"));
        endOperation();
        workerSleep(1);
    }
    workerSleep(10);
}

void TDeviceClass::workerSleep(int ms) {
    using namespace std::chrono;
    const int64_t us = int64_t(ms) * 10 * FPacingPercent.load();
    FRequestedSleepUs.fetch_add(us);
    // The system wakes a sleeper late by tens of microseconds, which over hundreds of 1 ms
    // sleeps would stretch an operation by a tenth. What earlier sleeps overran is taken off
    // later ones (never more than half of one), so the worker sleeps in all what it asked for.
    const int64_t repay = std::min(FSleepDebtUs, us / 2);
    const int64_t want = us - repay;
    const auto start = steady_clock::now();
    std::this_thread::sleep_for(microseconds(want));
    const int64_t slept = duration_cast<microseconds>(steady_clock::now() - start).count();
    // A long stall (a suspended machine) is not worth repaying.
    FSleepDebtUs =
        std::min<int64_t>(FSleepDebtUs - repay + std::max<int64_t>(slept - want, 0), 100000);
}

void TDeviceClass::endOperation() {
    // Under the action lock, so a cancel or a new start never sees a half-ended operation, and
    // a start that follows resets this signal rather than completing on it.
    std::lock_guard lock(FDeviceActionCritSec);
    FCurrentState = dwsIDLE;
    FOperationRunning = false;
    FEndEvent.SetEvent();
}

void TDeviceClass::endWith(TDeviceError err) {
    FLastError = err;
    endOperation();
}

void TDeviceClass::connectionLost() {
    FDevState.connected = false;
    FDevState.MP_connected = false;
}

void TDeviceClass::setProgress(int position) {
    FProgressBarPosition = position;
    // Hand over only what the bar would show differently.
    if (position == FShownPosition) return;
    FShownPosition = position;
    if (FProgressBar.load()) Synchronize([this] { FUpdateControls(); });
}

bool TDeviceClass::beginAction(TDevAction action, const QString& text) {
    {
        std::lock_guard lock(FDeviceActionCritSec);
        if (FDeviceAction.load() != action) return false;
        // Taken before anything can end the operation, so that a start made from its completion
        // callback is never cleared here.
        FDeviceAction = daNone;
        FOperationRunning = true;
    }
    if (!text.isEmpty()) write_log(text);
    FShownPosition = -1;
    setProgress(0);
    if (!moduleGeometryUsable()) {
        // A link that reported a page larger than the transfer buffer (or none) cannot be served.
        endWith(deOperationError);
        return false;
    }
    return true;
}

bool TDeviceClass::moduleGeometryUsable() const {
    const TDeviceState& st = FDevState;
    return st.MP_page_size > 0 && st.MP_page_size <= kMaxPageSize && st.MP_page_all > 0 &&
           st.MP_size == st.MP_page_size * st.MP_page_all;
}

} // namespace zlv
