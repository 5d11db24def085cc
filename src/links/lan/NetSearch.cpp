/*
 * Converts between dotted IPv4 text and a host-order number, and runs the address sweep: Start
 * stores the range and creates the probe link for the first address, each Step opens and closes
 * that link at the current address and then retargets it to the next, and Stop frees the link,
 * which also ends the search.
 */
#include "links/lan/NetSearch.h"

#include <arpa/inet.h>

namespace zlv {

bool ParseIPv4(const QString& text, uint32_t& value) {
    in_addr a{};
    if (inet_pton(AF_INET, text.trimmed().toLatin1().constData(), &a) != 1) return false;
    value = ntohl(a.s_addr);
    return true;
}

std::string DottedIPv4(uint32_t v) {
    return std::to_string(v >> 24) + '.' + std::to_string((v >> 16) & 0xFF) + '.' +
           std::to_string((v >> 8) & 0xFF) + '.' + std::to_string(v & 0xFF);
}

bool TNetSearch::Start(uint32_t start, uint32_t end, uint16_t port) {
    SearchDevices.clear();
    if (end < start) return false;
    Stop();
    start_ = start;
    end_ = end;
    port_ = port;
    search_cnt = start;
    MemDevice = MakeDevice<TLANDeviceClass>(DottedIPv4(start), port);
    return true;
}

bool TNetSearch::Step() {
    if (!MemDevice) return false;
    MemDevice->DeviceClose();
    if (MemDevice->DeviceOpen()) {
        SearchDevices.push_back(DottedIPv4(search_cnt));
        MemDevice->DeviceClose();
    }
    // The last address of the whole space ends the search instead of wrapping round to 0.
    if (search_cnt >= end_) {
        Stop();
        return false;
    }
    ++search_cnt;
    MemDevice->SetIP_Port(DottedIPv4(search_cnt), port_);
    return true;
}

void TNetSearch::Stop() {
    MemDevice.reset();
}

} // namespace zlv
