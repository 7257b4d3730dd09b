// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's pass: the readings it announces, and when it reads at all.
#include <QTimer>

#include "CoreMonitorFixture.h"

namespace ventaro::test {
namespace {

using CoreFanMonitor = CoreMonitorFixture;

// Speeds come out as whole rpm and the temperature as whole degrees. share is the speed in tenths
// of the 6000 rpm maximum, so 2000 rpm gives 3 and 6000 gives 10.
TEST_F(CoreFanMonitor, AnnouncesSpeedsTenthsAndTheTemperatureAndWhatFailed)
{
    // Fraction bits are cut off: 0x1F43 is 2000.75 rpm, 0x2FC0 is 47.75 °C.
    smc.state->keys["F0Ac"] = fanSpeed(0x1F, 0x40);
    smc.state->keys["F1Ac"] = fanSpeed(0x1F, 0x43);
    smc.state->keys["TC0D"] = temperature(0x2F, 0xC0);
    makeMonitor().readFanData();
    EXPECT_EQ(last.rpm, (std::array<double, 2>{2000.0, 2000.0}));
    EXPECT_EQ(last.share, (std::array<int, 2>{3, 3}));
    EXPECT_EQ(last.rpmRead, (std::array<bool, 2>{true, true}));
    EXPECT_EQ(last.celsius, 47.0);
    EXPECT_TRUE(last.temperatureRead);
    // 47 °C times 9/5 plus 32 gives 116.6 °F; comparing as floats allows for rounding in that
    // product.
    EXPECT_FLOAT_EQ(static_cast<float>(last.fahrenheit()), 116.6f);

    // What failed is 0 and marked unread; nothing of the last pass stays.
    smc.state->keys["F0Ac"] = fanSpeed(0x5D, 0xC0); // 6000 rpm, the maximum
    // A fan whose read fails and a temperature key that is gone each come out as 0 with their read
    // flag false, so the missing temperature shows as 0 °C and 32 °F.
    smc.state->failRead["F1Ac"] = kIOReturnNotReadable;
    smc.state->keys.erase("TC0D");
    monitor->readFanData();
    EXPECT_EQ(last.rpm, (std::array<double, 2>{6000.0, 0.0}));
    EXPECT_EQ(last.share, (std::array<int, 2>{10, 0}));
    EXPECT_EQ(last.rpmRead, (std::array<bool, 2>{true, false}));
    EXPECT_EQ(last.celsius, 0.0);
    EXPECT_FALSE(last.temperatureRead);
    EXPECT_EQ(last.fahrenheit(), 32.0);
}

// With a profile that names a temperature key, the monitor reads that key: 58 from TCXC. With the
// default profile, the same SMC gives the 41 that setHot set.
TEST_F(CoreFanMonitor, ReadsTheProfilesTemperatureKey)
{
    smc.state->keys["TCXC"] = temperature(58, 0x80);
    setHot(41);
    MachineProfile profile = twoFanProfile();
    profile.temperatureKey = QStringLiteral("TCXC");
    makeMonitor(profile).readFanData();
    EXPECT_EQ(last.celsius, 58.0);
    makeMonitor().readFanData();
    EXPECT_EQ(last.celsius, 41.0);
}

// While hidden, a pass is skipped and passes does not move; CheckMode set to 1 makes the monitor
// read even then.
TEST_F(CoreFanMonitor, SkipsPassesWhileHiddenUnlessCheckModeIsSet)
{
    setHot(50);
    FanMonitor& m = makeMonitor();
    hidden = true;
    m.readFanData();
    EXPECT_EQ(passes, 0);
    settings.setObject(QStringLiteral("CheckMode"), 1);
    m.readFanData();
    EXPECT_EQ(passes, 1);
    settings.setObject(QStringLiteral("CheckMode"), 0);
    hidden = false;
    m.readFanData();
    EXPECT_EQ(passes, 2);
}

// start(false) only arms the 5 s timer, while start() also reads at once; stop drops the timer
// altogether rather than pausing it.
TEST_F(CoreFanMonitor, RunsEveryFiveSecondsFromNowOrFromTheFirstTick)
{
    FanMonitor& m = makeMonitor();
    m.start(false);
    ASSERT_TRUE(m.isRunning());
    EXPECT_EQ(m.timer()->interval(), 5000);
    EXPECT_TRUE(m.timer()->isActive());
    EXPECT_EQ(passes, 0);
    m.start();
    EXPECT_EQ(passes, 1);
    m.stop();
    EXPECT_FALSE(m.isRunning());
    EXPECT_EQ(m.timer(), nullptr);
}

} // namespace
} // namespace ventaro::test
