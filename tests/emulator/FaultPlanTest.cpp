// The fault plan both emulator faces apply: seeded, so a run repeats exactly; each fault does
// what it says to the replies it applies to and nothing to the others.

#include "emulator/FaultPlan.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zlv;

namespace {

using Bytes = TFaultPlan::Bytes;

// Twelve different bytes, so any changed, dropped or duplicated byte shows in a comparison; every
// Shape call below passes 4 and the reply's size, and the corruption case checks that changes fall
// only at indices 4 to 11.
const Bytes kReply = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// What goes out for n replies to requests with this code.
std::vector<std::vector<TFaultPlan::Send>> shapeMany(TFaultPlan& plan, int code, int n) {
    // Each inner vector is one Shape result: empty when the reply is lost, and more than one send
    // when an earlier reply goes out ahead of it.
    std::vector<std::vector<TFaultPlan::Send>> out;
    for (int i = 0; i < n; ++i)
        out.push_back(plan.Shape(code, kReply, 4, kReply.size()));
    return out;
}

} // namespace

TEST(FaultPlan, SameSeedSameFaults) {
    TFaultConfig c;
    c.lose = 30;
    c.corrupt = 30;
    c.delay = 30;
    // Plans a and b share seed 42 and must give the same sends, count, bytes and delay, for all
    // 200 replies; plan other, with seed 43, must differ somewhere.
    TFaultPlan a(c, 42), b(c, 42), other(c, 43);
    const auto ra = shapeMany(a, 61, 200), rb = shapeMany(b, 61, 200),
               ro = shapeMany(other, 61, 200);
    ASSERT_EQ(ra.size(), rb.size());
    bool differs = false;
    for (size_t i = 0; i < ra.size(); ++i) {
        ASSERT_EQ(ra[i].size(), rb[i].size()) << i;
        for (size_t k = 0; k < ra[i].size(); ++k) {
            EXPECT_EQ(ra[i][k].bytes, rb[i][k].bytes) << i;
            EXPECT_EQ(ra[i][k].delay, rb[i][k].delay) << i;
        }
        // Only the send count and the first send's bytes are compared with the other seed, so a
        // difference in delays alone would not set differs.
        differs = differs || ra[i].size() != ro[i].size() ||
                  (!ra[i].empty() && ra[i][0].bytes != ro[i][0].bytes);
    }
    EXPECT_TRUE(differs) << "another seed, other faults";
}

TEST(FaultPlan, EachFaultOnItsOwn) {
    struct Case {
        const char* name;
        TFaultConfig config;
        // For each of 10 replies: how many sends, and whether the last one is the reply intact.
        std::function<void(int, const std::vector<TFaultPlan::Send>&)> check;
    };
    // Each case starts from a default config and runs one setter, so only one fault is switched on
    // at a time.
    auto cfg = [](auto set) {
        TFaultConfig c;
        set(c);
        return c;
    };
    const Case cases[] = {
        {"every third lost", cfg([](TFaultConfig& c) { c.lose_every = 3; }),
         [](int i, const auto& s) { EXPECT_EQ(s.size(), (i + 1) % 3 == 0 ? 0u : 1u) << i; }},
        {"all lost", cfg([](TFaultConfig& c) { c.lose = 100; }),
         [](int i, const auto& s) { EXPECT_TRUE(s.empty()) << i; }},
        {"all late", cfg([](TFaultConfig& c) {
             c.delay = 100;
             c.delay_time = std::chrono::milliseconds(70);
         }),
         [](int i, const auto& s) {
             ASSERT_EQ(s.size(), 1u) << i;
             EXPECT_EQ(s[0].delay, std::chrono::milliseconds(70));
             EXPECT_EQ(s[0].bytes, kReply);
         }},
        {"all corrupted inside the checked part", cfg([](TFaultConfig& c) { c.corrupt = 100; }),
         [](int i, const auto& s) {
             ASSERT_EQ(s.size(), 1u) << i;
             int changed = 0;
             for (size_t k = 0; k < kReply.size(); ++k)
                 if (s[0].bytes[k] != kReply[k]) {
                     ++changed;
                     EXPECT_GE(k, 4u) << "outside the checked part";
                 }
             EXPECT_EQ(changed, 1) << i;
         }},
        {"each preceded by the previous", cfg([](TFaultConfig& c) { c.stale = 100; }),
         [](int i, const auto& s) {
             // The first reply has no earlier reply to resend, so it gives a single send; from the
             // second on, two sends, with the current reply last.
             ASSERT_EQ(s.size(), i == 0 ? 1u : 2u) << i;
             EXPECT_EQ(s.back().bytes, kReply);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFaultPlan plan(c.config, 7);
        for (int i = 0; i < 10; ++i)
            c.check(i, plan.Shape(61, kReply, 4, kReply.size()));
    }
}

// Although lose and refuse are both 100, commands = {61} limits them to code 61: a reply to code 2
// passes as one send, and Refuse(60) is false.
TEST(FaultPlan, OnlyTheNamedRequestsSilenceAfterN) {
    TFaultConfig c;
    c.lose = 100;
    c.refuse = 100;
    c.commands = {61};
    c.silent_after = 3;
    TFaultPlan plan(c, 1);
    EXPECT_EQ(plan.Shape(2, kReply, 0, kReply.size()).size(), 1u) << "not named: untouched";
    EXPECT_FALSE(plan.Refuse(60));
    EXPECT_TRUE(plan.Shape(61, kReply, 0, kReply.size()).empty());
    EXPECT_TRUE(plan.Refuse(61));
    // With silent_after = 3, the first three Silent calls return false and every later call
    // returns true.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(plan.Silent()) << i;
    EXPECT_TRUE(plan.Silent());
    EXPECT_TRUE(plan.Silent()) << "and stays silent";
}
