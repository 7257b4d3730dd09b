// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point: wires the application object, the services and the controller.
#include <QApplication>
#include <QMessageBox>
#include <QStyle>
#include <QUrl>

#include "ApplicationStyle.h"
#include "Bundle.h"
#include "CommandLine.h"
#include "DBusInterface.h"
#include "Dialogs.h"
#include "FreedesktopNotifier.h"
#include "Logging.h"
#include "PowerEvents.h"
#include "PowerSources.h"
#include "SecretServiceKeyChain.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "SudoRunner.h"
#include "SystemService.h"
#include "TerminationSignals.h"
#include "Translations.h"
#include "Ventaro.h"
#include "WidgetResources.h"
#include "WindowActions.h"

int main(int argc, char* argv[])
{
    if (const auto status = ventaro::CommandLine::execHeadlessIfAsked(argc, argv))
        return *status;
    if (const auto status = ventaro::CommandLine::runIfClient(argc, argv))
        return *status;
    // A pass repaints a few small readings. With X shared memory every such
    // paint first waits for a round trip to the X server, which may still be
    // reading the segment; sent over the socket it waits for nothing. Read
    // when the X connection opens; children never see it. A user's own
    // setting stands.
    const bool turnsSharedMemoryOff = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (turnsSharedMemoryOff)
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    if (turnsSharedMemoryOff)
        qunsetenv("QT_XCB_NO_MITSHM");
    QApplication::setApplicationName(QStringLiteral("ventaro"));
    // No display name: Qt would add it to every window's title ("Ventaro -
    // Manual Mode — Ventaro"), which are complete as they are.
    QApplication::setDesktopFileName(QStringLiteral("org.ventaro.Ventaro"));
    ventaro::initWidgetResources();
    QApplication::setStyle(new ventaro::ApplicationStyle(QApplication::style()->name()));

    const ventaro::Bundle bundle = ventaro::Bundle::ofRunningExecutable();
    const ventaro::Translations translations(bundle);

    ventaro::SingleInstance instance(QDBusConnection::sessionBus());
    if (instance.notifyRunningInstance())
        return 0;
    // Another start may have claimed it in between.
    if (!instance.listen() && instance.notifyRunningInstance())
        return 0;

    ventaro::Settings settings(ventaro::Settings::defaultFilePath());
    // Whatever way the application ends, what changed last is on disk.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &settings,
                     [&settings] { settings.synchronize(); });
    ventaro::FreedesktopNotifier notifier;
    ventaro::MessageBoxDialogs dialogs;
    ventaro::SudoRunner runner;
    ventaro::SecretServiceKeyChain keychain;
    const auto powerEvents = ventaro::createPowerEvents();
    const auto powerSources = ventaro::createPowerSources();
    // While it runs, the system service controls the fans, and this instance
    // hands the user's commands to it.
    ventaro::SystemService systemService(QDBusConnection::systemBus());
    ventaro::Ventaro controller({&settings,
                                 &bundle,
                                 &notifier,
                                 &dialogs,
                                 &runner,
                                 &keychain,
                                 powerEvents.get(),
                                 powerSources.get(),
                                 {},
                                 {},
                                 {},
                                 {},
                                 {},
                                 QUrl(bundle.infoValue(QStringLiteral("SUFeedURL")).toString()),
                                 nullptr,
                                 &systemService});
    if (!controller.isLoaded()) {
        QMessageBox::critical(nullptr, QStringLiteral("Ventaro"),
                              QCoreApplication::translate("main",
                                                          "Ventaro cannot start because its "
                                                          "installation is incomplete.\n\n%1")
                                  .arg(controller.loadError()));
        return 1;
    }
    // Closing the window never ends fan control. Without a system tray the
    // process is still reachable: starting Ventaro again brings the window back
    // (SingleInstance), and the window's status bar says so. A tray that turns
    // up later takes the status items, so the choice cannot hang on whether
    // one is there at start.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(
        &instance, &ventaro::SingleInstance::reopenRequested, &controller, [&controller] {
            controller.applicationShouldHandleReopen(ventaro::WindowActions::hasVisibleWindows());
        });
    ventaro::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &ventaro::TerminationSignals::terminationRequested,
                     &controller, &ventaro::Ventaro::quitOnRequest);
    // Qt ends the process with exit() when the display goes away: the way out
    // runs from there too.
    const ventaro::UnexpectedExit displayLoss([&controller] {
        qCWarning(lcStartup) << "the process is ending without its display: quitting";
        controller.applicationWillTerminate();
    });
    controller.awakeFromNib();
    // A quit asked for during start-up (an unsupported machine, a signal while
    // a question was up) would be forgotten by exec(): end here instead.
    if (controller.isTerminating()) {
        controller.applicationWillTerminate();
        return 0;
    }
    // Calls from the bus are taken once the start is complete, so that the
    // start's own choice of mode cannot undo one made from outside.
    ventaro::DBusInterface bus(controller.busSubsystems());
    QObject::connect(&controller, &ventaro::Ventaro::launched, &bus,
                     [&bus] { bus.exportOn(QDBusConnection::sessionBus()); });
    return QApplication::exec();
}
