// SPDX-License-Identifier: GPL-3.0-or-later
// Monitor passes against a real smc-emulator stopped with SIGSTOP, as an SMC
// that hangs: a pass must give the window back quickly, not after seconds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include "FanMonitor.h"
#include "IOService.h"
#include "Settings.h"
#include "SmcConnection.h"

namespace ventaro::test {
namespace {

#ifdef VENTARO_TEST_SMC_EMULATOR

// Waits until the process is stopped; false after 5 seconds.
bool waitUntilStopped(qint64 pid)
{
    for (int i = 0; i < 500; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype after = line.lastIndexOf(") ");
        if (after >= 0 && line.mid(after + 2, 1) == "T")
            return true;
        QThread::msleep(10);
    }
    return false;
}

TEST(StalledSmc, PassesReturnQuicklyAndReadAgainOnceItAnswers)
{
    const QString socket =
        QStringLiteral("ventaro-stalled-test-%1").arg(QCoreApplication::applicationPid());
    QProcess emulator; // killed when it goes, stopped or not
    emulator.setReadChannel(QProcess::StandardError);
    emulator.start(QStringLiteral(VENTARO_TEST_SMC_EMULATOR),
                   {"--model", "MacBookPro11,1", "--socket", socket});
    ASSERT_TRUE(emulator.waitForStarted());
    QByteArray started;
    while (!started.contains("serving") && emulator.waitForReadyRead(10000))
        started += emulator.readAllStandardError();
    ASSERT_TRUE(started.contains("serving")) << started.toStdString();

    smc::selectService(("emulator:" + socket).toStdString());
    SmcConnection connection;
    smc::selectService({});
    ASSERT_TRUE(connection.isOpen());

    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.plist")));
    MachineProfile profile;
    profile.numFans = 2;
    profile.maxspeed = 6000;
    profile.temperatureKey = QStringLiteral("TCXC");
    FanMonitor monitor(connection, profile, settings, {});
    FanReadings last;
    QObject::connect(&monitor, &FanMonitor::readingsChanged,
                     [&last](const FanReadings& readings) { last = readings; });

    monitor.readFanData();
    ASSERT_TRUE(last.rpmRead[0] && last.temperatureRead);

    ::kill(static_cast<pid_t>(emulator.processId()), SIGSTOP);
    ASSERT_TRUE(waitUntilStopped(emulator.processId()));
    for (int pass = 0; pass < 2; ++pass) {
        QElapsedTimer took;
        took.start();
        monitor.readFanData();
        // Generous: a pass that waited out even one default timeout took 5 s.
        EXPECT_LT(took.elapsed(), 2000) << "pass " << pass;
        EXPECT_FALSE(last.rpmRead[0] || last.rpmRead[1] || last.temperatureRead);
    }

    ::kill(static_cast<pid_t>(emulator.processId()), SIGCONT);
    monitor.readFanData();
    EXPECT_TRUE(last.rpmRead[0] && last.temperatureRead);
    EXPECT_GT(last.rpm[0], 0.0);
    emulator.terminate();
    EXPECT_TRUE(emulator.waitForFinished(5000));
}

#endif

} // namespace
} // namespace ventaro::test
