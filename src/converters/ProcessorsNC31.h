#pragma once
// The НЦ-31 / МС-2109 program image: 1100 slots of 32-bit program words plus two zero words.

#include "converters/ConversionResult.h"
#include "platform/Progress.h"

#include <QStringList>

#include <cstdint>

namespace zlv {

constexpr int kNC31ImageSize = 4408;          // bytes: 1102 words
constexpr int kNC31Slots = 1100;              // program word slots 0-1099
constexpr int kNC31ReadSlots = 1000;          // the reader stops after slot 999
constexpr uint32_t kNC31EmptyWord = 0x800000; // word value of a slot without a program word

// Six packed decimal digits of n (exact for 0-999999).
int intToBCD(int n);
// The sum of nibble k times 10^k over the six low nibbles; nibbles above 9 are not checked.
int BCDToint(int v);
// The four bytes of v in reverse order.
uint32_t InvWrd(uint32_t v);
// ORs the low 24 bits of n (a coordinate, two's complement) into the word value w.
bool add_num(int n, uint32_t& w);
// As add_num for intToBCD(n); false and w unchanged when n is negative.
bool add_BCD(int n, uint32_t& w);

// Text to the 4408-byte image.
TConversionResult EncodeNC31(const QStringList& text, TProgress* progress);

// Image to text bytes: one word per line, or with merge one frame per line.
TConversionResult DecodeNC31(const uint8_t* data, qsizetype count, bool merge, TProgress* progress);

} // namespace zlv
