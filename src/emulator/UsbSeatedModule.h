#pragma once
// The module slot of the emulated programmer: whether a module is seated, the status byte it
// reports and its flash model, whose contents are kept in a raw image file between runs.

#include "emulator/FlashModule.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

namespace zlv {

class UsbSeatedModule {
public:
    // Chooses the module a later insert() seats; nothing is loaded yet.
    void configure(uint8_t status, const QString& image_file);
    bool configured() const { return configured_; }
    void setBusyTime(std::chrono::microseconds t) { busy_time_ = t; }

    // Seats the configured module (or one with a new status byte). A module with an image file
    // is loaded from it (a missing file gives an erased module); one without keeps its contents
    // in memory across removal as long as its status byte stays the same.
    bool insert(QString* error);
    bool insert(uint8_t status, QString* error);
    // Takes it out; its contents go to the image file.
    void remove();
    bool present() const { return present_; }
    // Whether a module was ever seated.
    bool seatedOnce() const { return flash_ != nullptr; }

    // A status byte whose geometry index is 0 names no geometry: seated, but unusable.
    bool usable() const { return present_ && flash_ && flash_->Present(); }
    // The flash model of the seated module (null when none was ever seated).
    const std::shared_ptr<TFlashModule>& flash() const { return flash_; }
    // The status byte as reported now: bit 7 tells whether the last erase or write is done.
    uint8_t liveStatus() const { return flash_ ? flash_->StatusByte() : 0; }

    // Writes the image file when the contents changed since the last save.
    bool saveIfChanged();

private:
    bool configured_ = false;
    bool present_ = false;
    uint8_t status_ = 0;
    QString image_file_;
    std::chrono::microseconds busy_time_{0};
    std::shared_ptr<TFlashModule> flash_;
    int64_t saved_changes_ = 0;
};

} // namespace zlv
