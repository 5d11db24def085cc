#include "device/CatalogSlot.h"

#include "platform/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zlv {

namespace {
constexpr int kStatus = 0;
constexpr int kProgNum = 1;
constexpr int kFirstPage = 3;
constexpr int kLastPage = 5;
constexpr int kLastPageBytes = 7;
constexpr int kControlSum = 9;
constexpr int kIndic = 13;
constexpr int kCode = 29;
constexpr int kCodeBytes = 128;
constexpr int kFormat = 157;
constexpr int kDate = 222;
constexpr int kFlags = 230;
} // namespace

void EncodeCatalogSlot(const TDevCatalogEntry& ce, int page_size, uint8_t* page) {
    std::memset(page, 0xFF, static_cast<size_t>(page_size));
    page[kStatus] = 0x00;
    setLE16(page + kProgNum, ce.prog_num);
    setLE16(page + kFirstPage, ce.first_page);
    setLE16(page + kLastPage, ce.last_page);
    setLE16(page + kLastPageBytes, static_cast<uint16_t>(ce.prog_size % page_size));
    setLE32(page + kControlSum, ce.control_sum);
    std::copy_n(ce.indic.begin(), 16, page + kIndic);
    // The name and zero bytes after it; a 128-character name fills the field without its zero.
    std::copy_n(ce.code.begin(), kCodeBytes, page + kCode);
    page[kFormat] = kCatalogSlotFormat;
    setLEDouble(page + kDate, ce.date);
    page[kFlags] = ce.need_p_proc ? 0xFF : 0xFE;
}

TSlotDecode DecodeCatalogSlot(const uint8_t* slot, int slot_num, const TDeviceState& st,
                              int max_prog_num, TDevCatalogEntry& ce) {
    if (slot[kStatus] == 0xFF) return TSlotDecode::sdFree;
    ce = TDevCatalogEntry{};
    ce.cat_num = slot_num;
    ce.prog_num = getLE16(slot + kProgNum);
    ce.first_page = getLE16(slot + kFirstPage);
    if (ce.first_page >= st.MP_page_all) return TSlotDecode::sdBadPage;
    ce.last_page = getLE16(slot + kLastPage);
    if (ce.last_page >= st.MP_page_all) return TSlotDecode::sdBadPage;
    const int64_t ps = st.MP_page_size;
    const int64_t size =
        (int64_t(ce.last_page) - ce.first_page) * ps + getLE16(slot + kLastPageBytes);
    // A last page below the first one gives a negative size, which fails here too.
    const int64_t zone = (int64_t(st.MP_page_all) - max_prog_num) * ps;
    if (size < 0 || size > zone) return TSlotDecode::sdBadSize;
    ce.prog_size = static_cast<uint32_t>(size);
    ce.control_sum = getLE32(slot + kControlSum);
    if (slot[kFormat] == kCatalogSlotFormat) {
        std::copy_n(slot + kIndic, 16, ce.indic.begin());
        ce.indic[16] = 0;
        std::copy_n(slot + kCode, kCodeBytes - 1, ce.code.begin());
        ce.code[kCodeBytes - 1] = 0;
        ce.need_p_proc = (slot[kFlags] & 0x01) != 0;
        // A date field left erased or zeroed (or holding no number) gets the date of reading.
        // The whole field is looked at: its first four bytes are the low half of the double,
        // which is zero for many real dates (every whole or half day, for one).
        const double date = getLEDouble(slot + kDate);
        const bool erased =
            std::all_of(slot + kDate, slot + kDate + 8, [](uint8_t b) { return b == 0xFF; });
        ce.date = (erased || date == 0.0 || !std::isfinite(date)) ? delphiNow() : date;
    } else {
        // An earlier format: no names, date or flags.
        ce.need_p_proc = true;
        ce.date = delphiNow();
    }
    ce.text = std::make_shared<QStringList>();
    return TSlotDecode::sdEntry;
}

} // namespace zlv
