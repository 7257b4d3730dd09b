// SPDX-License-Identifier: GPL-3.0-or-later
#include "History.h"

#include <gtest/gtest.h>

#include <set>

using ventaro::History;
using ventaro::HistorySample;

namespace {

// Samples are 5 seconds apart from 1,000,000 ms. fanRpm[0] holds n, so each sample can be
// recognised after wrapping.
HistorySample pass(int n)
{
    HistorySample s;
    s.msecsSinceEpoch = 1'000'000 + n * 5000;
    s.cpuCelsius = static_cast<float>(n);
    s.fanCount = 1;
    s.fanRpm[0] = n;
    return s;
}

} // namespace

// 720 samples of 5 seconds make an hour. Every sample must still sit at one of the 720 addresses
// taken before the 1000 extra appends, so the ring reuses its slots. appendCount counts all 1720
// appends, and the oldest kept is 1720 - 720 = 1000.
TEST(History, AnHourAndMoreKeepsTheSameStorageAndDropsTheOldest)
{
    History history;
    ASSERT_EQ(history.capacity(), 720u);
    for (int n = 0; n < 720; ++n)
        history.append(pass(n));
    std::set<const HistorySample*> slots;
    for (std::size_t i = 0; i < history.size(); ++i)
        slots.insert(&history.at(i));

    for (int n = 720; n < 720 + 1000; ++n)
        history.append(pass(n));
    EXPECT_EQ(history.size(), 720u);
    EXPECT_EQ(history.capacity(), 720u);
    EXPECT_EQ(history.appendCount(), 1720u);
    EXPECT_EQ(history.at(0).fanRpm[0], 1000) << "the 1000 oldest passes have left";
    EXPECT_EQ(history.latest().fanRpm[0], 1719);
    for (std::size_t i = 0; i < history.size(); ++i) {
        EXPECT_EQ(history.at(i).fanRpm[0], static_cast<int>(1000 + i)) << "kept in order at " << i;
        EXPECT_EQ(slots.count(&history.at(i)), 1u)
            << "sample " << i << " lives outside the first ring";
    }
}

// firstAtOrAfter returns the index of the first sample at or after the time, or size() when there
// is none. An empty history gives 0.
TEST(History, PartlyFilledSmallRingAndTimeLookup)
{
    History history(4);
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(history.firstAtOrAfter(0), 0u);
    for (int n = 0; n < 3; ++n)
        history.append(pass(n));
    EXPECT_EQ(history.size(), 3u);
    EXPECT_EQ(history.at(0).fanRpm[0], 0);

    for (int n = 3; n < 6; ++n)
        history.append(pass(n)); // wraps: keeps 2..5
    struct Case
    {
        std::int64_t msecs;
        std::size_t index;
    };
    const Case cases[] = {
        {0, 0}, // before everything: the oldest kept
        {pass(2).msecsSinceEpoch, 0},
        {pass(2).msecsSinceEpoch + 1, 1},
        {pass(5).msecsSinceEpoch, 3},
        {pass(5).msecsSinceEpoch + 1, 4}, // after the latest: none
    };
    for (const Case& c : cases)
        EXPECT_EQ(history.firstAtOrAfter(c.msecs), c.index) << c.msecs;

    // clear() empties the ring but keeps its capacity of 4.
    history.clear();
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(history.capacity(), 4u);
    history.append(pass(9));
    EXPECT_EQ(history.latest().fanRpm[0], 9);

    // A capacity of 0 still holds the latest sample: two appends leave size 1 with the second one.
    History tiny(0);
    tiny.append(pass(1));
    tiny.append(pass(2));
    EXPECT_EQ(tiny.size(), 1u);
    EXPECT_EQ(tiny.latest().fanRpm[0], 2);
}
