// SPDX-License-Identifier: GPL-3.0-or-later
// The time from a write asked of the controller's writer (setKey_external) to the
// value being readable from an emulator: the privileged runner starting the
// bundle's smc tool and the tool's write. Run as root, where the tool runs
// without sudo; as another user every write would need a password.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "Authorization.h"
#include "Bundle.h"
#include "NumberAdditions.h"
#include "PrivilegedWriter.h"
#include "SMC.h"
#include "SecretServiceKeyChain.h"
#include "Settings.h"
#include "SmcConnection.h"
#include "SudoRunner.h"

namespace {

using namespace ventaro;

// -1 when the read fails; this never equals a written speed, so the wait loop keeps polling.
int minimumSpeed(SmcConnection& smc)
{
    const auto val = smc.read("F0Mn");
    return val ? static_cast<int>(_strtof(reinterpret_cast<const char*>(val->bytes), 2, 2)) : -1;
}

void BM_WriteUntilReadable(benchmark::State& state)
{
    SudoRunner runner;
    // A password prompt would stall every write, so the run is skipped instead.
    if (runner.needsPassword()) {
        state.SkipWithError("run as root: the tool then runs without a password");
        return;
    }
    const QString socket =
        QStringLiteral("ventaro-bench-write-%1").arg(QCoreApplication::applicationPid());
    QProcess emulator;
    emulator.start(QStringLiteral(VENTARO_EMULATOR_PATH),
                   {QStringLiteral("--model"), QStringLiteral("MacBookPro8,1"),
                    QStringLiteral("--socket"), socket});
    if (!emulator.waitForStarted()) {
        state.SkipWithError("cannot start smc-emulator");
        return;
    }
    // waitForStarted returns once the process runs, not once its socket accepts connections, hence
    // the pause.
    QThread::msleep(300);
    qputenv("VENTARO_SMC", ("emulator:" + socket).toUtf8());
    SmcConnection smc;

    // /dev/null is no directory, so this path can never be an existing file.
    Settings settings(QStringLiteral("/dev/null/unused.plist"));
    SecretServiceKeyChain keychain;
    Authorization authorization(settings, runner, keychain, true);
    const Bundle bundle(QStringLiteral(VENTARO_BUNDLE_DIR));
    PrivilegedWriter writer(runner, authorization, bundle.pathForResource(QStringLiteral("smc")),
                            QStringLiteral("emulator:") + socket);
    int rpm = 2000;
    for (auto _ : state) {
        // From 2000 the writes go 3000, 3100, 3000 and so on. Each write changes the value, so a
        // stale reading cannot end the wait.
        rpm = rpm == 3000 ? 3100 : 3000;
        writer.setKey_external(QStringLiteral("F0Mn"), tohex(rpm));
        QElapsedTimer waited;
        waited.start();
        while (minimumSpeed(smc) != rpm) {
            // Lets queued events run for up to 1 ms between reads.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            // After 5 s the run is marked skipped and the wait ends.
            if (waited.elapsed() > 5000) {
                state.SkipWithError("the value never arrived");
                break;
            }
        }
    }
    emulator.kill();
    emulator.waitForFinished();
}

// Real time, because the work happens in other processes and this process's CPU time would miss
// it.
BENCHMARK(BM_WriteUntilReadable)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication exists, so the benchmark runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
