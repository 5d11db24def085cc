#pragma once
// Records shared by the window, its dialogs and the settings file.

#include <QString>

namespace zlv {

// One known networked controller: its dotted IPv4 address and the operator's name for it.
struct TNetDevice {
    QString ip;
    QString name;
    bool operator==(const TNetDevice&) const = default;
};

} // namespace zlv
