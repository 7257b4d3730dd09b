// SPDX-License-Identifier: GPL-3.0-or-later
// The core put together with no window, as the headless program runs it: the
// profile from the machine list, the passes feeding automatic control, the
// fan settings applied at start and the restore on the way out.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AutomaticControl.h"
#include "ControlCore.h"
#include "CoreMonitorFixture.h"
#include "FakePowerEvents.h"
#include "FanMonitor.h"
#include "MemoryKeyChain.h"
#include "PropertyList.h"
#include "RecordingRunner.h"
#include "Settings.h"
#include "SettingsKeys.h"

namespace ventaro::test {
namespace {

TEST(CoreControlCore, StartsAutomaticControlAndRestoresAtQuitWithoutWindows)
{
    smc::testing::ScopedFakeSmc smc;
    smc.state->keys["F0Ac"] = fanSpeed(0x1F, 0x40); // 2000 rpm
    smc.state->keys["F1Ac"] = fanSpeed(0x1F, 0x40);
    smc.state->keys["TC0D"] = temperature(70, 0);
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("Machines.plist"));
    {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(toPropertyList(QVariantList{QVariantMap{
            {QStringLiteral("Machine"), QStringLiteral("Test,1")},
            {QStringLiteral("NumFans"), 2},
            {QStringLiteral("Minspeed"), 2000},
            {QStringLiteral("Maxspeed"), 6000},
        }}));
    }
    const QString path = dir.filePath(QStringLiteral("settings.plist"));
    Settings settings(path);
    settings.setObject(key::AutoStartA, 1);
    settings.setObject(key::resetD, true);
    RecordingRunner runner;
    runner.immediate = true;
    runner.passwordNeeded = false;
    MemoryKeyChain keychain;
    FakePowerEvents powerEvents;

    // The writer wants an executable tool; the recording runner runs nothing.
    ControlCore core({&settings, nullptr, &runner, &keychain, &powerEvents, nullptr, list,
                      QStringLiteral("/bin/true"), [] { return QStringLiteral("Test,1"); }});
    ASSERT_TRUE(core.supported());
    EXPECT_EQ(core.automaticControl(), nullptr);
    core.registerForSleepWakeNotification();
    core.createSubsystems();
    ASSERT_NE(core.automaticControl(), nullptr);
    EXPECT_NE(core.sleepWake(), nullptr);
    EXPECT_EQ(powerEvents.starts, 1);

    core.monitor()->readFanData();
    core.applyStartSettings();
    EXPECT_TRUE(core.automaticControl()->isRunning());
    const QStringList started = runner.writes();
    ASSERT_FALSE(started.isEmpty());
    EXPECT_TRUE(started.first().startsWith(QLatin1String("F0Mn=")))
        << started.first().toStdString();
    EXPECT_NE(started.first(), QStringLiteral("F0Mn=1f40"))
        << "70 °C asks for more than the minimum";

    runner.runs.clear();
    core.finishForQuit();
    EXPECT_EQ(runner.writes(),
              (QStringList{QStringLiteral("F0Mn=1f40"), QStringLiteral("F1Mn=1f40")}));
    // The band is kept on disk with the rest.
    EXPECT_TRUE(Settings(path).object(key::idletempature).isValid());
}

} // namespace
} // namespace ventaro::test
