#pragma once
// The wall-clock limits of the tests' waits for something to happen ("up to N ms"), stretched in
// builds that run several times slower (the sanitizers): the build defines ZLV_TEST_TIME_FACTOR
// there. Only limits are stretched, never a wait that lets something happen: a test that waits
// for an event still ends as soon as it comes, and a fault still shows as a failure, not a hang.

#include <chrono>

#ifndef ZLV_TEST_TIME_FACTOR
#define ZLV_TEST_TIME_FACTOR 1
#endif

namespace zlv::test {

inline constexpr int kTimeFactor = ZLV_TEST_TIME_FACTOR;
static_assert(kTimeFactor >= 1, "ZLV_TEST_TIME_FACTOR stretches limits: 1 or more");

constexpr int scaledMs(int ms) {
    return ms * kTimeFactor;
}

template <typename Rep, typename Period>
constexpr auto scaled(std::chrono::duration<Rep, Period> limit) {
    return limit * kTimeFactor;
}

} // namespace zlv::test
