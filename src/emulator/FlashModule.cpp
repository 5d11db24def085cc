/*
 * Emulates a paged flash chip in memory: a status byte gives its geometry, and its contents are a
 * byte vector of pages that starts erased to 0xFF. A read sequence or a write sequence is opened
 * by setting an address and then advanced by Read or WritePage, and the two sequences exclude each
 * other. Erases and page writes lower the ready bit for the busy time. Stuck-bit faults are
 * applied only when contents are read out, never stored. Every public method holds the one mutex,
 * and markBusy and faulted expect the caller to hold it already.
 */
#include "emulator/FlashModule.h"

#include "device/DeviceUnit.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace zlv {

TFlashModule::TFlashModule(uint8_t status) {
    // Bits 0..6 of status are kept as given even for an absent module. With index 0 all sizes stay
    // 0, so Present() is false and every address check fails.
    const int index = geometryIndex(status);
    status_geometry_ = static_cast<uint8_t>(status & 0x7F);
    if (index == 0) return;
    const TModuleGeometry& g = kModuleGeometry[index];
    page_bits_ = g.page_bits;
    page_size_ = g.page_size;
    page_all_ = g.page_all;
    // The contents and per-block erase counters are sized once here and never resized, so every
    // later index check is against this Size().
    data_.assign(static_cast<size_t>(Size()), kErased);
    erase_count_.assign(static_cast<size_t>(BlockCount()), 0);
}

uint8_t TFlashModule::StatusByte() const {
    // For example, status 0x9C keeps 0x1C and gives back 0x9C while ready and 0x1C while busy.
    return static_cast<uint8_t>(status_geometry_ | (Ready() ? 0x80 : 0x00));
}

bool TFlashModule::Ready() const {
    std::lock_guard lock(m_);
    // busy_until_ starts at the clock's epoch, so a module that was never busied is ready at once.
    return std::chrono::steady_clock::now() >= busy_until_;
}

void TFlashModule::SetBusyTime(std::chrono::microseconds t) {
    std::lock_guard lock(m_);
    busy_time_ = t;
}

void TFlashModule::markBusy() {
    // The caller holds m_. A busy time of 0 makes the module ready again at once.
    busy_until_ = std::chrono::steady_clock::now() + busy_time_;
}

bool TFlashModule::SetReadAddress(uint32_t flash_address) {
    std::lock_guard lock(m_);
    if (!Present() || flash_address > 0xFFFFFF) return false;
    // For example, with 9 page bits and 264-byte pages, address 515 is page 1, offset 3, and the
    // linear position is 264 + 3 = 267. An offset of 300 would be refused, because the bit field
    // can hold offsets beyond the page size.
    const int64_t page = flash_address >> page_bits_;
    const int64_t offset = flash_address & ((1u << page_bits_) - 1);
    if (page >= page_all_ || offset >= page_size_) return false;
    writing_ = false;
    reading_ = true;
    read_pos_ = page * page_size_ + offset;
    return true;
}

// Applies every stuck entry for addr in order, so a later entry decides bits that overlap an
// earlier one. For example, v = 0xA5 with mask 0x0F forced to 0 gives 0xA0.
uint8_t TFlashModule::faulted(int64_t addr, uint8_t v) const {
    for (const Stuck& s : stuck_)
        if (s.addr == addr) v = s.value ? uint8_t(v | s.mask) : uint8_t(v & ~s.mask);
    return v;
}

bool TFlashModule::Read(uint8_t* buf, int64_t n) {
    std::lock_guard lock(m_);
    // A read of 0 bytes succeeds and leaves the position where it was.
    if (!reading_ || n < 0 || !buf) return false;
    const int64_t size = Size();
    int64_t done = 0;
    while (done < n) {
        // Each pass copies up to the end of the module. For example, with size 1000, position 990
        // and n = 20, it copies 10 bytes, wraps to 0, and then copies 10 more.
        const int64_t run = std::min(n - done, size - read_pos_);
        std::memcpy(buf + done, data_.data() + read_pos_, static_cast<size_t>(run));
        for (const Stuck& s : stuck_)
            if (s.addr >= read_pos_ && s.addr < read_pos_ + run)
                buf[done + s.addr - read_pos_] = faulted(s.addr, data_[s.addr]);
        done += run;
        read_pos_ = (read_pos_ + run) % size;
    }
    return true;
}

