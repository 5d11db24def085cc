/*
 * Decides, with a seeded random generator and the configured percentages, which requests the
 * emulated networked controller ignores or refuses and how each reply goes out. Silent runs once
 * per well-formed request, Refuse before it is carried out, and Shape on its reply. Shape
 * remembers the last reply it saw so that a later one can be preceded by it.
 */
#include "emulator/LanFaults.h"

namespace zlv {

TLanFaults::TLanFaults(const TLanFaultConfig& config, uint64_t seed)
    : config_(config), rng_(seed) {}

bool TLanFaults::applies(uint8_t cmd) const {
    return config_.commands.empty() || config_.commands.count(cmd) > 0;
}

// Draws 0..99, so 30 is true for 30 of the 100 values and 100 or more is always true; 0 or less
// returns before the generator is used.
bool TLanFaults::chance(int percent) {
    if (percent <= 0) return false;
    return std::uniform_int_distribution<int>(0, 99)(rng_) < percent;
}

bool TLanFaults::Silent() {
    // Counting stops once served_ reaches silent_after: with silent_after 2, two requests are
    // served and every later one gets nothing.
    if (config_.silent_after >= 0 && served_ >= config_.silent_after) return true;
    ++served_;
    return false;
}

bool TLanFaults::Refuse(uint8_t cmd) {
    return applies(cmd) && chance(config_.refuse);
}

std::vector<TLanFaults::Send> TLanFaults::Shape(uint8_t cmd, const Bytes& reply) {
    std::vector<Send> out;
    if (reply.empty()) return out;
    if (!applies(cmd)) {
        out.push_back({std::chrono::milliseconds(0), reply});
        previous_ = reply;
        return out;
    }
    ++shaped_;
    // shaped_ counts only replies the faults apply to, so with lose_every 3 the third, sixth and
    // so on of those are dropped.
    if (config_.lose_every > 0 && shaped_ % config_.lose_every == 0) return out;
    if (chance(config_.lose)) return out;
    // A stale reply: an earlier answer arrives again, ahead of the current one.
    if (!previous_.empty() && chance(config_.stale))
        out.push_back({std::chrono::milliseconds(0), previous_});
    Bytes bytes = reply;
    if (chance(config_.corrupt)) {
        // One byte of the packet changes, so its checksum no longer matches.
        const size_t size = size_t(bytes[2]) | size_t(bytes[3]) << 8;
        const size_t limit = size <= bytes.size() ? size : bytes.size();
        const size_t at = std::uniform_int_distribution<size_t>(0, limit - 1)(rng_);
        bytes[at] ^= static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 255)(rng_));
    }
    const auto delay = chance(config_.delay) ? config_.delay_time : std::chrono::milliseconds(0);
    out.push_back({delay, bytes});
    previous_ = reply;
    return out;
}

} // namespace zlv
