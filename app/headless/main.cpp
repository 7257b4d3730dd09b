// SPDX-License-Identifier: GPL-3.0-or-later
// ventaro-headless, what `ventaro --headless` hands over to: the control core
// with no window, no tray and no display, for machines without a desktop and
// for the system service.
//
//   ventaro --headless [--settings FILE]
//
// It reads the user's settings (or FILE), makes the same monitor passes and
// applies the same fan settings at start as the desktop application, follows
// sleep and wake through logind and restores the fans on SIGTERM and SIGINT
// when "resetD" asks for it; SIGHUP reads FILE again and applies it (the
// service's reload). Run as root it writes without a password and is
// the system service, on the system bus; run by a user it is that user's
// instance on the session bus, and a write, which needs the administrator
// password, is dropped with a line in the log saying so. Either way it owns
// the bus name of Ventaro, so that two controllers never set the fans at once.
//
//   ventaro --headless --check-smc
//
// says whether there is an SMC to control (the system service's unit asks it
// before each start).
//
// Exit status: 0 ended on a signal (or, with --check-smc, an SMC is there), 1
// it cannot run here (no SMC, a machine not in the list, another controller),
// 2 bad usage, 3 it lost the bus name it owned (the bus ended or dropped its
// connection): the fans are restored as on a signal, and a service manager may
// start it again.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTextStream>

#include <memory>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include "Authorization.h"
#include "AutomaticControl.h"
#include "BusNameKeeper.h"
#include "ControlCore.h"
#include "DBusInterface.h"
#include "FanMonitor.h"
#include "JournalLog.h"
#include "Logging.h"
#include "PolkitAuthority.h"
#include "PowerEvents.h"
#include "PowerSources.h"
#include "ReloadSignal.h"
#include "SecretServiceKeyChain.h"
#include "ServiceResume.h"
#include "Settings.h"
#include "SmcConnection.h"
#include "SudoRunner.h"
#include "TerminationSignals.h"

