#pragma once
// The protocol engine of the emulated networked controller: it answers one request datagram of
// the LAN packet protocol at a time, for a removable (СМП) and a built-in (ВМП) module, with
// exclusive take and release. No sockets here; the LAN face moves the datagrams.

#include "emulator/FlashModule.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zlv {

// Who sent a request: IPv4 address and port, both as on the wire.
struct TLanParty {
    uint32_t addr = 0;
    uint16_t port = 0;
    bool operator==(const TLanParty&) const = default;
};

class TLanController {
public:
    using Clock = std::chrono::steady_clock;
    using Bytes = std::vector<uint8_t>;

    // Either module may be null (that slot holds no module).
    TLanController(std::shared_ptr<TFlashModule> smp, std::shared_ptr<TFlashModule> wmp,
                   uint32_t full_version);

    // A hold lapses when its holder has sent nothing for this long (0: never), so a PC that
    // vanished without releasing does not lock the module out for good.
    void SetHoldTimeout(std::chrono::milliseconds t) { hold_timeout_ = t; }

    struct Outcome {
        bool valid = false; // a well-formed request (the others get no reply)
        uint8_t msg_type = 0;
        uint8_t cmd_type = 0; // command code; 0 for a data packet
        uint32_t msg_id = 0;
        Bytes reply; // the reply datagram; empty when there is none
    };
    // Answers one datagram. With refuse, a well-formed request is answered with a refusal
    // (cmd_type 0xFF) and not carried out.
    Outcome Handle(const uint8_t* datagram, size_t size, const TLanParty& from, bool refuse = false,
                   Clock::time_point now = Clock::now());

    // The command code of a well-formed request (0 for a data packet), or nothing.
    static std::optional<uint8_t> RequestCommand(const uint8_t* datagram, size_t size);

    // Who holds a slot (1 = СМП, 2 = ВМП), for tests.
    std::optional<TLanParty> Holder(int subtype) const;

    // A packet with a correct checksum, padded to 64 bytes.
    static Bytes MakePacket(uint8_t msg_type, uint8_t cmd_type, uint32_t id, const uint8_t* data,
                            size_t size);

private:
    struct Slot {
        std::shared_ptr<TFlashModule> module;
        std::optional<TLanParty> holder;
        Clock::time_point last_heard{};
        int buffer_size = 0; // bytes of one data packet; 0 = one page
    };

    Slot* heldBy(const TLanParty& from);
    void expireHolds(Clock::time_point now);

    bool take(const Bytes& data, const TLanParty& from, Clock::time_point now, Bytes& reply);
    bool moduleOp(const Bytes& data, Slot* slot, Bytes& reply);
    bool readData(const Bytes& data, Slot* slot, Bytes& reply);
    bool writeData(const Bytes& data, Slot* slot);

    Slot slots_[2];
    uint32_t full_version_;
    std::chrono::milliseconds hold_timeout_{10000};
};

} // namespace zlv
