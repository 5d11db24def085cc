/*
 * Parses and answers request datagrams for a controller with two module slots: slot 0 for СМП and
 * slot 1 for ВМП. Handle validates the checksum through RequestCommand, drops holds that have
 * lapsed, finds the slot the sender holds, and dispatches to take, moduleOp, readData or
 * writeData. Each result becomes a reply from MakePacket, or a refusal carrying the same message
 * id. Module commands need the sender to hold a slot, and before touching the flash they wait
 * until the module is ready. This blocks the calling thread for up to 5 s.
 */
#include "emulator/LanController.h"

#include "links/lan/LanPacket.h"
#include "links/lan/LanUnit.h"
#include "platform/ByteOrder.h"

#include <thread>

namespace zlv {

namespace {

// The longest a request waits for its module to finish an erase or write.
constexpr auto kReadyWait = std::chrono::seconds(5);

// A controller serves one request at a time: a flash command waits until the module is ready.
bool waitReady(TFlashModule& m) {
    // Polls every 50 µs. A module still busy after 5 s makes the request fail, and it is answered
    // with a refusal.
    const auto until = std::chrono::steady_clock::now() + kReadyWait;
    while (!m.Ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

} // namespace

TLanController::TLanController(std::shared_ptr<TFlashModule> smp, std::shared_ptr<TFlashModule> wmp,
                               uint32_t full_version)
    : full_version_(full_version) {
    slots_[0].module = std::move(smp);
    slots_[1].module = std::move(wmp);
}

TLanController::Bytes TLanController::MakePacket(uint8_t msg_type, uint8_t cmd_type, uint32_t id,
                                                 const uint8_t* data, size_t size) {
    // Layout: byte 0 is the message type, byte 1 the command, bytes 2..3 the little-endian length
    // of header plus data, bytes 4..7 the id, and bytes 8..11 the CRC.
    Bytes b(kMsgHeaderSize + size);
    b[0] = msg_type;
    b[1] = cmd_type;
    b[2] = static_cast<uint8_t>(b.size());
    b[3] = static_cast<uint8_t>(b.size() >> 8);
    setLE32(&b[4], id);
    if (size > 0) std::copy(data, data + size, b.begin() + kMsgHeaderSize);
    // The CRC is taken while its own field is still zero and before padding, which is what
    // RequestCommand reproduces. The length field also excludes the padding.
    setLE32(&b[8], calc_crc(b.data(), static_cast<int>(b.size())));
    if (b.size() < size_t(kLanMinDatagram)) b.resize(kLanMinDatagram, 0);
    return b;
}

std::optional<TLanParty> TLanController::Holder(int subtype) const {
    if (subtype < 1 || subtype > 2) return std::nullopt;
    return slots_[subtype - 1].holder;
}

TLanController::Slot* TLanController::heldBy(const TLanParty& from) {
    for (Slot& s : slots_)
        if (s.holder && *s.holder == from) return &s;
    return nullptr;
}

void TLanController::expireHolds(Clock::time_point now) {
    if (hold_timeout_.count() <= 0) return;
    for (Slot& s : slots_)
        if (s.holder && now - s.last_heard > hold_timeout_) s.holder.reset();
}

std::optional<uint8_t> TLanController::RequestCommand(const uint8_t* d, size_t size) {
    if (size < size_t(kMsgHeaderSize)) return std::nullopt;
    const size_t msg_size = getLE16(d + 2);
    // The declared length must lie between the header size and the datagram size. Bytes beyond it,
    // such as padding, are ignored.
    if (msg_size < size_t(kMsgHeaderSize) || msg_size > size) return std::nullopt;
    Bytes pkt(d, d + msg_size);
    const uint32_t crc = getLE32(&pkt[8]);
    // The CRC field is zeroed to match how MakePacket computed it.
    setLE32(&pkt[8], 0);
    if (calc_crc(pkt.data(), static_cast<int>(pkt.size())) != crc) return std::nullopt;
    return pkt[0] == kMsgData ? uint8_t(0) : pkt[1];
}

TLanController::Outcome TLanController::Handle(const uint8_t* d, size_t size, const TLanParty& from,
                                               bool refuse, Clock::time_point now) {
    Outcome out;
    if (!RequestCommand(d, size)) return out;
    const Bytes pkt(d, d + getLE16(d + 2));

    out.valid = true;
    out.msg_type = pkt[0];
    out.cmd_type = pkt[0] == kMsgData ? 0 : pkt[1];
    out.msg_id = getLE32(&pkt[4]);
    const Bytes data(pkt.begin() + kMsgHeaderSize, pkt.end());

    // Lapsed holds are dropped first, so a sender whose hold has just lapsed finds no slot and its
    // request is refused.
    expireHolds(now);
    Slot* slot = heldBy(from);
    // Only a current holder's traffic keeps its hold alive.
    if (slot) slot->last_heard = now;

    Bytes reply_data;
    bool ok = false;
    uint8_t reply_type = kMsgCommand;
    uint8_t reply_cmd = out.cmd_type;
    if (!refuse) {
        if (out.msg_type == kMsgData) {
            ok = writeData(data, slot);
            reply_cmd = 0;
        } else if (out.msg_type == kMsgCommand) {
            switch (out.cmd_type) {
            case kCmdVersion:
                ok = data.empty();
                reply_data.resize(4);
                setLE32(reply_data.data(), full_version_);
                break;
            case kCmdTake:
                ok = take(data, from, now, reply_data);
                break;
            case kCmdModule:
                ok = moduleOp(data, slot, reply_data);
                break;
            case kCmdReadData:
                ok = readData(data, slot, reply_data);
                // A successful read is answered as a data message carrying the bytes.
                reply_type = kMsgData;
                break;
            default:
                break;
            }
        }
    }
    if (!ok) {
        // A refusal carries no data but echoes the id, so the sender can match it.
        out.reply = MakePacket(kMsgCommand, kCmdRefused, out.msg_id, nullptr, 0);
        return out;
    }
    out.reply = MakePacket(reply_type, reply_cmd, out.msg_id, reply_data.data(), reply_data.size());
    return out;
}

bool TLanController::take(const Bytes& data, const TLanParty& from, Clock::time_point now,
                          Bytes& reply) {
    // Bytes 0..3 give the subtype as little-endian. 0 releases, and 1 or 2 takes that slot.
    if (data.size() != 8) return false;
    const uint32_t subtype = getLE32(&data[0]);
    reply.assign(8, 0);
    if (subtype == 0) {
        for (Slot& s : slots_)
            if (s.holder && *s.holder == from) s.holder.reset();
        // Releasing always succeeds, even when the sender held nothing.
        setLE32(&reply[0], 1);
        return true;
    }
    if (subtype > 2) return false;
    Slot& s = slots_[subtype - 1];
    setLE32(&reply[4], subtype);
    // A busy slot is still a successful reply, with bytes 0..3 left at 0 to mean that the take was
    // not granted.
    if (s.holder && !(*s.holder == from)) return true; // someone else has it: not granted
    for (Slot& other : slots_)
        if (&other != &s && other.holder && *other.holder == from) other.holder.reset();
    s.holder = from;
    s.last_heard = now;
    setLE32(&reply[0], 1);
    return true;
}

bool TLanController::moduleOp(const Bytes& data, Slot* slot, Bytes& reply) {
    if (data.size() != size_t(kComandSize)) return false;
    // Byte 0 is the operation. Operands begin at byte 3 and are big-endian.
    const uint8_t com_id = data[0];
    // Stopping is harmless without a module: it is how a PC probes the controller.
    if (com_id == opStopReadWrite) {
        if (slot && slot->module) slot->module->StopReadWrite();
        return true;
    }
    if (!slot) return false;
    TFlashModule* m = slot->module.get();
    if (com_id == opReadConfig) {
        const bool present = m && m->Present();
        // Three reply bytes: a present flag, 0, and the status byte, which includes the live ready
        // bit.
        reply = {uint8_t(present ? 1 : 0), 0, uint8_t(present ? m->StatusByte() : 0)};
        return true;
    }
    if (!m || !m->Present()) return false;
    switch (com_id) {
    case opSetBufferSize: {
        const int size = getBE16(&data[3]);
        if (size < 1 || size > kMaxSendData) return false;
        slot->buffer_size = size;
        return true;
    }
    case opSetWriteAddr:
        return waitReady(*m) && m->SetWriteAddress(getBE32(&data[3]));
    case opSetReadAddr: {
        // A 24-bit page-and-offset flash address taken from bytes 3..5.
        const uint32_t flash = uint32_t(data[3]) << 16 | uint32_t(data[4]) << 8 | data[5];
        return waitReady(*m) && m->SetReadAddress(flash);
    }
    case opEraseBlocks: {
        const int first = getBE16(&data[3]);
        const int count = getBE16(&data[5]);
        // A count of 0 is refused here, although the module itself would accept it.
        return count > 0 && waitReady(*m) && m->EraseBlocks(first, count);
    }
    default:
        return false;
    }
}

bool TLanController::readData(const Bytes& data, Slot* slot, Bytes& reply) {
    if (data.size() != 4 || !slot || !slot->module || !slot->module->Present()) return false;
    const uint32_t want = getLE32(&data[0]);
    // Reading needs a read address set earlier, and otherwise Read fails. Each reply advances the
    // position by n, so larger requests are served in several round trips.
    if (want == 0) return false;
    // One data reply carries at most 1052 bytes; the read position moves by what was sent.
    const uint32_t n = want < uint32_t(kMaxDataReply) ? want : kMaxDataReply;
    reply.assign(n, 0);
    return waitReady(*slot->module) && slot->module->Read(reply.data(), n);
}

bool TLanController::writeData(const Bytes& data, Slot* slot) {
    if (!slot || !slot->module || !slot->module->Present()) return false;
    TFlashModule& m = *slot->module;
    const size_t limit = slot->buffer_size > 0 ? size_t(slot->buffer_size) : size_t(m.PageSize());
    // A data packet must be exactly one page and also within the set buffer size. A buffer size
    // below the page size therefore makes every write fail. For example, with 264-byte pages and
    // buffer size 0, only a 264-byte packet is accepted.
    if (data.empty() || data.size() > limit || data.size() != size_t(m.PageSize())) return false;
    return waitReady(m) && m.WritePage(data.data(), static_cast<int64_t>(data.size()));
}

} // namespace zlv
