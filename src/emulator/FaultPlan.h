#pragma once
// Fault injection shared by every face of the emulator: which requests a device refuses or
// leaves unanswered, and what happens to each reply on its way out (lost, delayed, preceded by
// a stale copy of the previous one, corrupted). Each face applies the same plan to its own
// channel; all choices come from one seeded generator, so a run can be repeated exactly.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace zlv {

struct TFaultConfig {
    // Chances in percent, each decided afresh for every reply the faults apply to.
    int lose = 0;
    int delay = 0;
    int stale = 0;
    int corrupt = 0;
    int refuse = 0;
    // Every lose_every-th reply the faults apply to is lost (0: off).
    int lose_every = 0;
    std::chrono::milliseconds delay_time{300};
    // The device answers nothing more (the controller goes silent, the programmer is unplugged)
    // once it has served this many requests (-1: never).
    int64_t silent_after = -1;
    // Request codes the faults apply to; empty: every request.
    std::set<int> commands;
};

class TFaultPlan {
public:
    using Bytes = std::vector<uint8_t>;
    struct Send {
        std::chrono::milliseconds delay{0};
        Bytes bytes;
    };

    TFaultPlan(const TFaultConfig& config, uint64_t seed);

    // Counts a well-formed request; true when the device has gone silent.
    bool Silent();
    // Whether this request is refused (answered as refused, not carried out).
    bool Refuse(int code);
    // What goes out for a reply to a request with this code. A corruption changes one byte in
    // corrupt_from … corrupt_to − 1 (the part of the reply its integrity check covers).
    std::vector<Send> Shape(int code, const Bytes& reply, size_t corrupt_from, size_t corrupt_to);

private:
    bool applies(int code) const;
    bool chance(int percent);

    TFaultConfig config_;
    std::mt19937_64 rng_;
    int64_t served_ = 0;
    int64_t shaped_ = 0;
    Bytes previous_;
};

} // namespace zlv
