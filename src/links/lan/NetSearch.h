#pragma once
// The search for networked controllers over a range of IPv4 addresses: one address per step,
// as the network dialog's timer drives it, with one probe link reused for every address.

#include "links/lan/LANDeviceUnit.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace zlv {

// Dotted IPv4 text and its number (the first part is the most significant byte).
bool ParseIPv4(const QString& text, uint32_t& value);
std::string DottedIPv4(uint32_t value);

class TNetSearch {
public:
    TNetSearch() = default;
    TNetSearch(const TNetSearch&) = delete;
    TNetSearch& operator=(const TNetSearch&) = delete;
    ~TNetSearch() { Stop(); }

    // Starts a search of start … end (start = end probes one address) and forgets what an
    // earlier search found. False when end < start: the caller shows "Неверный диапазон
    // поиска." and nothing starts. The probe link is created for start (its creation probes it).
    bool Start(uint32_t start, uint32_t end, uint16_t port = kLanPort);
    // One step: probes the current address (a controller that answers counts as found, also
    // when its module is busy) and moves to the next. False once the search has ended.
    bool Step();
    // Ends the search and frees the probe link.
    void Stop();

    bool Running() const { return MemDevice != nullptr; }
    uint32_t Current() const { return search_cnt; }
    // Addresses that answered, in the order found.
    const std::vector<std::string>& Found() const { return SearchDevices; }

    // The dialog's progress bar shows the last byte of the addresses.
    int ProgressMin() const { return int(start_ & 0xFF); }
    int ProgressMax() const { return int(end_ & 0xFF); }
    int ProgressPosition() const { return Running() ? int(search_cnt & 0xFF) : 0; }

private:
    TDevicePtr<TLANDeviceClass> MemDevice;
    std::vector<std::string> SearchDevices;
    uint32_t search_cnt = 0;
    uint32_t start_ = 0;
    uint32_t end_ = 0;
    uint16_t port_ = kLanPort;
};

} // namespace zlv
