#pragma once
// The flash memory module as the links see it: the geometry that its status byte announces, pages
// grouped in erase blocks of 8, the erased value 0xFF, sequential reads from a 24-bit flash
// address, sequential page writes from a linear byte address, a ready bit that drops for a while
// after each erase or write, an optional stuck-bit fault, and contents kept in a raw image file.
// It is strict: a bad address, length or order is refused (false), never guessed at.
// All operations may be called from any thread; each is atomic.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zlv {

class TFlashModule {
public:
    static constexpr int kPagesPerBlock = 8;
    static constexpr uint8_t kErased = 0xFF;

    // A module of the geometry that status announces (ready bit and the other bits are taken
    // from the geometry, not from status); erased throughout. Geometry index 0 gives a module
    // that is not present (Present() false, size 0).
    explicit TFlashModule(uint8_t status);
    // The status byte of a present module of each kind: Brelk, Vostal, Grendt, newer Grendt.
    static constexpr uint8_t kStatusBrelk = 0x9C;     // index 3: 2048 x 264
    static constexpr uint8_t kStatusVostal = 0xAC;    // index 5: 4096 x 528
    static constexpr uint8_t kStatusGrendt = 0xBC;    // index 7: 8192 x 1056
    static constexpr uint8_t kStatusGrendtNew = 0x80; // index 8: 32768 x 264

    bool Present() const { return page_all_ > 0; }
    int PageBits() const { return page_bits_; }
    int PageSize() const { return page_size_; }
    int PageCount() const { return page_all_; }
    int BlockCount() const { return page_all_ / kPagesPerBlock; }
    int64_t Size() const { return int64_t(page_size_) * page_all_; }

    // The module status byte: geometry bits as given at creation, bit 7 = Ready().
    uint8_t StatusByte() const;
    bool Ready() const;
    // How long the ready bit stays down after an erase command or a page write (default 0).
    void SetBusyTime(std::chrono::microseconds t);

    // Sequential reading from a flash address: page << PageBits() | offset within the page. The
    // read runs on across pages and wraps from the last byte to the first, as the chip does.
    bool SetReadAddress(uint32_t flash_address);
    bool Read(uint8_t* buf, int64_t n);

    // Sequential page writing from a linear byte address, which must start a page. Each
    // WritePage programs one whole page (n = PageSize(), the page's old contents go, as the
    // chip's built-in erase does) and moves on to the next page; past the last page it fails.
    bool SetWriteAddress(uint32_t byte_address);
    bool WritePage(const uint8_t* buf, int64_t n);

    // Erases count blocks from block first (each 8 pages, to 0xFF). Fails when any is outside.
    bool EraseBlocks(int first, int count);

    // Ends a running read or write sequence; the next read or write needs a new address.
    void StopReadWrite();

    // Fault: the bits of mask at byte address addr read as `value` (true = 1, false = 0) whatever
    // was written. ClearStuckBits removes every fault.
    void SetStuckBits(uint32_t byte_address, uint8_t mask, bool value);
    void ClearStuckBits();

    // The contents as a reader sees them (faults applied), and direct access for set-up.
    QByteArray Contents() const;
    bool SetContents(int64_t byte_address, const QByteArray& bytes);

    // The raw image file: exactly Size() bytes in address order. LoadImage fails (and changes
    // nothing) when the file cannot be read or its size differs; a missing file leaves the
    // module erased when missing_ok is true. SaveImage writes the file whole or not at all.
    bool LoadImage(const QString& path, bool missing_ok = false);
    bool SaveImage(const QString& path) const;

    // Counters for tests: erase commands per block, pages written in all.
    int EraseCount(int block) const;
    int64_t PagesWritten() const;
    // Grows with every change of the contents (erase, page write, SetContents, LoadImage), so a
    // face can tell whether its image file is behind.
    int64_t ChangeCount() const;

private:
    uint8_t faulted(int64_t addr, uint8_t v) const;
    void markBusy();

    mutable std::mutex m_;
    uint8_t status_geometry_ = 0;
    int page_bits_ = 0;
    int page_size_ = 0;
    int page_all_ = 0;
    std::vector<uint8_t> data_;
    std::vector<int> erase_count_;
    int64_t pages_written_ = 0;
    int64_t changes_ = 0;

    bool reading_ = false;
    int64_t read_pos_ = 0;
    bool writing_ = false;
    int64_t write_pos_ = 0;

    std::chrono::microseconds busy_time_{0};
    std::chrono::steady_clock::time_point busy_until_{};

    struct Stuck {
        int64_t addr;
        uint8_t mask;
        bool value;
    };
    std::vector<Stuck> stuck_;
};

} // namespace zlv
