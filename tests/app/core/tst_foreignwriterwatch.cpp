// SPDX-License-Identifier: GPL-3.0-or-later
// Another controller noticed: a fan's minimum found other than Ventaro wrote
// is written again, and after repeated overrides within a minute Ventaro
// leaves that fan alone until told to take it back.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ControlCore.h"
#include "CoreMonitorFixture.h"
#include "FanMonitor.h"
#include "ForeignWriterWatch.h"
#include "ManualControl.h"
#include "MemoryKeyChain.h"
#include "NumberAdditions.h"
#include "PropertyList.h"
#include "RecordingRunner.h"
#include "Settings.h"

namespace ventaro::test {
namespace {

// A pass that read these minimum speeds.
FanReadings minimums(std::optional<int> first, std::optional<int> second = std::nullopt)
{
    FanReadings readings;
    readings.minimum = {first, second};
    return readings;
}

class CoreForeignWriterWatch : public ::testing::Test
{
protected:
    CoreForeignWriterWatch()
    {
        watch = std::make_unique<ForeignWriterWatch>(ForeignWriterWatch::Needs{
            twoFanProfile(),
            [this](const QString& key, const QString& value, PrivilegedWriter::Done done) {
                written.append(key + QLatin1Char('=') + value);
                if (holdWrites)
                    held.append(std::move(done));
                else if (done)
                    done(outcome);
            },
            [this] { return refused; }, [this] { return now; }});
        controls = watch->writes();
    }
    static QString f0(int rpm) { return QStringLiteral("F0Mn=") + tohex(rpm); }

