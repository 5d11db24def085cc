/*
 * Keeps a module's program catalog in memory as a vector of entries, each with a slot number
 * (cat_num) and a 16-bit program number (prog_num). Add, Insert and Change give numbers to a
 * record that arrives with cat_num -1. The move methods shift an entry to the neighbouring slot
 * number, carrying the program number along on request. PrepareCatalog lays entries out in module
 * pages, either in fixed-size slots or packed by DefragCatalog. It records the last page used in
 * FProjLastPage and recomputes control sums. Bad indices set FLastError to deWrongFileNum and
 * return false.
 */
#include "device/DeviceCatalog.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace zlv {

namespace {

// Large page numbers are capped at the int32 maximum; negative ones pass unchanged.
int32_t clampPage(int64_t page) {
    return static_cast<int32_t>(std::min<int64_t>(page, std::numeric_limits<int32_t>::max()));
}

} // namespace

TDeviceCatalog::~TDeviceCatalog() {
    FDevCatalogClear();
}

TDevCatalogEntry TDeviceCatalog::FGetCatalogEntry(int num) const {
    // An index out of range gives a default-constructed entry.
    if (!validIndex(num)) return TDevCatalogEntry{};
    return FDevCatalog[num];
}

// An index out of range is ignored.
void TDeviceCatalog::FSetCatalogEntry(int num, const TDevCatalogEntry& ce) {
    if (validIndex(num)) FDevCatalog[num] = ce;
}

TDevCatalogEntry* TDeviceCatalog::CatalogEntryAt(int num) {
    return validIndex(num) ? &FDevCatalog[num] : nullptr;
}

// except_entry is left out so that an entry being changed does not clash with its own old number;
// -1 leaves none out. With 5 and 6 used, a record holding 5 gets 7. If all 65536 numbers are used,
// the loop wraps back to the number it started from.
void TDeviceCatalog::makeProgNumUnique(TDevCatalogEntry& ce, int except_entry) const {
    // The first free number counting upward (16-bit, wrapping) from the one the record came with.
    std::vector<bool> used(65536, false);
    for (int i = 0; i < FGetCatalogNum(); ++i)
        if (i != except_entry) used[FDevCatalog[i].prog_num] = true;
    for (int step = 0; step < 65536 && used[ce.prog_num]; ++step)
        ce.prog_num = static_cast<uint16_t>(ce.prog_num + 1);
}

// Ends because at most size() values can be taken, so some candidate up to size() is free.
int TDeviceCatalog::smallestFreeCatNum() const {
    for (int candidate = 0;; ++candidate) {
        const bool taken =
            std::any_of(FDevCatalog.begin(), FDevCatalog.end(),
                        [&](const TDevCatalogEntry& e) { return e.cat_num == candidate; });
        if (!taken) return candidate;
    }
}

bool TDeviceCatalog::AddCatalogEntry(TDevCatalogEntry& ce) {
    // The catalog holds at most FDevMaxProgNum entries.
    if (FGetCatalogNum() >= FDevMaxProgNum) {
        FLastError = deWrongFileNum;
        return false;
    }
    if (!FDevCatalog.empty()) makeProgNumUnique(ce, -1);
    // -1 marks a slot number not yet assigned; the new entry goes after the greatest slot in use.
    if (ce.cat_num == -1) {
        int greatest = -1;
        for (const auto& e : FDevCatalog)
            greatest = std::max(greatest, e.cat_num);
        ce.cat_num = greatest + 1;
        // Past the capacity an entry would be neither shown nor laid out, yet written over
        // another slot's page: take the first free slot instead.
        if (ce.cat_num >= FDevMaxProgNum) ce.cat_num = smallestFreeCatNum();
    }
    // An added entry always gets the current date, whatever the record held.
    ce.date = delphiNow();
    FLastError = deOK;
    FDevCatalog.push_back(ce);
    return true;
}

