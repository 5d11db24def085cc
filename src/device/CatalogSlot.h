#pragma once
// The on-module form of one catalog entry: one slot page per entry, little-endian fields.

#include "device/DeviceUnit.h"

#include <cstdint>

namespace zlv {

// Bytes of a slot page that carry the entry; the rest of the page is 0xFF.
constexpr int kCatalogSlotBytes = 231;
// The part of a slot page the catalog reader fetches.
constexpr int kCatalogSlotReadBytes = 256;
// Format mark at offset 157 of the current slot format.
constexpr uint8_t kCatalogSlotFormat = 2;

// Fills page[0 .. page_size) with the slot page of ce (page_size >= kCatalogSlotBytes).
void EncodeCatalogSlot(const TDevCatalogEntry& ce, int page_size, uint8_t* page);

enum class TSlotDecode { sdFree, sdEntry, sdBadPage, sdBadSize };

// Decodes the first kCatalogSlotReadBytes of slot page slot_num into ce (a fresh record). A page
// outside the module or a size beyond the program zone gives sdBadPage / sdBadSize.
TSlotDecode DecodeCatalogSlot(const uint8_t* slot, int slot_num, const TDeviceState& st,
                              int max_prog_num, TDevCatalogEntry& ce);

} // namespace zlv
