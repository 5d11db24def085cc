// The network device list's rules and the selector's tags.

#include "app/core/NetDeviceList.h"

#include <gtest/gtest.h>

namespace zlv {
namespace {

// Rebuilt for each case, so every change starts from the same two addresses and names.
TNetDeviceList twoDevices() {
    return {{u"10.0.0.1"_qs, u"A"_qs}, {u"10.0.0.2"_qs, u"B"_qs}};
}

TEST(NetDeviceList, AddRefusesAnAddressAlreadyListedWhateverTheName) {
    TNetDeviceList list = twoDevices();
    // Duplicates are judged by the address alone; the refused call leaves the list unchanged.
    EXPECT_FALSE(AddNetDevice(list, u"10.0.0.2"_qs, u"другое имя"_qs));
    EXPECT_EQ(list, twoDevices());
    EXPECT_TRUE(AddNetDevice(list, u"10.0.0.3"_qs, u"C"_qs));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2], (TNetDevice{u"10.0.0.3"_qs, u"C"_qs}));
}

TEST(NetDeviceList, ChangeSkipsTheDeviceItself) {
    struct Case {
        int index;
        QString ip;
        bool ok;
    };
    // Index 0 keeping its own address succeeds, so the duplicate check skips the entry being
    // changed; indexes 2 and -1 are out of range.
    const Case cases[] = {
        {0, u"10.0.0.1"_qs, true},  // own address, new name
        {0, u"10.0.0.2"_qs, false}, // the other device's address
        {1, u"10.0.0.9"_qs, true},  // a fresh address
        {2, u"10.0.0.9"_qs, false}, // no such device
        {-1, u"10.0.0.9"_qs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        TNetDeviceList list = twoDevices();
        EXPECT_EQ(ChangeNetDevice(list, c.index, c.ip, u"N"_qs), c.ok);
        if (c.ok) {
            // Only indexes 0 and 1 reach this branch.
            EXPECT_EQ(list[static_cast<size_t>(c.index)], (TNetDevice{c.ip, u"N"_qs}));
        } else {
            EXPECT_EQ(list, twoDevices());
        }
    }
}

TEST(NetDeviceList, Remove) {
    TNetDeviceList list = twoDevices();
    // Index 2 is past the end of two entries; removing 0 moves the second entry to the front.
    EXPECT_FALSE(RemoveNetDevice(list, 2));
    EXPECT_TRUE(RemoveNetDevice(list, 0));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ip, u"10.0.0.2"_qs);
}

TEST(NetDeviceList, SelectorTags) {
    struct Case {
        int tag;
        TDeviceType type;
        int index;
    };
    // Tag 0 is dtProg with no list index, tags 1 to 1000 are dtSMP2C42 at index tag − 1 (1000 →
    // 999), tags from 1001 are dtWMP2C42 at index tag − 1001, and a negative tag gives dtNone.
    const Case cases[] = {{0, dtProg, -1},        {1, dtSMP2C42, 0},    {2, dtSMP2C42, 1},
                          {1000, dtSMP2C42, 999}, {1001, dtWMP2C42, 0}, {1002, dtWMP2C42, 1},
                          {-5, dtNone, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const TDeviceChoice ch = ChoiceForTag(c.tag);
        EXPECT_EQ(ch.type, c.type);
        EXPECT_EQ(ch.net_index, c.index);
    }
}

} // namespace
} // namespace zlv