bool TDeviceCatalog::InsertCatalogEntry(TDevCatalogEntry& ce, int num) {
    // num may equal the count, which appends.
    if (num < 0 || num > FGetCatalogNum()) {
        FLastError = deWrongFileNum;
        return false;
    }
    // The program number is made unique only when the slot number is still unassigned.
    if (ce.cat_num == -1) {
        makeProgNumUnique(ce, -1);
        ce.cat_num = smallestFreeCatNum();
    }
    FLastError = deOK;
    FDevCatalog.insert(FDevCatalog.begin() + num, ce);
    return true;
}

bool TDeviceCatalog::ChangeCatalogEntry(TDevCatalogEntry& ce, int num) {
    if (!validIndex(num)) {
        FLastError = deWrongFileNum;
        return false;
    }
    if (ce.cat_num == -1) {
        // The entry's own old program number does not count as taken, and it keeps the slot of the
        // entry it replaces.
        makeProgNumUnique(ce, num);
        ce.cat_num = FDevCatalog[num].cat_num;
    }
    FDevCatalog[num] = ce;
    FLastError = deOK;
    return true;
}

bool TDeviceCatalog::ReplaceCatalogEntry(int num, int repl_by_num) {
    if (!validIndex(num) || !validIndex(repl_by_num)) {
        FLastError = deWrongFileNum;
        return false;
    }
    // The entry at repl_by_num takes position num, and its old position is removed. When both are
    // equal the entry is simply removed.
    if (num != repl_by_num) FDevCatalog[num] = std::move(FDevCatalog[repl_by_num]);
    FDevCatalog.erase(FDevCatalog.begin() + repl_by_num);
    return true;
}

bool TDeviceCatalog::RemCatalogEntry(bool dfr, int num) {
    if (!validIndex(num)) {
        FLastError = deWrongFileNum;
        return false;
    }
    const int32_t removed = FDevCatalog[num].cat_num;
    FDevCatalog.erase(FDevCatalog.begin() + num);
    // With dfr the gap is closed: removing slot 3 from slots 0-5 leaves slots 0-4.
    if (dfr)
        for (auto& e : FDevCatalog)
            if (e.cat_num > removed) --e.cat_num;
    FLastError = deOK;
    return true;
}

void TDeviceCatalog::CatalogClear() {
    FDevCatalogClear();
    FLastError = deOK;
}

void TDeviceCatalog::FDevCatalogClear() {
    std::lock_guard lock(FDevCatalogCritSec);
    FDevCatalog.clear();
}

// The first index other than entry_num holding that slot number, or -1.
int TDeviceCatalog::GetCatalogEntryNumByCatNum(int cat_num, int entry_num) const {
    for (int i = 0; i < FGetCatalogNum(); ++i)
        if (i != entry_num && FDevCatalog[i].cat_num == cat_num) return i;
    return -1;
}

// The entry with the nearest lower slot number: with slots 2, 5 and 7, asking below 6 gives the
// index holding 5.
int TDeviceCatalog::GetLessCatalogEntryNumByCatNum(int cat_num, int entry_num) const {
    int found = -1;
    for (int i = 0; i < FGetCatalogNum(); ++i) {
        const int c = FDevCatalog[i].cat_num;
        if (i == entry_num || c >= cat_num) continue;
        if (found < 0 || c > FDevCatalog[found].cat_num) found = i;
    }
    return found;
}

int TDeviceCatalog::GetMoreCatalogEntryNumByCatNum(int cat_num, int entry_num) const {
    int found = -1;
    for (int i = 0; i < FGetCatalogNum(); ++i) {
        const int c = FDevCatalog[i].cat_num;
        if (i == entry_num || c <= cat_num) continue;
        if (found < 0 || c < FDevCatalog[found].cat_num) found = i;
    }
    return found;
}

