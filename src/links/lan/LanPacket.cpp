#include "links/lan/LanPacket.h"

#include "links/lan/LanUnit.h"
#include "platform/ByteOrder.h"

#include <atomic>
#include <cstring>

namespace zlv {

namespace {

std::atomic<uint32_t> g_sequence{0};

enum class Rx { Failed, Refused, Ok };

struct Reply {
    Rx result = Rx::Failed;
    uint32_t id = 0;
    uint32_t data_size = 0; // data bytes the packet carried
};

bool sendPacket(uint8_t msg_type, uint8_t cmd_type, const uint8_t* data, int length) {
    if (length < 0 || length > kMaxSendData || (length > 0 && data == nullptr)) return false;
    std::lock_guard lock(lan_mutex());
    uint8_t pkt[kMaxOutPacket];
    const int size = kMsgHeaderSize + length;
    pkt[0] = msg_type;
    pkt[1] = cmd_type;
    setLE16(pkt + 2, static_cast<uint16_t>(size));
    setLE32(pkt + 4, g_sequence.load());
    setLE32(pkt + 8, 0);
    if (length > 0) std::memcpy(pkt + kMsgHeaderSize, data, static_cast<size_t>(length));
    setLE32(pkt + 8, calc_crc(pkt, size));
    if (!UDP_write(pkt, size)) return false;
    ++g_sequence;
    return true;
}

// Receives one reply into pkt (cap bytes). Every length in the header is checked against the
// bytes that arrived and the buffer before anything is used.
Reply receive(uint8_t* pkt, int cap, int timeout) {
    Reply r;
    int received = 0;
    if (!UDP_read(pkt, cap, timeout, received)) return r;
    const int have = received < cap ? received : cap;
    if (have < kMsgHeaderSize) return r;
    const int size = getLE16(pkt + 2);
    if (size < kMsgHeaderSize || size > have) return r;
    const uint32_t sent_crc = getLE32(pkt + 8);
    setLE32(pkt + 8, 0);
    const uint32_t crc = calc_crc(pkt, size);
    // A zero sum is never accepted; a checksum that the sender filled in must match, so that a
    // damaged reply is not taken for good data.
    if (crc == 0 || (sent_crc != 0 && sent_crc != crc)) return r;
    r.id = getLE32(pkt + 4);
    r.data_size = static_cast<uint32_t>(size - kMsgHeaderSize);
    r.result = pkt[1] == kCmdRefused ? Rx::Refused : Rx::Ok;
    return r;
}

// Copies up to length data bytes of a received packet to buf.
void copyData(const uint8_t* pkt, const Reply& r, uint8_t* buf, uint32_t length) {
    const uint32_t copy = r.data_size < length ? r.data_size : length;
    if (copy > 0 && buf != nullptr) std::memcpy(buf, pkt + kMsgHeaderSize, copy);
}

// Reads replies until the one for expected arrives; false on a failed read, a refusal or too
// many foreign replies. Only the matching reply reaches buf.
bool awaitReply(uint32_t expected, uint8_t* buf, uint32_t length, int timeout) {
    uint8_t pkt[kCmdReplyPacket];
    for (int stale = 0; stale <= kMaxStaleReplies; ++stale) {
        const Reply r = receive(pkt, kCmdReplyPacket, timeout);
        if (r.result == Rx::Failed) return false;
        if (r.id != expected) continue;
        if (r.result != Rx::Ok) return false;
        copyData(pkt, r, buf, length);
        return true;
    }
    return false;
}

// One reply into a packet buffer of Cap bytes; its data to buf, its id to id.
template <int Cap> bool readOne(uint8_t* buf, uint32_t length, int timeout, uint32_t& id) {
    uint8_t pkt[Cap];
    const Reply r = receive(pkt, Cap, timeout);
    if (r.result == Rx::Failed) return false;
    copyData(pkt, r, buf, length);
    id = r.id;
    return r.result == Rx::Ok;
}

} // namespace

bool receive_packet(TRxPacket& packet, int cap, int timeout) {
    if (cap > kDataReplyPacket) cap = kDataReplyPacket;
    const Reply r = receive(packet.bytes, cap, timeout);
    if (r.result == Rx::Failed) return false;
    packet.id = r.id;
    packet.refused = r.result == Rx::Refused;
    packet.data_size = r.data_size;
    return true;
}

uint32_t calc_crc(const uint8_t* buf, int length) {
    uint32_t c = 0;
    for (int i = 0; i < length; ++i)
        c = ((c << 1) | (c >> 31)) + buf[i];
    return c;
}

uint32_t lan_sequence() {
    return g_sequence.load();
}

bool write_cmd(uint8_t cmd, const uint8_t* data, int length) {
    return sendPacket(kMsgCommand, cmd, data, length);
}

bool write_data(const uint8_t* data, uint32_t length) {
    if (length > static_cast<uint32_t>(kMaxSendData)) return false;
    return sendPacket(kMsgData, 0, data, static_cast<int>(length));
}

bool read_cmd(uint8_t* buf, uint32_t length, int timeout, uint32_t& id) {
    return readOne<kCmdReplyPacket>(buf, length, timeout, id);
}

bool read_data(uint8_t* buf, uint32_t length, int timeout, uint32_t& id) {
    if (length == 0) return false;
    return readOne<kDataReplyPacket>(buf, length, timeout, id);
}

bool comm_cmd(uint8_t cmd, const uint8_t* data, uint32_t length, uint8_t* reply,
              uint32_t reply_length, int timeout) {
    if (length > static_cast<uint32_t>(kMaxSendData)) return false;
    std::lock_guard lock(lan_mutex());
    if (!write_cmd(cmd, data, static_cast<int>(length))) return false;
    return awaitReply(g_sequence.load() - 1, reply, reply_length, timeout);
}

bool comm_set_data(const uint8_t* data, uint32_t length, int timeout) {
    std::lock_guard lock(lan_mutex());
    if (!write_data(data, length)) return false;
    return awaitReply(g_sequence.load() - 1, nullptr, 0, timeout);
}

bool comm_get_data(uint8_t cmd, const uint8_t* data, uint32_t length, uint8_t* reply,
                   uint32_t reply_length, int timeout, const std::function<bool()>& before_resend) {
    if (reply_length == 0) return true;
    if (length > static_cast<uint32_t>(kMaxSendData) || reply == nullptr) return false;
    std::lock_guard lock(lan_mutex());
    const uint32_t n = reply_length < uint32_t(kMaxDataReply) ? reply_length : kMaxDataReply;
    for (int attempt = 0; attempt <= kGetDataResends; ++attempt) {
        if (attempt > 0 && before_resend && !before_resend()) continue;
        if (cmd != 0 && !write_cmd(cmd, data, static_cast<int>(length))) continue;
        const uint32_t expected = g_sequence.load() - 1;
        uint8_t pkt[kDataReplyPacket];
        for (int stale = 0; stale <= kMaxStaleReplies; ++stale) {
            const Reply r = receive(pkt, kDataReplyPacket, timeout);
            if (r.result != Rx::Failed && r.id != expected) continue; // an old reply: skip it
            // A reply that is lost, refused or short sends the command again.
            if (r.result == Rx::Ok && r.data_size >= n) {
                copyData(pkt, r, reply, n);
                return true;
            }
            break;
        }
    }
    return false;
}

TComand MakeComand(uint8_t com_id, std::initializer_list<uint8_t> args) {
    TComand c{};
    c[0] = com_id;
    size_t i = 3;
    for (uint8_t b : args) {
        if (i >= c.size()) break;
        c[i++] = b;
    }
    return c;
}

} // namespace zlv
