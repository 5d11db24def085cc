#pragma once
// Requests to a networked controller that survive lost, late and repeated replies. Each request
// is sent again by its rule (which request has which rule, and why, is tabled in
// LANDeviceUnit.cpp), after a wait that follows the measured round trip of this controller, a
// bounded number of times.

#include "links/lan/LanPacket.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

namespace zlv {

enum class TResendRule : uint8_t {
    // Changes nothing, or sets an absolute state: sent again as it is, and an answer to any of
    // its attempts will do (the controller serves requests in the order they come, and every
    // attempt asks for the same thing). A refusal is final.
    AsIs,
    // Moves a position on (a read or a page write): sent again only after the position has been
    // put back, and only the answer to the latest attempt counts (an earlier one answered a
    // request whose effect was undone). A refusal or a short reply is tried again.
    Positioned,
};

// The round trip of one controller as TCP keeps it: a smoothed time and its variation, from
// which a reply's wait follows, and a back-off that doubles the wait with each lost reply and
// ends with the next answer. Every packet carries its own sequence number, so even a late
// answer to an earlier attempt, or to an earlier request, is an exact sample.
class TLanPacing {
public:
    using Micros = std::chrono::microseconds;
    using Clock = std::chrono::steady_clock;
    // Before the first answer, a reply is waited for this long (within floor … ceiling).
    static constexpr Micros kInitialWait{100'000};

    // The wait for the next attempt: about four variations above the smoothed round trip, at
    // least floor, doubled per back-off step, at most ceiling.
    Micros Wait(Micros floor, Micros ceiling) const;
    void Sample(Micros rtt);
    void Lost();
    // Notes when a packet went out; an answer to it (however late) is then a sample.
    void Sent(uint32_t id, Clock::time_point at);
    void Answered(uint32_t id, Clock::time_point at);

    bool HasSample() const { return have_sample_; }
    Micros Smoothed() const { return srtt_; }
    int Backoff() const { return backoff_; }

private:
    bool have_sample_ = false;
    Micros srtt_{0};
    Micros rttvar_{0};
    int backoff_ = 0;
    struct Out {
        uint32_t id = 0;
        Clock::time_point at{};
        bool open = false;
    };
    // The latest packets sent, by sequence number modulo their count.
    std::array<Out, 128> out_{};
};

struct TLanRequest {
    TResendRule rule = TResendRule::AsIs;
    uint8_t msg_type = kMsgCommand; // kMsgData: a data packet (cmd is then unused)
    uint8_t cmd = 0;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint8_t* reply = nullptr;
    uint32_t reply_length = 0;
    // Answered by a data packet that must carry all min(reply_length, 1052) bytes.
    bool data_reply = false;
    // The protocol's time-out of this request: the longest one attempt waits.
    int timeout_ms = 250;
    // The shortest wait: a reply can take this long however fast the round trip (a module still
    // busy with an erase or a page write finishes that first).
    int floor_ms = 5;
    // Positioned: puts the controller back where the request's first attempt found it; false when
    // that cannot be done (then the request fails, rather than risk wrong bytes).
    std::function<bool()> restore;
};

// Attempts of one request at the most, and how long all of them may take together, in
// multiples of its time-out (so a slow controller answering within the time-out is never taken
// for a silent one); a controller that has never answered gets one time-out in all.
constexpr int kMaxAttempts = 6;
constexpr int kPatienceTimeouts = 4;

// One request and its answer; only a matching answer reaches request.reply. False when no
// attempt was answered (or a refusal ended it).
bool Exchange(TLanPacing& pacing, const TLanRequest& request);

} // namespace zlv
