#include "links/lan/LanExchange.h"

#include "links/lan/LanUnit.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zlv {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// The back-off stops doubling here; the ceiling caps the wait long before.
constexpr int kMaxBackoff = 8;

int msUntil(Clock::time_point t) {
    const auto left = duration_cast<microseconds>(t - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

} // namespace

TLanPacing::Micros TLanPacing::Wait(Micros floor, Micros ceiling) const {
    Micros base = kInitialWait;
    if (have_sample_) base = srtt_ + std::max(4 * rttvar_, Micros(1000));
    base = std::max(base, floor);
    for (int i = 0; i < backoff_ && base < ceiling; ++i)
        base *= 2;
    return std::min(base, ceiling);
}

void TLanPacing::Sample(Micros rtt) {
    if (rtt.count() < 0) rtt = Micros(0);
    if (!have_sample_) {
        srtt_ = rtt;
        rttvar_ = rtt / 2;
        have_sample_ = true;
    } else {
        const Micros diff = srtt_ > rtt ? srtt_ - rtt : rtt - srtt_;
        rttvar_ = (3 * rttvar_ + diff) / 4;
        srtt_ = (7 * srtt_ + rtt) / 8;
    }
    backoff_ = 0;
}

void TLanPacing::Lost() {
    backoff_ = std::min(backoff_ + 1, kMaxBackoff);
}

void TLanPacing::Sent(uint32_t id, Clock::time_point at) {
    out_[id % out_.size()] = {id, at, true};
}

void TLanPacing::Answered(uint32_t id, Clock::time_point at) {
    Out& o = out_[id % out_.size()];
    // Only the first answer to a packet measures it; a repeated one says nothing of the path.
    if (!o.open || o.id != id) return;
    o.open = false;
    Sample(duration_cast<Micros>(at - o.at));
}

bool Exchange(TLanPacing& pacing, const TLanRequest& q) {
    if (q.length > uint32_t(kMaxSendData) || (q.data_reply && q.reply_length == 0)) return false;
    std::lock_guard lock(lan_mutex());
    const uint32_t need =
        q.data_reply ? std::min<uint32_t>(q.reply_length, uint32_t(kMaxDataReply)) : 0;
    const int cap = q.data_reply ? kDataReplyPacket : kCmdReplyPacket;
    const auto ceiling = milliseconds(q.timeout_ms);
    // A controller never heard from gets the time-out once, as without resends, so a search over
    // silent addresses takes no longer; one that has answered gets the full patience.
    const auto patience = Clock::now() + (pacing.HasSample() ? kPatienceTimeouts : 1) * ceiling;
    std::vector<uint32_t> sent; // the ids of this request's attempts, the latest last
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        if (attempt > 0) {
            if (Clock::now() >= patience) break;
            if (q.rule == TResendRule::Positioned && (!q.restore || !q.restore())) return false;
        }
        const bool ok = q.msg_type == kMsgData ? write_data(q.data, q.length)
                                               : write_cmd(q.cmd, q.data, int(q.length));
        if (!ok) continue;
        const auto at = Clock::now();
        sent.push_back(lan_sequence() - 1);
        pacing.Sent(sent.back(), at);
        const auto until = std::min(at + pacing.Wait(milliseconds(q.floor_ms), ceiling), patience);
        bool again = false;
        for (int stale = 0; stale <= kMaxStaleReplies && !again; ++stale) {
            TRxPacket p;
            if (!receive_packet(p, cap, msUntil(until))) {
                // Nothing came in time, or a damaged reply: wait on while time is left.
                if (Clock::now() >= until) break;
                continue;
            }
            pacing.Answered(p.id, Clock::now());
            const auto it = std::find(sent.begin(), sent.end(), p.id);
            if (it == sent.end()) continue; // an answer to some earlier request
            if (q.rule == TResendRule::Positioned) {
                if (std::next(it) != sent.end()) continue; // its effect has been undone since
                if (p.refused || p.data_size < need) {
                    again = true; // the controller did not move on; ask again from the start
                    continue;
                }
            } else if (p.refused) {
                return false;
            }
            const uint32_t copy = std::min(p.data_size, q.reply_length);
            if (copy > 0 && q.reply) std::memcpy(q.reply, p.data(), copy);
            return true;
        }
        if (!again) pacing.Lost();
    }
    return false;
}

} // namespace zlv
