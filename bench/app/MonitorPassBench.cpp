// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of one monitor pass of the whole application against an emulator,
// without and with the three tray items (each redraws only when its text
// changes, so a steady machine costs the same either way), and with every
// temperature sensor of the machine read (a window or a bus client shows
// them), in the same exchange with the emulator. On the offscreen
// platform there is no tray to show them in: this measures keeping them up to
// date, not a tray host's own drawing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "Bundle.h"
#include "Dialogs.h"
#include "FanMonitor.h"
#include "FreedesktopNotifier.h"
#include "SecretServiceKeyChain.h"
#include "Settings.h"
#include "SudoRunner.h"
#include "Ventaro.h"

namespace {

using namespace ventaro;

void pass(benchmark::State& state, bool trayItems, bool allSensors = false)
{
    const QString socket =
        QStringLiteral("ventaro-bench-pass-%1").arg(QCoreApplication::applicationPid());
    QProcess emulator;
    // A steady machine: what a pass costs when nothing it shows changes.
    emulator.start(QStringLiteral(VENTARO_EMULATOR_PATH),
                   {QStringLiteral("--model"), QStringLiteral("MacBookPro10,1"),
                    QStringLiteral("--socket"), socket, QStringLiteral("--time-scale"),
                    QStringLiteral("0.001")});
    if (!emulator.waitForStarted()) {
        state.SkipWithError("cannot start smc-emulator");
        return;
    }
    QThread::msleep(300);
    qputenv("VENTARO_SMC", ("emulator:" + socket).toUtf8());

    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.plist")));
    settings.setObject(QStringLiteral("AtStartUp"), false);
    settings.setObject(QStringLiteral("donate"), 1);
    for (const char* item : {"dockCheckRpm", "dockCheckTmp", "dockCheckMode"})
        settings.setObject(QString::fromLatin1(item), trayItems);
    const Bundle bundle(QStringLiteral(VENTARO_BUNDLE_DIR));
    FreedesktopNotifier notifier;
    MessageBoxDialogs dialogs;
    SudoRunner runner;
    SecretServiceKeyChain keychain;
    {
        Ventaro app({&settings,
                     &bundle,
                     &notifier,
                     &dialogs,
                     &runner,
                     &keychain,
                     nullptr,
                     nullptr,
                     {},
                     {}});
        app.setTerminationRequest([] {});
        app.awakeFromNib();
        app.finishLaunching();
        app.monitor()->setAllSensorsWanted(allSensors);
        state.counters["sensors"] =
            static_cast<double>(allSensors ? app.monitor()->temperatureKeys().size() : 1);
        for (auto _ : state) {
            app.monitor()->readFanData();
            QCoreApplication::processEvents();
        }
    }
    emulator.kill();
    emulator.waitForFinished();
}

void BM_PassWithoutTrayItems(benchmark::State& state)
{
    pass(state, false);
}

void BM_PassWithThreeTrayItems(benchmark::State& state)
{
    pass(state, true);
}

void BM_PassWithAllSensors(benchmark::State& state)
{
    pass(state, false, true);
}

BENCHMARK(BM_PassWithoutTrayItems)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassWithThreeTrayItems)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassWithAllSensors)->Unit(benchmark::kMicrosecond);

} // namespace