namespace ventaro {
namespace {

constexpr int kLostTheBus = 3;

// Where the smc tool and the machine list are, seen from this program's folder:
// the bundle's Resources holds all three; installed, the program is in the
// helpers' folder with the smc tool, and the machine list in the data folder.
struct Layout
{
    QString smcTool;
    QString machineList;
};

Layout layoutOf(const QString& dir)
{
    QString list = dir + QStringLiteral("/Machines.plist");
    if (!QFileInfo::exists(list))
        list = QDir::cleanPath(
            dir + QStringLiteral("/" VENTARO_INSTALL_DATA_FROM_HELPERS "/Machines.plist"));
    return {dir + QStringLiteral("/smc"), list};
}

// What the desktop's alert says when no SMC is reached, for the log.
QString whyNoSmc(const SmcAbsence& absence)
{
    switch (absence.cause) {
    case SmcAbsence::UnknownChoice:
        return QStringLiteral("VENTARO_SMC is set to \"%1\", which names no SMC (use applesmc, "
                              "applesmc:DIR, emulator or emulator:NAME, or unset it)")
            .arg(absence.choice);
    case SmcAbsence::NothingFound:
        return QStringLiteral("there is no applesmc device in %1 and no SMC emulator listens; on "
                              "a Mac, load the driver with \"modprobe applesmc\"")
            .arg(absence.location);
    case SmcAbsence::NoAppleSmc:
        return QStringLiteral("VENTARO_SMC names the applesmc device in %1, but there is none")
            .arg(absence.location);
    case SmcAbsence::NoEmulator:
        return QStringLiteral("VENTARO_SMC names the SMC emulator on the socket \"%1\", but none "
                              "listens there")
            .arg(absence.location);
    case SmcAbsence::NoPermission:
        return QStringLiteral("the SMC at %1 is there, but this user may not use it")
            .arg(absence.location);
    case SmcAbsence::NotAnswering:
        return QStringLiteral("the SMC at %1 is there, but it did not answer")
            .arg(absence.location);
    }
    return {};
}

// Nobody can type a password here: every request is answered with a cancel,
// which drops the writes that wait for it, and the log says why once.
void refuseRequestsForPasswords(Authorization& authorization)
{
    QObject::connect(
        &authorization, &Authorization::passwordNeeded, &authorization,
        [&authorization, told = false]() mutable {
            if (!told) {
                qCWarning(lcAuth) << "a write needs the administrator password, which cannot be "
                                     "asked without a window: the write is dropped. Run ventaro "
                                     "--headless as root, or use the desktop application, to set "
                                     "the fans";
                told = true;
            } else {
                qCDebug(lcAuth) << "a write that needs the password is dropped";
            }
            // Not from within the request's own signal.
            QMetaObject::invokeMethod(
                &authorization,
                [&authorization] { authorization.cancel(Authorization::Canceller::Application); },
                Qt::QueuedConnection);
        });
}

// Owns Ventaro's bus name. False when another process owns it: that one
// controls the fans. Without a bus, or when the bus refuses the name for
// another reason, the fans are still controlled, and the log says why the
// command line cannot reach this one.
bool claimBusName(QDBusConnection& bus, const char* busKind, bool& owned)
{
    owned = false;
    if (!bus.isConnected()) {
        qCWarning(lcStartup).noquote()
            << "no" << busKind << "bus: the command line cannot reach this instance";
        return true;
    }
    const auto claimed = bus.interface()->registerService(
        QString::fromLatin1(DBusInterface::kService), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!claimed.isValid()) {
        qCWarning(lcStartup).noquote() << "cannot own" << DBusInterface::kService << "on the"
                                       << busKind << "bus:" << claimed.error().message()
                                       << "- the command line cannot reach this instance";
        return true;
    }
    if (claimed.value() != QDBusConnectionInterface::ServiceRegistered) {
        qCCritical(lcStartup).noquote()
            << "another Ventaro owns" << DBusInterface::kService << "on the" << busKind
            << "bus and controls the fans: quitting, so that two controllers do not set them "
               "at once";
        return false;
    }
    owned = true;
    return true;
}

// Whether there is an SMC to control, for the system service's unit to ask
// before it starts the service: without one, the service is skipped (not
// failed, nor restarted in a loop) and the line says what is missing.
int checkSmc()
{
    // The SMC library's and the connection's own lines say less than the
    // reason below: they go nowhere, for one line in the journal.
    QLoggingCategory::setFilterRules(QStringLiteral("ventaro.smc.warning=false"));
    const int savedErr = ::dup(STDERR_FILENO);
    if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    const bool found = SmcConnection().isOpen();
    if (savedErr >= 0) {
        ::dup2(savedErr, STDERR_FILENO);
        ::close(savedErr);
    }
    if (found)
        return 0;
    QTextStream(stderr) << "Ventaro does not start: " << whyNoSmc(diagnoseMissingSmc())
                        << ". Enabled, the service starts once the SMC is there.\n";
    return 1;
}

int run(const QString& settingsPath)
{
    // First, so that a signal during the start is not lost: it is handled
    // once the event loop runs, and the way out restores the fans.
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, qApp,
                     [] { QCoreApplication::exit(0); });
    // After the termination signals, whose SIGHUP it takes over.
    ReloadSignal reloadSignal;

    // Root needs no password: it is the system service. A user's instance is
    // the session's.
    const bool asRoot = ::geteuid() == 0;
    const char* busKind = asRoot ? "system" : "session";
    QDBusConnection bus = asRoot ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();

    Settings settings(settingsPath);
    SudoRunner runner;
    SecretServiceKeyChain keychain;
    const auto powerEvents = createPowerEvents();
    const auto powerSources = createPowerSources();
    const Layout layout = layoutOf(QCoreApplication::applicationDirPath());
    ControlCore core({&settings, nullptr, &runner, &keychain, powerEvents.get(), powerSources.get(),
                      layout.machineList, layout.smcTool});
    QObject::connect(&reloadSignal, &ReloadSignal::reloadRequested, &core, [&core, &settings] {
        if (core.reloadSettings())
            qCInfo(lcStartup).noquote() << "settings read again from" << settings.filePath();
    });
    const QString model = core.model().isEmpty() ? QStringLiteral("unknown") : core.model();
    if (!core.connection().isOpen()) {
        qCCritical(lcStartup).noquote()
            << "cannot reach the SMC:" << whyNoSmc(diagnoseMissingSmc()) << "- quitting";
        return 1;
    }
    if (!core.supported()) {
        qCCritical(lcStartup).noquote() << "model" << model << "is not in the machine list"
                                        << layout.machineList << ": quitting";
        return 1;
    }
    bool ownsName = false;
    if (!claimBusName(bus, busKind, ownsName))
        return 1;
    // Without its name nobody can reach it, and a desktop instance takes the
    // fans: told from the event loop on, however early the name is lost.
    std::unique_ptr<BusNameKeeper> keeper;
    if (ownsName) {
        keeper = std::make_unique<BusNameKeeper>(bus, QString::fromLatin1(DBusInterface::kService));
        QObject::connect(keeper.get(), &BusNameKeeper::lost, qApp, [busKind](const QString& why) {
            qCCritical(lcStartup).noquote()
                << why << "on the" << busKind << "bus: quitting, to be started again";
            QCoreApplication::exit(kLostTheBus);
        });
    }

