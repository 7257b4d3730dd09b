// SPDX-License-Identifier: GPL-3.0-or-later
// The lowest and highest readings kept since start, across passes that read
// all sensors and passes that read only some.
#include <gtest/gtest.h>

#include "SensorRanges.h"

namespace ventaro {
namespace {

using Sensors = QMap<QByteArray, std::optional<double>>;
using Range = SensorRanges::Range;

TEST(CoreSensorRanges, KeepTheExtremesOfSaneReadingsOfEachPass)
{
    SensorRanges ranges;
    EXPECT_FALSE(ranges.range("TC0D"));

    // A pass of every sensor, then passes that read the CPU alone: the GPU's
    // range holds what the one pass that read it saw.
    ranges.record({{"TC0D", 50.5}, {"TG0D", 61.25}, {"TB0T", std::nullopt}});
    ranges.record({{"TC0D", 47.0}});
    ranges.record({{"TC0D", 58.0}});
    // An unknown reading neither widens nor narrows a range.
    ranges.record({{"TC0D", std::nullopt}, {"TG0D", std::nullopt}});

    EXPECT_EQ(ranges.range("TC0D"), (Range{47.0, 58.0}));
    EXPECT_EQ(ranges.range("TG0D"), (Range{61.25, 61.25}));
    // A sensor that never read sanely has no range, not one at 0 or -128.
    EXPECT_FALSE(ranges.range("TB0T"));

    ranges.record({{"TB0T", -3.0}, {"TG0D", 90.0}});
    EXPECT_EQ(ranges.range("TB0T"), (Range{-3.0, -3.0}));
    EXPECT_EQ(ranges.range("TG0D"), (Range{61.25, 90.0}));
}

} // namespace
} // namespace ventaro
