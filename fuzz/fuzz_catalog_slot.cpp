// Any bytes as a catalog slot page read from a module of any geometry. A slot that decodes to an
// entry names pages inside the module and a size inside the program zone, and (when the writer
// could have made it) encodes back to a page that decodes to the same entry.

#include "FuzzAssert.h"
#include "FuzzInput.h"
#include "device/CatalogSlot.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    zlv::TDeviceState st;
    st.connected = true;
    st.MP_connected = true;
    zlv::ApplyModuleStatusByte(st, in.u8());
    const int max_prog_num = in.u16() % 1200;
    const int slot_num = in.u16() % 1200;
    QByteArray page = in.bytes(zlv::kCatalogSlotReadBytes);
    page.append(zlv::kCatalogSlotReadBytes - page.size(), '\xFF');
    const auto* slot = reinterpret_cast<const uint8_t*>(page.constData());

    zlv::TDevCatalogEntry ce;
    const zlv::TSlotDecode r = zlv::DecodeCatalogSlot(slot, slot_num, st, max_prog_num, ce);
    if (r != zlv::TSlotDecode::sdEntry || st.MP_page_size < zlv::kCatalogSlotBytes) return 0;
    FUZZ_CHECK(ce.first_page < st.MP_page_all && ce.last_page < st.MP_page_all);
    FUZZ_CHECK(int64_t(ce.prog_size) <=
               int64_t(st.MP_page_all - max_prog_num) * int64_t(st.MP_page_size));
    FUZZ_CHECK(ce.code[zlv::kCodeSize - 1] == 0);
    // A last-page count of a whole page or more is read as it stands but never written so;
    // only a slot the writer could have made must come back the same.
    if (slot[7] + 256 * slot[8] >= st.MP_page_size) return 0;

    std::vector<uint8_t> out(static_cast<size_t>(st.MP_page_size), 0);
    zlv::EncodeCatalogSlot(ce, st.MP_page_size, out.data());
    zlv::TDevCatalogEntry back;
    FUZZ_CHECK(zlv::DecodeCatalogSlot(out.data(), slot_num, st, max_prog_num, back) ==
               zlv::TSlotDecode::sdEntry);
    FUZZ_CHECK(back.cat_num == ce.cat_num && back.prog_num == ce.prog_num);
    FUZZ_CHECK(back.first_page == ce.first_page && back.last_page == ce.last_page);
    FUZZ_CHECK(back.prog_size == ce.prog_size && back.control_sum == ce.control_sum);
    FUZZ_CHECK(back.indic == ce.indic && back.code == ce.code);
    FUZZ_CHECK(back.need_p_proc == ce.need_p_proc);
    return 0;
}
