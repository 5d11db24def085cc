#pragma once
// State of the main window's device unit, shared by its files (device selection and status,
// transfer commands, maintenance commands). Not part of the window's public face.

#include "app/MainForm.h"
#include "app/core/DeviceStatus.h"
#include "app/core/ModuleCommands.h"
#include "app/core/ProjectTransfer.h"
#include "platform/PostedCalls.h"
#include "platform/Progress.h"

#include <QPointer>
#include <QProgressBar>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace zlv {

// The progress window's bar as the device's progress indicator (moved on the window's thread).
class TProgressBarIndicator : public TProgress {
public:
    explicit TProgressBarIndicator(QProgressBar* bar) : bar_(bar) {}
    void SetPosition(int percent) override {
        if (bar_) bar_->setValue(percent);
    }

private:
    QPointer<QProgressBar> bar_;
};

struct TZLV_main_form::TDeviceUnit {
    ~TDeviceUnit() { joinProbe(); }

    // Completions and probe results on their way to the window's thread; made first, so it goes
    // last, after everything that posts to it.
    std::unique_ptr<TPostedCalls> posted = std::make_unique<TPostedCalls>();

    // The status probe of a network device, off the window's thread.
    std::thread probe_thread;
    bool probe_running = false;
    // Raised whenever the device object changes or an operation starts: a probe result of an
    // earlier generation is dropped.
    uint64_t generation = 0;
    void joinProbe() {
        if (probe_thread.joinable()) probe_thread.join();
        probe_running = false;
    }

    std::unique_ptr<TProgressBarIndicator> progress;
    // The progress window once it is a window of its own (see ShowProgress).
    std::unique_ptr<QWidget> progress_form;
    std::unique_ptr<TProjectTransfer> transfer;
    std::unique_ptr<TModuleCommand> module_command;
    bool operation_running = false;
    bool selector_filled = false; // the frame-operation selector was filled once
    // The selection before a device change, restored when the change is abandoned.
    int prev_device_num = -1;
    int prev_net_device_num = -1;
    TDeviceType prev_device_type = dtNone;
};

// Shared by the unit's files.
namespace devunit {
// The common ending of a command that started nothing: device closed, timer running.
void Restart(TZLV_main_form& w);
// Shows the progress window centred over the main window.
void ShowProgress(TZLV_main_form& w, const QString& caption, const QString& text);
void HideProgress(TZLV_main_form& w);
// Hands a completion to the window's thread, for the device object it came from.
TNotifyResult Queued(TZLV_main_form& w, void (TZLV_main_form::*handler)(TDeviceError));
// An operation was accepted: the window waits for its completion.
void OperationStarted(TZLV_main_form& w);
// An operation ended: the window is the operator's again.
void OperationEnded(TZLV_main_form& w);
// A failure message box of a module operation.
void ShowError(TZLV_main_form& w, const QString& caption, const QString& text);
} // namespace devunit

} // namespace zlv
