#pragma once
// Fault injection of the emulated networked controller: which requests it refuses or ignores,
// and what happens to each reply on its way out (lost, delayed, preceded by a stale reply,
// corrupted).

#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace zlv {

struct TLanFaultConfig {
    // Chances in percent, each decided afresh for every reply the faults apply to.
    int lose = 0;
    int delay = 0;
    int stale = 0;
    int corrupt = 0;
    int refuse = 0;
    // Every lose_every-th reply the faults apply to is lost (0: off).
    int lose_every = 0;
    std::chrono::milliseconds delay_time{300};
    // The controller answers nothing once it has served this many requests (-1: never).
    int64_t silent_after = -1;
    // Command codes the faults apply to (0 = data packets); empty: every request.
    std::set<int> commands;
};

class TLanFaults {
public:
    using Bytes = std::vector<uint8_t>;
    struct Send {
        std::chrono::milliseconds delay{0};
        Bytes bytes;
    };

    TLanFaults(const TLanFaultConfig& config, uint64_t seed);

    // Counts a well-formed request; true when the controller has gone silent.
    bool Silent();
    // Whether this request is refused (answered 0xFF, not carried out).
    bool Refuse(uint8_t cmd);
    // What goes out for a reply to a request with command code cmd.
    std::vector<Send> Shape(uint8_t cmd, const Bytes& reply);

private:
    bool applies(uint8_t cmd) const;
    bool chance(int percent);

    TLanFaultConfig config_;
    std::mt19937_64 rng_;
    int64_t served_ = 0;
    int64_t shaped_ = 0;
    Bytes previous_;
};

} // namespace zlv
