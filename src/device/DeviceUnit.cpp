/*
 * Decodes a module status byte into page geometry and module kind, converts catalog names between
 * text, the single-byte code page and the display's character set, and formats version numbers.
 */
#include "device/DeviceUnit.h"

#include "platform/Cp1251.h"

#include <algorithm>

namespace zlv {

// Rows are page_bits, page_size, page_all; row 0 is never read, since index 0 means no module. Row
// 3 gives 264 × 2048 = 540672 (kBrelkSize) and row 5 gives 528 × 4096 = 2162688 (kVostalSize).
const std::array<TModuleGeometry, 9> kModuleGeometry = {{
    {9, 264, 256},
    {9, 264, 512},
    {9, 264, 1024},
    {9, 264, 2048},
    {9, 264, 4096},
    {10, 528, 4096},
    {10, 528, 8192},
    {11, 1056, 8192},
    {9, 264, 32768},
}};

QByteArray programBytes(const TDevCatalogEntry& ce) {
    if (!ce.p_buffer) return {};
    const qsizetype n = std::min<qsizetype>(ce.p_buffer->size(), ce.prog_size);
    return ce.p_buffer->left(n);
}

int geometryIndex(uint8_t status) {
    // Example: status 0x2C has bit 2 set and (0x2C >> 3) & 7 = 5, so row 5; any byte with bit 2
    // clear selects row 8.
    return (status & 0x04) ? (status >> 3) & 0x07 : 8;
}

void ApplyModuleStatusByte(TDeviceState& st, uint8_t status) {
    st.MP_ready = (status & 0x80) != 0;
    const int index = geometryIndex(status);
    st.MP_type = mptNone;
    // MP_ready and MP_type are set before this test, so a missing module still reports them; its
    // old geometry fields stay as they were.
    if (index == 0) {
        st.MP_connected = false;
        return;
    }
    const TModuleGeometry& g = kModuleGeometry[index];
    st.MP_page_bits = g.page_bits;
    st.MP_page_size = g.page_size;
    st.MP_page_all = g.page_all;
    st.MP_size = g.page_size * g.page_all;
    if (st.MP_size == kBrelkSize)
        st.MP_type = mptBrelk;
    else if (st.MP_size == kVostalSize)
        st.MP_type = mptVostal;
    else if (st.MP_size == kGrendtSize)
        st.MP_type = mptGrendt;
    // Row 8 is 264 × 32768 = 8650752, the same size as row 7, so only this override tells the two
    // apart.
    if (index == 8) st.MP_type = mptGrendt_new;
}

QString ModuleSizeName(int32_t mp_size) {
    switch (mp_size) {
    case kBrelkSize:
        return QStringLiteral(u"528К");
    case kVostalSize:
        return QStringLiteral(u"2М");
    case kGrendtSize:
        return QStringLiteral(u"8М");
    default:
        return QStringLiteral(u"????");
    }
}

namespace {
constexpr std::array<uint8_t, 64> kLcdCyrillic = {
    0x41, 0xA0, 0x42, 0xA1, 0xE0, 0x45, 0xA3, 0xA4, 0xA5, 0xA6, 0x4B, 0xA7, 0x4D, 0x48, 0x4F, 0xA8,
    0x50, 0x43, 0x54, 0xA9, 0xAA, 0x58, 0xE1, 0xAB, 0xAC, 0xE2, 0xAD, 0xAE, 0xC4, 0xAF, 0xB0, 0xB1,
    0x61, 0xB2, 0xB3, 0xB4, 0xE3, 0x65, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0x6F, 0xBE,
    0x70, 0x63, 0xBF, 0x79, 0xE4, 0x78, 0xE5, 0xC0, 0xC1, 0xE6, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
};
} // namespace

uint8_t char_lcd(uint8_t c) {
    if (c >= 0x20 && c <= 0x7A) return c;
    // Bytes 0xC0 to 0xFF index the 64-entry table by c − 0xC0; bytes below 0x20 and from 0x7B to
    // 0xBF become a space.
    if (c >= 0xC0) return kLcdCyrillic[c - 0xC0];
    return 0x20;
}

void StringToCatalogEntry(const QString& s, TDevCatalogEntry& ce) {
    // The code field holds 128 characters and the zero byte; a longer name is cut there.
    const QByteArray bytes = toCp1251(s.left(kCodeSize - 1));
    ce.code.fill(0);
    std::copy(bytes.begin(), bytes.end(), ce.code.begin());
    // The first 16 code-page bytes, mapped for the display and padded with spaces, followed by a
    // zero.
    for (int i = 0; i < 16; ++i)
        ce.indic[i] = i < bytes.size() ? char_lcd(static_cast<uint8_t>(bytes[i])) : 0x20;
    ce.indic[16] = 0;
}

QString ByteArrayToString(const uint8_t* buf, int len) {
    if (!buf || len <= 0) return {};
    const auto* end = std::find(buf, buf + len, uint8_t{0});
    return fromCp1251(reinterpret_cast<const char*>(buf), end - buf);
}

QString ver2string(uint8_t v) {
    // Decimal digits of the byte: 123 gives v 1.2.3.
    return QStringLiteral("v %1.%2.%3").arg(v / 100).arg(v / 10 % 10).arg(v % 10);
}

QString ver_hex2string(uint32_t v) {
    // The top three bytes, the lowest ignored: 0x01020300 gives v 1.2.3.
    return QStringLiteral("v %1.%2.%3").arg(v >> 24).arg((v >> 16) & 0xFF).arg((v >> 8) & 0xFF);
}

QString CatalogEntryName(const TDevCatalogEntry& ce) {
    return ByteArrayToString(ce.code.data(), kCodeSize - 1);
}

} // namespace zlv