    core.registerForSleepWakeNotification();
    core.createSubsystems();
    refuseRequestsForPasswords(*core.authorization());
    // However the event loop ends, the fans are restored when asked to and the
    // settings saved.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &core,
                     [&core] { core.finishForQuit(); });
    core.monitor()->start();
    core.applyStartSettings();
    // The system service starts again as its user left it: after a restart,
    // a crash or a reboot, nobody is there to choose again.
    std::unique_ptr<ServiceResume> resume;
    if (asRoot)
        resume = std::make_unique<ServiceResume>(settings, *core.automaticControl());

    // Calls from the bus are taken once the start's own choice of mode is made.
    // On the system bus any user may call: a change needs polkit's consent.
    const auto callers =
        asRoot ? createPolkitAuthority(QString::fromLatin1(DBusInterface::kControlAction))
               : nullptr;
    DBusInterface object({&*core.machine(),
                          core.monitor(),
                          core.authorization(),
                          core.automaticControl(),
                          core.manualControl(),
                          {},
                          callers.get(),
                          &settings});
    if (ownsName)
        object.exportOn(bus);
    qCInfo(lcStartup).noquote() << "controlling the fans of" << model << "without a window, as"
                                << (asRoot ? "root" : "a user") << "on the" << busKind
                                << "bus; settings in" << settings.filePath();
    const int status = QCoreApplication::exec();
    core.deregisterForSleepWakeNotification();
    return status;
}

} // namespace
} // namespace ventaro

int main(int argc, char* argv[])
{
#ifdef __GLIBC__
    // A block of a megabyte or more (a long message from the bus) is the
    // system's again once freed. glibc's own threshold rises to the largest
    // block freed, after which such blocks stay in the heap: a few long calls
    // would leave the service holding tens of megabytes for good.
    ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ventaro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VENTARO_VERSION));
    ventaro::installJournalLog();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Watches and sets the fan speeds with no window, as a service. Run as "
                       "root it is the system service; run by a user, its writes need the "
                       "administrator password, which it cannot ask for."));
    parser.addOption(
        {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help.")});
    parser.addOption({QStringLiteral("version"), QStringLiteral("Prints Ventaro's version.")});
    parser.addOption({QStringLiteral("check-smc"),
                      QStringLiteral("Exits with status 0 when there is an SMC to control, "
                                     "else says what is missing and exits with status 1.")});
    parser.addOption({QStringLiteral("settings"),
                      QStringLiteral("Reads and keeps the settings in FILE instead of the "
                                     "user's own."),
                      QStringLiteral("FILE")});
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        err << (parser.errorText().isEmpty() ? QStringLiteral("Unexpected argument: %1")
                                                   .arg(parser.positionalArguments().constFirst())
                                             : parser.errorText())
            << '\n'
            << "Try \"ventaro --headless --help\".\n";
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        // Started as "ventaro --headless": the usage line says that, not this
        // program's path.
        QString help = parser.helpText();
        help.replace(0, help.indexOf(QLatin1Char('\n')),
                     QStringLiteral("Usage: ventaro --headless [options]"));
        out << help;
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        out << "ventaro " << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }
    if (parser.isSet(QStringLiteral("check-smc")))
        return ventaro::checkSmc();
    return ventaro::run(parser.isSet(QStringLiteral("settings"))
                            ? parser.value(QStringLiteral("settings"))
                            : ventaro::Settings::defaultFilePath());
}
