// SPDX-License-Identifier: GPL-3.0-or-later
// The heat guard: full speed while the followed sensor reads no temperature or
// a CPU or GPU sensor is critical, whatever the controls ask meanwhile, and the
// speed they last asked for afterwards.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ControlCore.h"
#include "CoreMonitorFixture.h"
#include "FanMonitor.h"
#include "HeatGuard.h"
#include "ManualControl.h"
#include "MemoryKeyChain.h"
#include "NumberAdditions.h"
#include "PropertyList.h"
#include "RecordingNotifier.h"
#include "RecordingRunner.h"
#include "Settings.h"
#include "SettingsKeys.h"

namespace ventaro::test {
namespace {

// A pass whose followed sensor is TC0D at `followed` (nothing: unknown), with
// `others` besides.
FanReadings pass(std::optional<double> followed,
                 QMap<QByteArray, std::optional<double>> others = {})
{
    // The followed value is also put into sensors under TC0D, so a hot followed reading appears
    // among the sensors too; a TC0D entry passed in others is replaced by it.
    FanReadings readings;
    readings.followedKey = "TC0D";
    readings.followedCelsius = followed;
    readings.sensors = std::move(others);
    readings.sensors.insert("TC0D", followed);
    return readings;
}

class CoreHeatGuard : public ::testing::Test
{
protected:
    // Each call replaces the guard, so counts and held speeds start afresh. The writer logs
    // key=value and reports Written at once, so no write is ever left pending.
    HeatGuard& makeGuard(MachineProfile profile = twoFanProfile())
    {
        guard = std::make_unique<HeatGuard>(HeatGuard::Needs{
            settings, std::move(profile),
            [this](const QString& key, const QString& value, PrivilegedWriter::Done done) {
                written.append(key + QLatin1Char('=') + value);
                if (done)
                    done(PrivilegedWriter::Outcome::Written);
            },
            &notifier});
        return *guard;
    }
    // Both fans at 6000 rpm, what a raise writes with the two-fan profile.
    QStringList fullSpeed() const
    {
        return {QStringLiteral("F0Mn=") + tohex(6000), QStringLiteral("F1Mn=") + tohex(6000)};
    }

    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.plist"))};
    RecordingNotifier notifier;
    QStringList written;
    std::unique_ptr<HeatGuard> guard;
};

TEST_F(CoreHeatGuard, RaisesBothFansOnceAfterEnoughBadPasses)
{
    struct Case
    {
        const char* name;
        FanReadings bad;
        int passesBeforeRaise; // 0: never raised
    };
    // A hot palm rest sensor does not count, because only CPU and GPU sensors are checked. 95
    // equals the default critical temperature and is not above it.
    const Case cases[] = {
        {"followed sensor unknown", pass(std::nullopt), HeatGuard::kUnknownPasses},
        {"CPU die critical", pass(60, {{"TC0P", 97.0}}), HeatGuard::kHotPasses},
        {"followed CPU critical", pass(101), HeatGuard::kHotPasses},
        {"GPU critical", pass(60, {{"TG0D", 99.5}}), HeatGuard::kHotPasses},
        {"palm rest hot is not a CPU or GPU", pass(60, {{"Ts0P", 120.0}}), 0},
        {"at the critical temperature, not above", pass(95), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        written.clear();
        notifier.notices.clear();
        HeatGuard& heat = makeGuard();
        // Feeds passesBeforeRaise − 1 bad passes and checks that nothing is written, then one more
        // that must raise. For 0 the loop does not run, and the single pass must leave the guard
        // down.
        for (int i = 1; i < c.passesBeforeRaise; ++i)
            heat.passRead(c.bad);
        EXPECT_TRUE(written.isEmpty());
        heat.passRead(c.bad);
        if (c.passesBeforeRaise == 0) {
            EXPECT_TRUE(written.isEmpty());
            EXPECT_FALSE(heat.isRaised());
            continue;
        }
        EXPECT_EQ(written, fullSpeed());
        EXPECT_TRUE(heat.isRaised());
        EXPECT_FALSE(heat.statusText().isEmpty());
        EXPECT_EQ(notifier.notices.size(), 1);
        // Nothing changes while the heat lasts: nothing more is written or told.
        heat.passRead(c.bad);
        heat.passRead(c.bad);
        EXPECT_EQ(written, fullSpeed());
        EXPECT_EQ(notifier.notices.size(), 1);
    }
}

// Each round has at most two unknown passes and one hot pass in a row, and a sane pass breaks each
// run. The extra passes are left out of the count, so neither threshold is reached.
TEST_F(CoreHeatGuard, BadPassesMustFollowEachOtherAndExtraPassesDoNotCount)
{
    HeatGuard& heat = makeGuard();
    FanReadings extra = pass(std::nullopt);
    extra.extraPass = true;
    for (int i = 0; i < 5; ++i) {
        heat.passRead(pass(std::nullopt));
        heat.passRead(pass(std::nullopt));
        heat.passRead(pass(60));
        heat.passRead(extra);
        heat.passRead(extra);
        heat.passRead(pass(97));
        heat.passRead(pass(60));
    }
    EXPECT_TRUE(written.isEmpty());
    EXPECT_FALSE(heat.isRaised());
}

TEST_F(CoreHeatGuard, TheSpeedAskedForLastComesBackOnlyOnceAllIsSane)
{
    HeatGuard& heat = makeGuard();
    // Requests made through writes() pass through the guard: before a raise they reach the writer,
    // and while raised they are only remembered per key.
    const SmcWrite controls = heat.writes();
    controls(QStringLiteral("F0Mn"), tohex(3000), {});
    controls(QStringLiteral("F1Mn"), tohex(3000), {});
    for (int i = 0; i < HeatGuard::kHotPasses; ++i)
        heat.passRead(pass(60, {{"TG0D", 99.0}}));
    ASSERT_TRUE(heat.isRaised());
    written.clear();

    // The user (or automatic control) asks for other speeds meanwhile: kept, told done.
    std::optional<PrivilegedWriter::Outcome> outcome;
    // While raised, a request is held and its done callback gets Written at once, although nothing
    // is written; the later 4000 replaces 3500 for F0Mn.
    controls(QStringLiteral("F0Mn"), tohex(3500), [&](auto o) { outcome = o; });
    controls(QStringLiteral("F0Mn"), tohex(4000), {});
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(outcome, PrivilegedWriter::Outcome::Written);

    // The GPU cools, but the followed sensor reads nothing: not yet.
    heat.passRead(pass(std::nullopt, {{"TG0D", 80.0}}));
    // The followed sensor is back, the GPU is hot again: not yet.
    heat.passRead(pass(60, {{"TG0D", 99.0}}));
    EXPECT_TRUE(written.isEmpty());
    EXPECT_TRUE(heat.isRaised());

    // The guard lowers only on a pass where the followed sensor is read and no CPU or GPU sensor
    // is over critical. It then writes the newest held value per fan once: 4000 for F0Mn and 3000
    // for F1Mn.
    heat.passRead(pass(60, {{"TG0D", 80.0}}));
    EXPECT_FALSE(heat.isRaised());
    EXPECT_EQ(written, (QStringList{QStringLiteral("F0Mn=") + tohex(4000),
                                    QStringLiteral("F1Mn=") + tohex(3000)}));
    EXPECT_TRUE(heat.statusText().isEmpty());
    // A second sane pass after lowering writes nothing more.
    heat.passRead(pass(60));
    EXPECT_EQ(written.size(), 2);

    // And the controls write again as before.
    controls(QStringLiteral("F0Mn"), tohex(2500), {});
    EXPECT_EQ(written.last(), QStringLiteral("F0Mn=") + tohex(2500));
}

TEST_F(CoreHeatGuard, WithoutAnySpeedAskedForTheMachinesMinimumComesBack)
{
    HeatGuard& heat = makeGuard();
    for (int i = 0; i < HeatGuard::kUnknownPasses; ++i)
        heat.passRead(pass(std::nullopt));
    // With no speed ever asked of the controls, lowering writes the profile's 2000 rpm minimum to
    // each fan.
    written.clear();
    heat.passRead(pass(50));
    EXPECT_EQ(written, (QStringList{QStringLiteral("F0Mn=") + tohex(2000),
                                    QStringLiteral("F1Mn=") + tohex(2000)}));
}

TEST_F(CoreHeatGuard, CriticalTemperatureFromSettingThenProfileThenDefault)
{
    MachineProfile withCritical = twoFanProfile();
    withCritical.criticalTemp = 90;
    // The setting wins over the profile's criticalTemp, which wins over the default: 90 comes from
    // the profile, then 80 once the setting is stored.
    EXPECT_EQ(makeGuard().criticalCelsius(), HeatGuard::kDefaultCriticalCelsius);
    EXPECT_EQ(makeGuard(withCritical).criticalCelsius(), 90);
    settings.setObject(key::CriticalTemp, 80);
    EXPECT_EQ(makeGuard(withCritical).criticalCelsius(), 80);

    // The stored setting still applies with the default profile, so 85 °C, above 80, raises the
    // guard after kHotPasses passes.
    HeatGuard& heat = makeGuard();
    for (int i = 0; i < HeatGuard::kHotPasses; ++i)
        heat.passRead(pass(85));
    EXPECT_TRUE(heat.isRaised());
}

TEST(CoreHeatGuardInCore, ManualSpeedGivesWayToFullSpeedWhileTheSensorReadsNoTemperature)
{
    smc::testing::ScopedFakeSmc smc;
    smc.state->keys["F0Ac"] = fanSpeed(0x1F, 0x40); // 2000 rpm
    smc.state->keys["F1Ac"] = fanSpeed(0x1F, 0x40);
    smc.state->keys["TC0D"] = temperature(50, 0);
    QTemporaryDir dir;
    const QString list = writeTestMachineList(dir);
    Settings settings(dir.filePath(QStringLiteral("settings.plist")));
    RecordingRunner runner;
    runner.immediate = true;
    runner.passwordNeeded = false;
    MemoryKeyChain keychain;
    ControlCore core({&settings, nullptr, &runner, &keychain, nullptr, nullptr, list,
                      QStringLiteral("/bin/true"), [] { return QStringLiteral("Test,1"); }});
    core.createSubsystems();
    ASSERT_NE(core.heatGuard(), nullptr);
    core.manualControl()->applySpeed(3000);
    core.monitor()->readFanData();
    // Cleared after the manual 3000 rpm writes, so writes() holds only what is sent from here on.
    runner.runs.clear();

    // The SMC's "no sensor" value, pinned.
    smc.state->keys["TC0D"] = temperature(0x81, 0); // −127 °C
    // Read as no temperature, this value raises both fans to 6000 after kUnknownPasses passes.
    for (int i = 0; i < HeatGuard::kUnknownPasses; ++i)
        core.monitor()->readFanData();
    EXPECT_EQ(runner.writes(), (QStringList{QStringLiteral("F0Mn=") + tohex(6000),
                                            QStringLiteral("F1Mn=") + tohex(6000)}));
    // A manual speed asked for while raised is held by the guard, so the runner still shows only
    // the two full-speed writes.
    core.manualControl()->applySpeed(3200);
    core.monitor()->readFanData();
    EXPECT_EQ(runner.writes().size(), 2);

    // A real reading lowers the guard on the next pass, and the held 3200 goes to both fans.
    smc.state->keys["TC0D"] = temperature(52, 0);
    core.monitor()->readFanData();
    EXPECT_EQ(runner.writes().mid(2), (QStringList{QStringLiteral("F0Mn=") + tohex(3200),
                                                   QStringLiteral("F1Mn=") + tohex(3200)}));
}

} // namespace
} // namespace ventaro::test