bool TDeviceCatalog::moveEntry(int entry_num, int direction, bool with_prog_num) {
    if (!validIndex(entry_num)) {
        FLastError = deWrongFileNum;
        return false;
    }
    TDevCatalogEntry& entry = FDevCatalog[entry_num];
    const int c = entry.cat_num;
    // Slot 0 cannot move up and the last slot cannot move down; this returns false without
    // touching FLastError.
    if (direction < 0 ? c <= 0 : c >= FDevMaxProgNum - 1) return false;
    const int j = direction < 0 ? GetLessCatalogEntryNumByCatNum(c, entry_num)
                                : GetMoreCatalogEntryNumByCatNum(c, entry_num);
    // With a neighbour in that direction the two swap slot numbers, even across a gap. An entry at
    // 5 moving up with the nearest lower entry at 2 ends at 2.
    if (j >= 0) {
        TDevCatalogEntry& other = FDevCatalog[j];
        std::swap(entry.cat_num, other.cat_num);
        if (with_prog_num) std::swap(entry.prog_num, other.prog_num);
    } else {
        // With no entry in that direction the entry moves one slot; its program number wraps in 16
        // bits.
        entry.cat_num = c + direction;
        if (with_prog_num) entry.prog_num = static_cast<uint16_t>(entry.prog_num + direction);
    }
    FLastError = deOK;
    return true;
}

bool TDeviceCatalog::CatalogEntryUpCatNum(int entry_num) {
    return moveEntry(entry_num, -1, false);
}
bool TDeviceCatalog::CatalogEntryDownCatNum(int entry_num) {
    return moveEntry(entry_num, +1, false);
}
bool TDeviceCatalog::CatalogEntryUpProgNum(int entry_num) {
    return moveEntry(entry_num, -1, true);
}
bool TDeviceCatalog::CatalogEntryDownProgNum(int entry_num) {
    return moveEntry(entry_num, +1, true);
}

// Sums the first prog_size bytes of the buffer, or fewer if the buffer is shorter, wrapping in 32
// bits; no buffer gives 0.
void TDeviceCatalog::UpdateControlSum(int item_num) {
    if (!validIndex(item_num)) return;
    TDevCatalogEntry& e = FDevCatalog[item_num];
    uint32_t sum = 0;
    if (e.p_buffer) {
        const auto* p = reinterpret_cast<const uint8_t*>(e.p_buffer->constData());
        const qsizetype n = std::min<qsizetype>(e.p_buffer->size(), e.prog_size);
        for (qsizetype i = 0; i < n; ++i)
            sum += p[i];
    }
    e.control_sum = sum;
}

void TDeviceCatalog::FileValidClearAll() {
    for (auto& e : FDevCatalog)
        e.file_bin_valid = e.file_txt_valid = false;
}

void TDeviceCatalog::FileBinValidClear(int item_num) {
    if (auto* e = CatalogEntryAt(item_num)) e->file_bin_valid = false;
}
void TDeviceCatalog::FileBinValidSet(int item_num) {
    if (auto* e = CatalogEntryAt(item_num)) e->file_bin_valid = true;
}
void TDeviceCatalog::FileTxtValidClear(int item_num) {
    if (auto* e = CatalogEntryAt(item_num)) e->file_txt_valid = false;
}
void TDeviceCatalog::FileTxtValidSet(int item_num) {
    if (auto* e = CatalogEntryAt(item_num)) e->file_txt_valid = true;
}
void TDeviceCatalog::FileErrorClear(int item_num) {
    if (auto* e = CatalogEntryAt(item_num)) e->file_error_code = feOK;
}
void TDeviceCatalog::FileErrorSet(int item_num, TFileError err_code) {
    if (auto* e = CatalogEntryAt(item_num)) e->file_error_code = err_code;
}

// Counts only entries whose binary is valid; the total is capped at the int32 maximum.
bool TDeviceCatalog::CalculateMPStat() {
    int64_t all = 0;
    for (const auto& e : FDevCatalog)
        if (e.file_bin_valid) all += e.prog_size;
    FDevState.MP_all =
        static_cast<int32_t>(std::min<int64_t>(all, std::numeric_limits<int32_t>::max()));
    return true;
}

