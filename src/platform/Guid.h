#pragma once
// A device-interface class identifier, laid out as the platform writes it
// ({D1-D2-D3-D4[0..1]-D4[2..7]}).

#include <QString>

#include <array>
#include <cstdint>

namespace zlv {

struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    std::array<uint8_t, 8> D4{};

    bool isNull() const { return *this == TGUID{}; }
    friend bool operator==(const TGUID&, const TGUID&) = default;

    // Parses "{7D2247BB-E25D-47E4-B1D2-6CC697ED32A2}" (braces optional); the null GUID when the
    // text is not of that form.
    static TGUID fromString(const QString& text);
    QString toString() const;
};

} // namespace zlv
