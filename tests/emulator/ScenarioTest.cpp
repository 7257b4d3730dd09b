// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "Scenario.h"

namespace ventaro::emulator {
namespace {

// Two colon fields mean minutes and seconds ("12:00" is 720 s), and three mean hours, minutes and
// seconds. Suffixes take fractions ("1.5m" is 90 s). Each rejected text breaks one rule: it is
// empty, negative, has a seconds field of 60, has four fields or an empty field, has a unit with
// no number, has an unknown unit, or is nan.
TEST(EmulatorScenario, ParsesDurations)
{
    const std::pair<const char*, double> good[] = {{"90", 90},  {"1:30", 90},  {"1:00:00", 3600},
                                                   {"90s", 90}, {"1.5m", 90},  {"2h", 7200},
                                                   {"0", 0},    {"12:00", 720}};
    for (const auto& [text, seconds] : good)
        EXPECT_EQ(parseDuration(text), seconds) << text;
    for (const char* bad : {"", "-1", "1:60", "1:2:3:4", "m", "1x", "1::2", "nan", "1:-5"})
        EXPECT_FALSE(parseDuration(bad)) << bad;
}

// Steps at 0, 60, 120 and 240 s, with repeat at 300, give a period of 300. Each value holds until
// the next step of its own kind. ambientAt is empty before the first ambient step. loadAt(361)
// falls 61 s into the second cycle, so it is 1.0.
TEST(EmulatorScenario, StepsHoldUntilTheNextAndRepeatWraps)
{
    const auto scenario = Scenario::parse("# burst\n0:00 load 0.1\n1:00 load 1  # full\n"
                                          "2:00 ambient 30\n4:00 load 0.2\n5:00 repeat\n");
    ASSERT_TRUE(scenario);
    EXPECT_EQ(scenario->period(), 300);
    EXPECT_EQ(scenario->loadAt(0), 0.1);
    EXPECT_EQ(scenario->loadAt(59.9), 0.1);
    EXPECT_EQ(scenario->loadAt(60), 1.0);
    EXPECT_FALSE(scenario->ambientAt(119));
    EXPECT_EQ(scenario->ambientAt(130), 30);
    EXPECT_EQ(scenario->loadAt(299), 0.2);
    EXPECT_EQ(scenario->loadAt(300 + 61), 1.0);
    // In a later cycle, before the cycle's first ambient step, the last one still holds.
    EXPECT_EQ(scenario->ambientAt(300 + 10), 30);
}

TEST(EmulatorScenario, RejectsMalformedTextNamingTheLine)
{
    const std::pair<const char*, const char*> bad[] = {
        {"0:00 load 1.5\n", "line 1"},
        {"0:00 load\n", "line 1"},
        {"1:00 load 1\n0:30 load 0\n", "line 2"},
        {"0:00 spin 3\n", "line 1"},
        {"0:00 load 1\n5:00 repeat\n6:00 load 0\n", "line 3"},
        {"0 repeat\n", "line 1"},
        {"# nothing\n", "line 1"},
        {"soon load 1\n", "line 1"},
        {"0:00 ambient 99\n", "line 1"}};
    for (const auto& [text, line] : bad) {
        std::string error;
        EXPECT_FALSE(Scenario::parse(text, &error)) << text;
        EXPECT_EQ(error.substr(0, error.find(':')), line) << text << " -> " << error;
    }
}

} // namespace
} // namespace ventaro::emulator