    std::unique_ptr<ForeignWriterWatch> watch;
    SmcWrite controls;
    QStringList written;
    PrivilegedWriter::Outcome outcome = PrivilegedWriter::Outcome::Written;
    bool holdWrites = false;
    QList<PrivilegedWriter::Done> held;
    bool refused = false;
    std::int64_t now = 1000;
};

TEST_F(CoreForeignWriterWatch, WritesAgainThenLeavesTheFanAfterThreeOverridesInAMinute)
{
    controls(QStringLiteral("F0Mn"), tohex(3000), {});
    watch->passRead(minimums(3000));
    EXPECT_EQ(written, QStringList{f0(3000)});
    EXPECT_TRUE(watch->statusText().isEmpty());

    // Another program sets 2500, again and again, 5 seconds apart.
    for (int override = 1; override < ForeignWriterWatch::kOverridesToYield; ++override) {
        now += 5000;
        watch->passRead(minimums(2500));
        EXPECT_EQ(written.size(), 1 + override);
        EXPECT_EQ(written.last(), f0(3000));
        EXPECT_TRUE(watch->statusText().contains(QStringLiteral("2500"))) << override;
        // Read again before the other program's next write: nothing to do.
        watch->passRead(minimums(3000));
    }
    now += 5000;
    watch->passRead(minimums(2500));
    EXPECT_TRUE(watch->hasYielded(0));
    EXPECT_FALSE(watch->hasYielded(1));
    EXPECT_TRUE(watch->statusText().contains(QStringLiteral("Another program controls fan 1")));
    const qsizetype ours = written.size();
    EXPECT_EQ(ours, ForeignWriterWatch::kOverridesToYield);

    // No fight: neither the passes nor the controls write that fan any more.
    std::optional<PrivilegedWriter::Outcome> refusedOutcome;
    for (int pass = 0; pass < 20; ++pass) {
        now += 5000;
        watch->passRead(minimums(2000 + pass * 10));
    }
    controls(QStringLiteral("F0Mn"), tohex(3300), [&](auto o) { refusedOutcome = o; });
    controls(QStringLiteral("F1Mn"), tohex(3300), {});
    EXPECT_EQ(refusedOutcome, PrivilegedWriter::Outcome::Failed);
    EXPECT_EQ(written.mid(ours), QStringList{QStringLiteral("F1Mn=") + tohex(3300)});

    // Taken back: the newest value the controls asked for, and watched again.
    watch->takeBack();
    EXPECT_FALSE(watch->hasYieldedAny());
    EXPECT_EQ(written.last(), f0(3300));
    EXPECT_TRUE(watch->statusText().isEmpty());
    watch->passRead(minimums(2500, 3300));
    EXPECT_EQ(written.last(), f0(3300));
    EXPECT_FALSE(watch->hasYieldedAny());
}

TEST_F(CoreForeignWriterWatch, OverridesFurtherApartThanTheWindowNeverLeaveTheFan)
{
    controls(QStringLiteral("F0Mn"), tohex(3000), {});
    for (int override = 0; override < 6; ++override) {
        now += 40000;
        watch->passRead(minimums(2500));
    }
    EXPECT_FALSE(watch->hasYieldedAny());
    EXPECT_EQ(written.size(), 7);
    // The notice goes once a minute has passed without another override.
    now += ForeignWriterWatch::kYieldWindowMs + 1;
    watch->passRead(minimums(3000));
    EXPECT_TRUE(watch->statusText().isEmpty());
}

TEST_F(CoreForeignWriterWatch, ComparesOnlyWithAValueWrittenAndEnded)
{
    struct Case
    {
        const char* name;
        bool hold;                         // the write has not ended
        PrivilegedWriter::Outcome outcome; // how it ended
        bool refused;                      // the service owns the fans
        std::optional<int> read;
    };
    const Case cases[] = {
        {"still being written", true, PrivilegedWriter::Outcome::Written, false, 2500},
        {"failed", false, PrivilegedWriter::Outcome::Failed, false, 2500},
        {"not authorized", false, PrivilegedWriter::Outcome::NotAuthorized, false, 2500},
        {"writes refused", false, PrivilegedWriter::Outcome::Written, true, 2500},
        {"not read", false, PrivilegedWriter::Outcome::Written, false, std::nullopt},
        {"as written", false, PrivilegedWriter::Outcome::Written, false, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        holdWrites = c.hold;
        outcome = c.outcome;
        refused = c.refused;
        controls(QStringLiteral("F0Mn"), tohex(3000), {});
        written.clear();
        for (int pass = 0; pass < 4; ++pass)
            watch->passRead(minimums(c.read));
        EXPECT_TRUE(written.isEmpty());
        EXPECT_TRUE(watch->statusText().isEmpty());
        for (auto& done : held)
            done(PrivilegedWriter::Outcome::Failed);
        held.clear();
    }
}

// The monitor's passes read the minimums the SMC holds, and the core answers
// another writer through the privileged writer.
TEST(CoreForeignWriterWatchInCore, PassesReadTheMinimumsAndTheCoreWritesAtMostTwiceMore)
{
    smc::testing::ScopedFakeSmc smc;
    smc.state->keys["F0Ac"] = fanSpeed(0x1F, 0x40);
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
    ASSERT_NE(core.foreignWriters(), nullptr);
    FanReadings last;
    QObject::connect(core.monitor(), &FanMonitor::readingsChanged,
                     [&](const FanReadings& readings) { last = readings; });

    core.manualControl()->applySpeed(3000);
    // The SMC holds what was written; the second fan's minimum is not readable.
    smc.state->keys["F0Mn"] = fanSpeed(0x2E, 0xE0); // 3000 rpm
    core.monitor()->readFanData();
    EXPECT_EQ(last.minimum[0], 3000);
    EXPECT_EQ(last.minimum[1], std::nullopt);
    EXPECT_EQ(runner.writes().size(), 2);

    for (int pass = 0; pass < 10; ++pass) {
        smc.state->keys["F0Mn"] = fanSpeed(0x27, 0x10); // 2500 rpm, another program's
        core.monitor()->readFanData();
    }
    EXPECT_EQ(last.minimum[0], 2500);
    EXPECT_TRUE(core.foreignWriters()->hasYielded(0));
    EXPECT_EQ(runner.writes().mid(2), (QStringList{QStringLiteral("F0Mn=") + tohex(3000),
                                                   QStringLiteral("F0Mn=") + tohex(3000)}));
}

} // namespace
} // namespace ventaro::test
