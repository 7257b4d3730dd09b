// SPDX-License-Identifier: GPL-3.0-or-later
// What each of the monitor's passes leaves in the history.
#include "CoreMonitorFixture.h"
#include "HistoryRecorder.h"

namespace ventaro::test {
namespace {

class CoreHistory : public CoreMonitorFixture
{
protected:
    void SetUp() override
    {
        smc.state->keys["F0Ac"] = fanSpeed(0x1F, 0x40); // 2000 rpm
        smc.state->keys["F1Ac"] = fanSpeed(0x2E, 0xE0); // 3000 rpm
        smc.state->keys["TC0D"] = temperature(40, 0);
    }
    // A monitor whose passes are recorded, after the first pass (the one
    // start-up makes).
    void start()
    {
        FanMonitor& m = makeMonitor();
        recorder = std::make_unique<HistoryRecorder>(2, QByteArrayLiteral("TC0D"), nullptr);
        QObject::connect(&m, &FanMonitor::readingsChanged, recorder.get(),
                         &HistoryRecorder::record);
        m.readFanData();
    }
    const History& history() const { return recorder->history(); }

    std::unique_ptr<HistoryRecorder> recorder;
};

TEST_F(CoreHistory, EveryPassAppendsItsReadings)
{
    start();
    ASSERT_EQ(history().size(), 1u); // the pass at start-up
    monitor->readFanData();
    ASSERT_EQ(history().size(), 2u);
    const HistorySample& latest = history().latest();
    EXPECT_EQ(latest.fanCount, 2);
    EXPECT_EQ(latest.fanRpm[0], 2000);
    EXPECT_EQ(latest.fanRpm[1], 3000);
    EXPECT_FALSE(latest.fanRpm[2].has_value());
    ASSERT_TRUE(latest.cpuCelsius.has_value());
    EXPECT_FLOAT_EQ(*latest.cpuCelsius, 40.0f);
    EXPECT_GE(latest.msecsSinceEpoch, history().at(0).msecsSinceEpoch);
    // Without automatic control: nothing automatic.
    EXPECT_FALSE(latest.targetRpm.has_value());
    EXPECT_FALSE(latest.minimumRpm.has_value());
}

TEST_F(CoreHistory, FailedReadsStayUnknown)
{
    start();
    smc.state->keys.erase("F1Ac");
    smc.state->keys.erase("TC0D");
    monitor->readFanData();
    const HistorySample& latest = history().latest();
    EXPECT_EQ(latest.fanRpm[0], 2000);
    EXPECT_FALSE(latest.fanRpm[1].has_value());
    EXPECT_FALSE(latest.cpuCelsius.has_value());
}

TEST_F(CoreHistory, TheFollowedSensorIsKeptBesideTheCpuWhenItIsAnother)
{
    auto& keys = smc.state->keys;
    keys["TG0D"] = temperature(70, 0);
    keys["#KEY"] = {"ui32", {0, 0, 0, static_cast<std::uint8_t>(keys.size() + 1)}};
    start();
    const auto followed = [this] {
        const HistorySample& latest = history().latest();
        return std::pair{std::string(latest.followedKey.data(), latest.followedKey.size()),
                         latest.followedCelsius};
    };
    const std::string none(4, '\0');
    // Following the CPU: its line is the followed one, nothing beside it.
    EXPECT_EQ(followed(), std::pair(none, std::optional<float>{}));
    EXPECT_FALSE(history().latest().followsAnotherSensor());

    const struct
    {
        const char* setting;
        smc::testing::FakeKey gpu;
        std::pair<std::string, std::optional<float>> expected;
    } cases[] = {
        {"TG0D", temperature(70, 0), {"TG0D", 70.0f}},
        {"hottest", temperature(72, 0x80), {"TG0D", 72.5f}},
        // Cooler than the CPU: "hottest" follows the CPU again.
        {"hottest", temperature(30, 0), {none, std::nullopt}},
        // Not a temperature: the sensor is kept, its reading unknown.
        {"TG0D", temperature(0x80, 0), {"TG0D", std::nullopt}},
        {"cpu", temperature(70, 0), {none, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        settings.setObject(QStringLiteral("ControlSensor"), QString::fromLatin1(c.setting));
        smc.state->keys["TG0D"] = c.gpu;
        monitor->readFanData();
        EXPECT_EQ(followed(), c.expected);
    }
}

} // namespace
} // namespace ventaro::test