bool TDeviceCatalog::PrepareCatalog(bool fixed_size, int fixed_prog_size) {
    bool result = false;
    // Control sums below are recomputed even when the module is not connected.
    if (!FDevState.connected || !FDevState.MP_connected || FDevState.MP_page_size <= 0) {
        FLastError = deNotConnected;
    } else {
        if (fixed_size) {
            const int64_t ps = FDevState.MP_page_size;
            // Rounds up: 1000-byte slots on 256-byte pages take 4 pages each.
            const int64_t slot_pages = fixed_prog_size / ps + (fixed_prog_size % ps ? 1 : 0);
            // Pages are counted in full width: the 16-bit page fields would wrap for a far slot,
            // and the room check must see where the layout really ends.
            int64_t last_page_all = FDevMaxProgNum;
            for (auto& e : FDevCatalog) {
                // A program larger than the slot is cut to the slot size.
                if (e.prog_size > static_cast<uint32_t>(fixed_prog_size))
                    e.prog_size = fixed_prog_size;
                // With 4-page slots, slot 2 starts at page 108; slots from 100 on start from
                // FDevMoreSMPZoneNum instead.
                const int64_t first =
                    e.cat_num < 100 ? 100 + int64_t(e.cat_num) * slot_pages
                                    : FDevMoreSMPZoneNum + int64_t(e.cat_num - 100) * slot_pages;
                // Whole-page sizes get the same rule as the compact layout (one further page that
                // holds none of the bytes), which is what the module catalog reader decodes.
                const int64_t last = first + e.prog_size / ps;
                e.first_page = static_cast<uint16_t>(first);
                e.last_page = static_cast<uint16_t>(last);
                last_page_all = std::max(last_page_all, last);
            }
            FProjLastPage = clampPage(last_page_all);
        } else {
            DefragCatalog(FDevState.MP_page_size);
        }
        FLastError = deOK;
        result = true;
    }
    for (int i = 0; i < FGetCatalogNum(); ++i)
        UpdateControlSum(i);
    return result;
}

// Walks slot numbers upward, renumbers the entries found to 0, 1, 2… and packs their pages one
// after another. PrepareCatalog does not look at the result.
bool TDeviceCatalog::DefragCatalog(int PageSize) {
    if (FDevCatalog.empty() || PageSize <= 0) {
        FLastError = deWrongFileNum;
        return false;
    }
    // Full width: a large program would wrap the 16-bit page fields, and the room check must
    // see where the layout really ends (ProjLastPage), not where the wrapped fields point.
    int64_t next_page = FDevMaxProgNum;
    int n = 0;
    // Entries whose slot number is negative or not below FDevMaxProgNum are not visited and keep
    // their pages.
    for (int c = 0; c < FDevMaxProgNum; ++c) {
        auto it = std::find_if(FDevCatalog.begin(), FDevCatalog.end(),
                               [c](const TDevCatalogEntry& e) { return e.cat_num == c; });
        if (it == FDevCatalog.end()) continue;
        it->cat_num = n++;
        it->first_page = static_cast<uint16_t>(next_page);
        int64_t last = next_page;
        if (it->prog_size > 0) {
            // With 256-byte pages, 600 bytes take 3 pages; 512 bytes end one page past the data,
            // as in the fixed layout, and take 3 pages as well.
            last = next_page + (int64_t(it->prog_size) - 1) / PageSize;
            if (it->prog_size % PageSize == 0) ++last;
            next_page = last + 1;
        }
        it->last_page = static_cast<uint16_t>(last);
        // Visits go in rising slot order, so the final value is the last page of the layout.
        FProjLastPage = clampPage(last);
    }
    FLastError = deOK;
    return true;
}

} // namespace zlv
