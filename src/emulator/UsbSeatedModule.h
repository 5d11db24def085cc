#pragma once
// The module slot of the emulated programmer: whether a module is seated, the status byte it
// reports, and its flash contents, kept in a raw image file between runs.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>

namespace zlv {

class UsbSeatedModule {
public:
    // Chooses the module a later insert() seats; nothing is loaded yet.
    void configure(uint8_t status, const QString& image_file);
    bool configured() const { return configured_; }

    // Seats the configured module (or one with a new status byte), loading its image file.
    bool insert(QString* error);
    bool insert(uint8_t status, QString* error);
    // Takes it out; its contents go to the image file.
    void remove();
    bool present() const { return present_; }

    // A status byte whose geometry index is 0 names no geometry: present, but unusable.
    bool geometryKnown() const { return index_ != 0; }
    int pageBits() const { return page_bits_; }
    int64_t pageSize() const { return page_size_; }
    int64_t pageAll() const { return page_all_; }
    int64_t size() const { return page_size_ * page_all_; }

    // The status byte as reported now: bit 7 tells whether the last erase or write is done.
    uint8_t liveStatus() const;
    std::chrono::milliseconds busyLeft() const;
    void setBusyTime(std::chrono::milliseconds t) { busy_time_ = t; }

    // Reads on at the end of the module from its start, as a continuous flash read does.
    QByteArray readWrapping(int64_t pos, uint32_t len) const;
    void programPage(int64_t page, const QByteArray& data);
    void eraseBlocks(int first, int count);

    bool save() const;

private:
    bool load(QString* error);

    bool configured_ = false;
    bool present_ = false;
    uint8_t status_ = 0;
    QString image_file_;
    int index_ = 0;
    int page_bits_ = 0;
    int64_t page_size_ = 0;
    int64_t page_all_ = 0;
    QByteArray data_;
    std::chrono::milliseconds busy_time_{0};
    std::chrono::steady_clock::time_point busy_until_{};
};

} // namespace zlv
