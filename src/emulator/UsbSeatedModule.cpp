#include "emulator/UsbSeatedModule.h"

#include "device/DeviceUnit.h"

#include <QFile>
#include <QSaveFile>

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
    if (present_) remove();
    configured_ = true;
    status_ = status;
    index_ = geometryIndex(status);
    const TModuleGeometry& g = kModuleGeometry[index_];
    page_bits_ = g.page_bits;
    page_size_ = g.page_size;
    page_all_ = index_ == 0 ? 0 : g.page_all;
    if (!load(error)) return false;
    present_ = true;
    return true;
}

void UsbSeatedModule::remove() {
    if (!present_) return;
    save();
    present_ = false;
}

bool UsbSeatedModule::load(QString* error) {
    data_ = QByteArray(static_cast<qsizetype>(size()), '\xFF');
    if (image_file_.isEmpty() || !QFile::exists(image_file_)) return true;
    QFile f(image_file_);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read module image %1").arg(image_file_);
        return false;
    }
    if (f.size() > size()) {
        if (error)
            *error = QStringLiteral("module image %1 holds %2 bytes, the module only %3")
                         .arg(image_file_)
                         .arg(f.size())
                         .arg(size());
        return false;
    }
    const QByteArray bytes = f.readAll();
    data_.replace(0, bytes.size(), bytes); // a short image is followed by erased flash
    return true;
}

bool UsbSeatedModule::save() const {
    if (!present_ || image_file_.isEmpty() || size() == 0) return true;
    QSaveFile f(image_file_);
    return f.open(QIODevice::WriteOnly) && f.write(data_) == data_.size() && f.commit();
}

uint8_t UsbSeatedModule::liveStatus() const {
    const bool ready = busyLeft().count() <= 0;
    return static_cast<uint8_t>((status_ & 0x7F) | (ready ? 0x80 : 0));
}

std::chrono::milliseconds UsbSeatedModule::busyLeft() const {
    return std::chrono::ceil<std::chrono::milliseconds>(busy_until_ -
                                                        std::chrono::steady_clock::now());
}

QByteArray UsbSeatedModule::readWrapping(int64_t pos, uint32_t len) const {
    QByteArray out;
    out.reserve(len);
    const int64_t n = size();
    if (n == 0) return out;
    pos %= n;
    while (static_cast<uint32_t>(out.size()) < len) {
        const int64_t chunk = std::min<int64_t>(len - out.size(), n - pos);
        out.append(data_.constData() + pos, static_cast<qsizetype>(chunk));
        pos = 0;
    }
    return out;
}

void UsbSeatedModule::programPage(int64_t page, const QByteArray& data) {
    if (page < 0 || page >= page_all_) return;
    data_.replace(static_cast<qsizetype>(page * page_size_),
                  static_cast<qsizetype>(std::min<int64_t>(data.size(), page_size_)), data);
    busy_until_ = std::chrono::steady_clock::now() + busy_time_;
}

void UsbSeatedModule::eraseBlocks(int first, int count) {
    const int64_t from = int64_t(first) * 8 * page_size_;
    const int64_t len = std::min<int64_t>(int64_t(count) * 8 * page_size_, size() - from);
    if (from < 0 || len <= 0) return;
    data_.replace(static_cast<qsizetype>(from), static_cast<qsizetype>(len),
                  QByteArray(static_cast<qsizetype>(len), '\xFF'));
    busy_until_ = std::chrono::steady_clock::now() + busy_time_;
}

} // namespace zlv