bool TFlashModule::SetWriteAddress(uint32_t byte_address) {
    std::lock_guard lock(m_);
    // The address is linear and must be page-aligned. With 264-byte pages, 528 is accepted and 530
    // is refused.
    if (!Present() || byte_address >= Size() || byte_address % page_size_ != 0) return false;
    reading_ = false;
    writing_ = true;
    write_pos_ = byte_address;
    return true;
}

bool TFlashModule::WritePage(const uint8_t* buf, int64_t n) {
    std::lock_guard lock(m_);
    // Once write_pos_ has run past the last page, the sequence refuses every further page until a
    // new address is set.
    if (!writing_ || !buf || n != page_size_ || write_pos_ >= Size()) return false;
    std::memcpy(data_.data() + write_pos_, buf, static_cast<size_t>(n));
    write_pos_ += page_size_;
    ++pages_written_;
    ++changes_;
    markBusy();
    return true;
}

bool TFlashModule::EraseBlocks(int first, int count) {
    std::lock_guard lock(m_);
    // The sum is taken in 64 bits so that a large count cannot overflow. A count of 0 passes and
    // still counts as a change and makes the module busy.
    if (!Present() || first < 0 || count < 0 || first + int64_t(count) > BlockCount()) return false;
    // For example, 264-byte pages give 2112-byte blocks, so erasing block 2 with count 1 fills
    // bytes 4224..6335.
    const int64_t block_bytes = int64_t(page_size_) * kPagesPerBlock;
    std::fill(data_.begin() + first * block_bytes, data_.begin() + (first + count) * block_bytes,
              kErased);
    for (int b = first; b < first + count; ++b)
        ++erase_count_[b];
    ++changes_;
    // An erase ends whatever sequence ran, as the chip's command does.
    reading_ = writing_ = false;
    markBusy();
    return true;
}

void TFlashModule::StopReadWrite() {
    std::lock_guard lock(m_);
    reading_ = writing_ = false;
}

void TFlashModule::SetStuckBits(uint32_t byte_address, uint8_t mask, bool value) {
    std::lock_guard lock(m_);
    stuck_.push_back({byte_address, mask, value});
}

void TFlashModule::ClearStuckBits() {
    std::lock_guard lock(m_);
    stuck_.clear();
}

QByteArray TFlashModule::Contents() const {
    std::lock_guard lock(m_);
    QByteArray out(reinterpret_cast<const char*>(data_.data()),
                   static_cast<qsizetype>(data_.size()));
    for (const Stuck& s : stuck_)
        if (s.addr < out.size())
            out[static_cast<qsizetype>(s.addr)] = static_cast<char>(faulted(s.addr, data_[s.addr]));
    return out;
}

bool TFlashModule::SetContents(int64_t byte_address, const QByteArray& bytes) {
    std::lock_guard lock(m_);
    // Direct set-up writes do not make the module busy and do not touch the erase or page
    // counters.
    if (byte_address < 0 || byte_address + bytes.size() > Size()) return false;
    std::memcpy(data_.data() + byte_address, bytes.constData(), static_cast<size_t>(bytes.size()));
    ++changes_;
    return true;
}

bool TFlashModule::LoadImage(const QString& path, bool missing_ok) {
    QFile file(path);
    if (!file.exists()) return missing_ok;
    // The size is checked before reading and again after, so a short read also leaves the contents
    // untouched.
    if (!file.open(QIODevice::ReadOnly) || file.size() != Size()) return false;
    const QByteArray bytes = file.readAll();
    if (bytes.size() != Size()) return false;
    // Only this call takes the lock, because the file work happens outside it.
    return SetContents(0, bytes);
}

bool TFlashModule::SaveImage(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The raw bytes are copied under the lock and the file is written after it is released, so
    // disk speed does not block readers. Stuck faults are not saved.
    std::vector<uint8_t> copy;
    {
        std::lock_guard lock(m_);
        copy = data_;
    }
    const auto n = static_cast<qint64>(copy.size());
    if (file.write(reinterpret_cast<const char*>(copy.data()), n) != n) return false;
    // QSaveFile replaces the target only on commit. An early return discards the partial file.
    return file.commit();
}

int TFlashModule::EraseCount(int block) const {
    std::lock_guard lock(m_);
    return block >= 0 && block < static_cast<int>(erase_count_.size()) ? erase_count_[block] : 0;
}

int64_t TFlashModule::PagesWritten() const {
    std::lock_guard lock(m_);
    return pages_written_;
}

int64_t TFlashModule::ChangeCount() const {
    std::lock_guard lock(m_);
    return changes_;
}

} // namespace zlv
