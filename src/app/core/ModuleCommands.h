#pragma once
// The module maintenance commands without a window: quick and full erase, quick and full test,
// and reading or writing a raw image of the whole module. Each run opens the device through the
// common opening steps, asks what the command asks, shows its progress, starts one operation and
// reports exactly one outcome, with the operator's texts, once the device (and the image file)
// are closed again. The main window's maintenance commands and zelvane-cli run this one sequence;
// the window adds its questions, progress window and message boxes through the hooks.
//
//   TModuleCommand::Hooks hooks;          // post, ask, chooseImageFile, progressShow, finished
//   TModuleCommand command(device, dtProg, hooks);
//   TModuleOutcome refused;
//   if (!command.Start(TModuleCommandKind::QuickTest, refused)) show(refused);   // if any
//   // ... finished(outcome) follows once, on the owner's thread.

#include "app/core/CommandOpening.h"
#include "device/DeviceSession.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QFile;

namespace zlv {

enum class TModuleCommandKind { EraseCatalog, EraseAll, QuickTest, FullTest, ReadImage, BurnImage };

// The command's caption, e.g. "Быстрая очистка МП": the caption of its refusal messages.
QString ModuleCommandCaption(TModuleCommandKind kind);
// The progress window's caption, e.g. "Быстрая очистка МП...".
QString ModuleProgressCaption(TModuleCommandKind kind);
// The module label of the erase and test progress text: "ВМП-" for a networked controller's
// built-in module (dtWMP2C42), else "СМП-", then the size name and a space ("???? " for a size
// of no named kind).
QString ModuleLabel(TDeviceType device_type, int32_t mp_size);

// A question to the operator, answered OK or Cancel.
struct TModuleQuestion {
    QString caption;
    QString text;
    bool warning = false;   // shown with the exclamation icon
    bool overwrite = false; // the question is whether an existing image file may be overwritten
};

// The one outcome of a run, or why it did not start.
struct TModuleOutcome {
    bool ok = false;        // the operation ran to its end without error
    bool cancelled = false; // ended by CancelAction
    bool declined = false;  // not started: a question was answered Cancel or no file was chosen
    bool opened = false;    // the opening steps passed (the device opened and holds a module)
    TDeviceError error = deOK;
    QString caption; // of the operator's message; empty when there is nothing to show
    QString message;
    bool warning = false; // the message carries the exclamation icon
};

class TModuleCommand {
public:
    struct Hooks {
        // Runs a call on the owner's thread; completions arrive on a thread of the wait
        // registration. Without it they are handled where they arrive. It may be called until
        // the device has delivered the completion of a started run, so what it posts to must
        // outlive this object (the window, the command line's queue).
        std::function<void(std::function<void()>)> post;
        // Asks the operator: "Очистить МП?", "Тестировать МП?" (caption: the command's) and, before
        // an image read overwrites a file, "Такой файл существует. Перезаписать?" (caption
        // "Чтение образа", exclamation). True: OK. Without it every question is answered OK.
        std::function<bool(const TModuleQuestion&)> ask;
        // The image file to read the module into (ReadImage) or to write to it (BurnImage),
        // asked after the opening steps; empty: the dialog was cancelled. Without it the image
        // commands are declined.
        std::function<QString(TModuleCommandKind)> chooseImageFile;
        // The progress window is to be shown with this caption and text; the operation starts
        // right after. When the start is then refused, the owner hides it again.
        std::function<void(const QString& caption, const QString& text)> progressShow;
        // Called once when a started run ends, on the owner's thread, after the worker is idle
        // and the device and the image file are closed.
        std::function<void(const TModuleOutcome&)> finished;
    };

    // device_type: the window's device type, which names the module in the progress text.
    TModuleCommand(TDeviceClass& device, TDeviceType device_type, Hooks hooks);
    // A run still going is cancelled and waited out, so the worker never touches the image
    // file after it is gone; its outcome is not reported.
    ~TModuleCommand();
    TModuleCommand(const TModuleCommand&) = delete;
    TModuleCommand& operator=(const TModuleCommand&) = delete;

    // Opens the device and starts the command. True: started, and finished() follows once.
    // False: nothing runs, the device and any image file are closed again and refused says why
    // (an empty message: nothing to show, e.g. a device that does not open or a start the device
    // refused; declined: the operator said no). A call while a run is going is refused.
    bool Start(TModuleCommandKind kind, TModuleOutcome& refused);

    bool Running() const { return running_; }
    TModuleCommandKind Kind() const { return kind_; }
    // The image file of the last image run (the chosen path), for the owner's own messages.
    const QString& ImagePath() const { return image_path_; }

private:
    bool prepareImage(TModuleOutcome& refused);
    void bindCallbacks();
    void unbindCallbacks();
    void complete(uint64_t run, bool cancelled, TDeviceError res);
    TModuleOutcome outcomeOf(bool cancelled, TDeviceError res) const;
    // Waits for the worker, then lets go of the image file and the device.
    void release();

    TDeviceClass& device_;
    const TDeviceType device_type_;
    Hooks hooks_;
    TModuleCommandKind kind_ = TModuleCommandKind::EraseCatalog;
    bool running_ = false;
    // Numbers the runs: a completion of an earlier run, arriving late, finds another number.
    uint64_t run_ = 0;
    QString image_path_;
    std::unique_ptr<QFile> image_;
    TDeviceSession session_;
    // Completions check it, so that none reaches a command object that is gone.
    std::shared_ptr<TModuleCommand*> alive_;
};

} // namespace zlv
