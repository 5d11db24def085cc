#pragma once
// The packet layer of the LAN link (part of the LANDeviceUnit module, kept in its own file): the
// 12-byte header with sequence number and checksum, command and data packets, and the matching
// of replies to requests.

#include <array>
#include <cstdint>
#include <functional>

namespace zlv {

// Header layout (little-endian): msg_type u8, cmd_type u8, msg_size u16, msg_id u32, msg_crc u32.
constexpr int kMsgHeaderSize = 12;
constexpr uint8_t kMsgCommand = 1;
constexpr uint8_t kMsgData = 2;
constexpr uint8_t kCmdRefused = 0xFF;
// Largest data part of an outgoing packet: one page of the largest module.
constexpr int kMaxSendData = 1056;
constexpr int kMaxOutPacket = kMsgHeaderSize + kMaxSendData;
// Packet buffers of the two kinds of reply, and the data they can carry.
constexpr int kCmdReplyPacket = 1036;
constexpr int kDataReplyPacket = 1064;
constexpr int kMaxDataReply = kDataReplyPacket - kMsgHeaderSize; // 1052

// Command codes and the module operations of command 60.
constexpr uint8_t kCmdVersion = 2;
constexpr uint8_t kCmdModule = 60;
constexpr uint8_t kCmdReadData = 61;
constexpr uint8_t kCmdTake = 63;
enum TModuleOp : uint8_t {
    opReadConfig = 1,
    opSetBufferSize = 2,
    opSetWriteAddr = 4,
    opSetReadAddr = 5,
    opEraseBlocks = 7,
    opStopReadWrite = 9
};
constexpr int kComandSize = 16;
using TComand = std::array<uint8_t, kComandSize>;

// How often comm_get_data sends its command again after a failed read before it gives up.
constexpr int kGetDataResends = 4;
// How many replies with a foreign id one exchange skips before it gives up, so that a device
// that floods old replies cannot hold the caller for ever.
constexpr int kMaxStaleReplies = 64;

// c = rotl(c, 1) + byte, over length bytes, from 0.
uint32_t calc_crc(const uint8_t* buf, int length);

// The sequence number the next accepted packet will carry.
uint32_t lan_sequence();

bool write_cmd(uint8_t cmd, const uint8_t* data, int length);

// One reply as it arrived, checked (lengths against the bytes received, checksum), before any
// of its data goes anywhere.
struct TRxPacket {
    uint8_t bytes[kDataReplyPacket];
    uint32_t id = 0;
    bool refused = false;   // cmd_type 0xFF
    uint32_t data_size = 0; // data bytes behind the header
    const uint8_t* data() const { return bytes + kMsgHeaderSize; }
};
// Waits up to timeout ms for one valid reply into a packet buffer of cap bytes (kCmdReplyPacket
// or kDataReplyPacket); false when none came (or it was damaged).
bool receive_packet(TRxPacket& packet, int cap, int timeout);
bool read_cmd(uint8_t* buf, uint32_t length, int timeout, uint32_t& id);
bool write_data(const uint8_t* data, uint32_t length);
bool read_data(uint8_t* buf, uint32_t length, int timeout, uint32_t& id);

bool comm_cmd(uint8_t cmd, const uint8_t* data, uint32_t length, uint8_t* reply,
              uint32_t reply_length, int timeout);
bool comm_set_data(const uint8_t* data, uint32_t length, int timeout);
// One command exchange answered by a data packet. A reply must carry all
// min(reply_length, 1052) bytes asked for. After a failed read, before_resend (when given) runs
// before the command goes out again; it must put the device back where the lost reply started.
bool comm_get_data(uint8_t cmd, const uint8_t* data, uint32_t length, uint8_t* reply,
                   uint32_t reply_length, int timeout,
                   const std::function<bool()>& before_resend = {});

// A module operation block: com_id and, from byte 3 on, the given argument bytes; every other
// byte is 0.
TComand MakeComand(uint8_t com_id, std::initializer_list<uint8_t> args = {});

} // namespace zlv
