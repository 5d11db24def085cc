/*
 * Implements the choices of TFaultPlan; every random choice draws from rng_, in the order the
 * calls are made.
 */
#include "emulator/FaultPlan.h"

namespace zlv {

TFaultPlan::TFaultPlan(const TFaultConfig& config, uint64_t seed) : config_(config), rng_(seed) {}

bool TFaultPlan::applies(int code) const {
    return config_.commands.empty() || config_.commands.count(code) > 0;
}

// Draws a number in 0 … 99, so 30 percent is true for 30 of the 100 values; a zero chance draws
// nothing and leaves the sequence unchanged.
bool TFaultPlan::chance(int percent) {
    if (percent <= 0) return false;
    return std::uniform_int_distribution<int>(0, 99)(rng_) < percent;
}

bool TFaultPlan::Silent() {
    // Example: silent_after 3 lets three requests through, and the fourth and every later one are
    // silent; counting stops once the device is silent.
    if (config_.silent_after >= 0 && served_ >= config_.silent_after) return true;
    ++served_;
    return false;
}

bool TFaultPlan::Refuse(int code) {
    return applies(code) && chance(config_.refuse);
}

std::vector<TFaultPlan::Send> TFaultPlan::Shape(int code, const Bytes& reply, size_t corrupt_from,
                                                size_t corrupt_to) {
    std::vector<Send> out;
    if (reply.empty()) return out;
    if (!applies(code)) {
        out.push_back({std::chrono::milliseconds(0), reply});
        previous_ = reply;
        return out;
    }
    ++shaped_;
    // lose_every 3 loses the 3rd, 6th, … shaped reply, and a lost reply does not become previous_.
    if (config_.lose_every > 0 && shaped_ % config_.lose_every == 0) return out;
    if (chance(config_.lose)) return out;
    // A stale reply: an earlier answer arrives again, ahead of the current one.
    if (!previous_.empty() && chance(config_.stale))
        out.push_back({std::chrono::milliseconds(0), previous_});
    Bytes bytes = reply;
    if (corrupt_to > reply.size()) corrupt_to = reply.size();
    if (corrupt_from < corrupt_to && chance(config_.corrupt)) {
        // One byte changes, so the reply's integrity check no longer holds.
        const size_t at = std::uniform_int_distribution<size_t>(corrupt_from, corrupt_to - 1)(rng_);
        // XOR with a value in 1 … 255 always changes the byte.
        bytes[at] ^= static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 255)(rng_));
    }
    const auto delay = chance(config_.delay) ? config_.delay_time : std::chrono::milliseconds(0);
    out.push_back({delay, bytes});
    // previous_ keeps the reply as it was before any corruption.
    previous_ = reply;
    return out;
}

} // namespace zlv
