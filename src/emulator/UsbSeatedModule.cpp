/*
 * Seats and takes out the emulated module and keeps its flash contents in the image file. insert()
 * builds a new flash model unless an in-memory one can be kept; remove() and saveIfChanged() write
 * the file only when the model's change count has moved since the last save.
 */
#include "emulator/UsbSeatedModule.h"

#include <QFile>

namespace zlv {

void UsbSeatedModule::configure(uint8_t status, const QString& image_file) {
    configured_ = true;
    status_ = status;
    image_file_ = image_file;
}

bool UsbSeatedModule::insert(QString* error) {
    return insert(status_, error);
}

bool UsbSeatedModule::insert(uint8_t status, QString* error) {
    // Reseating first takes the old module out, which saves its image.
    if (present_) remove();
    // In-memory contents survive only without an image file and with the same status byte.
    const bool keep = flash_ && image_file_.isEmpty() && status == status_;
    configured_ = true;
    status_ = status;
    if (!keep) {
        auto flash = std::make_shared<TFlashModule>(status);
        if (flash->Present() && !image_file_.isEmpty() && !flash->LoadImage(image_file_, true)) {
            if (error)
                *error = QStringLiteral("cannot read %1 as a module image of %2 bytes")
                             .arg(image_file_)
                             .arg(flash->Size());
            return false;
        }
        // A new image file starts erased, so the operator finds it where they named it.
        if (flash->Present() && !image_file_.isEmpty() && !QFile::exists(image_file_) &&
            !flash->SaveImage(image_file_)) {
            if (error) *error = QStringLiteral("cannot create module image %1").arg(image_file_);
            return false;
        }
        flash_ = std::move(flash);
    }
    flash_->SetBusyTime(busy_time_);
    // Seating sets the baseline, so a save writes nothing until the contents change.
    saved_changes_ = flash_->ChangeCount();
    present_ = true;
    return true;
}

void UsbSeatedModule::remove() {
    if (!present_) return;
    saveIfChanged();
    present_ = false;
}

bool UsbSeatedModule::saveIfChanged() {
    // With nothing to save, saving counts as success.
    if (!flash_ || !flash_->Present() || image_file_.isEmpty()) return true;
    const int64_t now = flash_->ChangeCount();
    if (now == saved_changes_) return true;
    if (!flash_->SaveImage(image_file_)) return false;
    saved_changes_ = now;
    return true;
}

} // namespace zlv
