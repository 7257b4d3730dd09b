// SPDX-License-Identifier: GPL-3.0-or-later
// The core put together with no window, as the headless program runs it: the
// profile from the machine list, the passes feeding automatic control, the
// fan settings applied at start and the restore on the way out.
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

#include "AutomaticControl.h"
#include "ControlCore.h"
#include "CoreMonitorFixture.h"
#include "FakePowerEvents.h"
#include "FanMonitor.h"
#include "MemoryKeyChain.h"
#include "PropertyList.h"
#include "RecordingRunner.h"
#include "ServiceResume.h"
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
    const QString list = writeTestMachineList(dir);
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

// The system service's core on a two-fan machine whose settings are on disk:
// cores are made and ended as the service's processes are.
class CoreService : public ::testing::Test
{
protected:
    CoreService()
    {
        smc.state->keys["F0Ac"] = fanSpeed(0x1F, 0x40); // 2000 rpm
        smc.state->keys["F1Ac"] = fanSpeed(0x1F, 0x40);
        smc.state->keys["TC0D"] = temperature(70, 0);
        QFile file(list);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(toPropertyList(QVariantList{QVariantMap{
            {QStringLiteral("Machine"), QStringLiteral("Test,1")},
            {QStringLiteral("NumFans"), 2},
            {QStringLiteral("Minspeed"), 2000},
            {QStringLiteral("Maxspeed"), 6000},
        }}));
        runner.immediate = true;
        runner.passwordNeeded = false;
    }

    // A start of the service: its core, and what it resumes.
    void start()
    {
        settings = std::make_unique<Settings>(path);
        core = std::make_unique<ControlCore>(ControlCore::Needs{
            settings.get(), nullptr, &runner, &keychain, &powerEvents, nullptr, list,
            QStringLiteral("/bin/true"), [] { return QStringLiteral("Test,1"); }});
        ASSERT_TRUE(core->supported());
        core->createSubsystems();
        core->monitor()->readFanData();
        core->applyStartSettings();
        resume = std::make_unique<ServiceResume>(*settings, *core->automaticControl());
    }
    // A stop (SIGTERM), or a crash: the process ends without the way out.
    void stop(bool crash = false)
    {
        if (!crash)
            core->finishForQuit();
        resume.reset();
        core.reset();
        if (crash)
            settings->synchronize(); // what the timer would have saved
        settings.reset();
    }
    AutomaticControl& automatic() { return *core->automaticControl(); }

    smc::testing::ScopedFakeSmc smc;
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("Machines.plist"));
    const QString path = dir.filePath(QStringLiteral("settings.plist"));
    RecordingRunner runner;
    MemoryKeyChain keychain;
    FakePowerEvents powerEvents;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ControlCore> core;
    std::unique_ptr<ServiceResume> resume;
};

TEST_F(CoreService, ResumesTheAutomaticControlItsUserLeftRunning)
{
    start();
    automatic().selectAuto();
    automatic().activeAutomator();
    ASSERT_TRUE(automatic().isRunning());

    // A restart, then a crash: each start resumes it.
    stop();
    start();
    EXPECT_TRUE(automatic().isRunning());
    EXPECT_EQ(automatic().VALIDATE(), Mode::Automatic);
    stop(/*crash=*/true);
    start();
    EXPECT_TRUE(automatic().isRunning());

    // Stopped by its user, it stays stopped; started again, it resumes again.
    automatic().activeAutomator();
    stop();
    start();
    EXPECT_FALSE(automatic().isRunning());
    automatic().selectAuto();
    automatic().activeAutomator();
    stop();
    start();
    EXPECT_TRUE(automatic().isRunning());

    // Manual mode chosen (the warning's stop button) is kept too.
    automatic().stopAutomator();
    stop();
    start();
    EXPECT_FALSE(automatic().isRunning());
    EXPECT_EQ(automatic().VALIDATE(), Mode::Manual);
}

TEST_F(CoreService, TheManualSpeedsAtStartStayTheUsers)
{
    Settings(path).setObject(key::Autoapply, 1);
    start();
    automatic().selectAuto();
    automatic().activeAutomator();
    automatic().activeAutomator();
    stop();
    EXPECT_EQ(Settings(path).integerForKey(key::Autoapply), 1);
}

// The restore at stop tries a failed write again within its time, and says
// why a fan is left as it is.
TEST_F(CoreService, TheRestoreAtStopTriesAFailedWriteAgainAndSaysWhy)
{
    const PrivilegedRunner::RunResult killed{false, -1, false,
                                             QStringLiteral("smc was ended by signal 15")};
    const PrivilegedRunner::RunResult silent{true, 1, false, {}};
    const PrivilegedRunner::RunResult written{true, 0, false, {}};
    struct Case
    {
        const char* name;
        QList<PrivilegedRunner::RunResult> answers;
        QStringList writes;
        QStringList logged;
    };
    const QString f0 = QStringLiteral("F0Mn=1f40");
    const QString f1 = QStringLiteral("F1Mn=1f40");
    const Case cases[] = {
        {"killed once",
         {killed, written, written},
         {f0, f0, f1},
         {QStringLiteral("F0Mn restored to 2000 rpm"),
          QStringLiteral("F1Mn restored to 2000 rpm")}},
        {"never written",
         {silent, silent, silent, killed, killed, killed},
         {f0, f0, f0, f1, f1, f1},
         {QStringLiteral("F0Mn is not restored: the smc tool ended with status 1"),
          QStringLiteral("F1Mn is not restored: smc was ended by signal 15")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings(path).setObject(key::resetD, true);
        start();
        runner.runs.clear();
        runner.runNowResults = c.answers;
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                      const QString& message) { messages << message; });
        stop();
        qInstallMessageHandler(previous);
        EXPECT_EQ(runner.writes().join(' ').toStdString(), c.writes.join(' ').toStdString());
        for (const QString& line : c.logged)
            EXPECT_TRUE(messages.contains(line)) << messages.join('\n').toStdString();
    }
}

} // namespace
} // namespace ventaro::test
