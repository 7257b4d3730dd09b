// SPDX-License-Identifier: GPL-3.0-or-later
// The object as the system service exports it: on a private system bus with the
// package's bus policy and a mock polkit, the methods that change the fans ask
// polkit for every caller but root, and the properties are open to all. Other
// users are the `ventaro` command line run as nobody (when the test is root).
// A desktop instance beside a stand-in of the service leaves the fans to it.
#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>

#include <unistd.h>

#include "AppTestSupport.h"
#include "AutomaticControl.h"
#include "CommandLine.h"
#include "DBusInterface.h"
#include "FanMonitor.h"
#include "ManualControl.h"
#include "NumberAdditions.h"
#include "ServiceDeference.h"
#include "SettingsKeys.h"
#include "StatusItem.h"
#include "StatusItems.h"
#include "SystemBusPolkitAuthority.h"
#include "SystemService.h"

namespace ventaro::test {
namespace {

struct CliRun
{
    int status = -1;
    QString out, err;
};

// Fixture that exports the app's own DBusInterface on the private system bus and claims its name,
// with a SystemBusPolkitAuthority deciding who may call the changing methods. Each test then
// drives it from separate processes, so that the callers are other users.
class AppSystemBus : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Both the connection and polkit's name must be there. Without them the test is skipped
        // rather than failed, so a plain run on a developer machine stays green.
        if (!bus.isConnected() || !bus.interface()->isServiceRegistered(
                                      QString::fromLatin1(SystemBusPolkitAuthority::kService)))
            GTEST_SKIP() << "no private system bus with polkit: run through dbus-test-launcher.py "
                            "--system-policy FILE --system-template polkitd";
        runner.immediate = true;
        // These key values are what the later `--status` and `--sensors` runs must print back: two
        // fans and a CPU die temperature of 40.0 °C.
        smc->keys["F0Ac"] = fanSpeed(0x1F, 0x40); // 2000 rpm
        smc->keys["F1Ac"] = fanSpeed(0x2E, 0xE0); // 3000 rpm
        smc->keys["TC0D"] = temperature(40, 0);
        start(QStringLiteral("MacBookPro10,1"));
        // The panel's password stands for the service's root: the writes go through.
        authorize();
        authority = std::make_unique<SystemBusPolkitAuthority>(
            bus, QString::fromLatin1(DBusInterface::kControlAction));
        // The app's own subsystems are reused, with only the caller check swapped for the
        // polkit-backed authority. The exported object therefore changes the same fans that
        // writes() observes.
        DBusInterface::Subsystems subsystems = app->busSubsystems();
        subsystems.callers = authority.get();
        object = std::make_unique<DBusInterface>(std::move(subsystems));
        // The ASSERTs return from SetUp on failure and leave `object` set, so TearDown still tries
        // to release the name.
        ASSERT_TRUE(object->exportOn(bus));
        ASSERT_TRUE(bus.registerService(QString::fromLatin1(DBusInterface::kService)));
        // Fills the monitor before any test reads it, so status queries answer with the key values
        // set above.
        app->monitor()->readFanData();
    }

    void TearDown() override
    {
        // The name was only claimed once `object` existed. A skipped SetUp leaves `object` null,
        // and there is nothing to release.
        if (object)
            bus.unregisterService(QString::fromLatin1(DBusInterface::kService));
        // The object is destroyed before the authority because `subsystems.callers` holds the
        // authority as a raw pointer.
        object.reset();
        authority.reset();
        AppFixture::TearDown();
    }

    // Tells the polkit mock which actions it grants: the control action alone, or none. An ASSERT
    // failure here returns only from this helper, though it still fails the test.
    void polkitAllows(bool allowed)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(SystemBusPolkitAuthority::kService),
            QString::fromLatin1(SystemBusPolkitAuthority::kPath),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("SetAllowed"));
        call << (allowed ? QStringList{QString::fromLatin1(DBusInterface::kControlAction)}
                         : QStringList{});
        ASSERT_EQ(bus.call(call).type(), QDBusMessage::ReplyMessage);
    }

    // `ventaro OPTIONS` (or another program's) as a user other than root,
    // while this process serves.
    static CliRun asAnotherUser(const QStringList& options,
                                const QString& program = QStringLiteral(VENTARO_TEST_EXECUTABLE))
    {
        // The child process gets its own environment, so that it looks nothing up in the test's
        // user folders.
        QProcess ventaro;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Root's own folder, which nobody may use.
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
        ventaro.setProcessEnvironment(environment);
        // As root, setpriv drops the real and effective uid and gid to 65534 and clears
        // supplementary groups, so the bus sees a caller other than root. A non-root test already
        // is such a caller.
        if (::getuid() == 0)
            ventaro.start(QStringLiteral("setpriv"),
                          QStringList{QStringLiteral("--reuid=65534"),
                                      QStringLiteral("--regid=65534"),
                                      QStringLiteral("--clear-groups"), program} +
                              options);
        else
            ventaro.start(program, options);
        // Spying after start() still catches the signal, because `finished` is only emitted while
        // events are processed, and none run between these lines.
        QSignalSpy finished(&ventaro, &QProcess::finished);
        // Waits up to 30 s while this process keeps serving the bus. On a timeout the expectation
        // fails, but whatever was printed so far is still returned.
        EXPECT_TRUE(finished.wait(30000));
        return {ventaro.exitCode(), QString::fromLocal8Bit(ventaro.readAllStandardOutput()),
                QString::fromLocal8Bit(ventaro.readAllStandardError())};
    }

    // Calls the polkit mock's `method` with `arguments`; its reply.
    QDBusMessage polkitMock(const QString& method, const QVariantList& arguments = {})
    {
        // Differs from polkitAllows in failing non-fatally, so the caller gets the reply back (for
        // example GetMethodCalls' recorded calls) even on an error reply.
        QDBusMessage call =
            QDBusMessage::createMethodCall(QString::fromLatin1(SystemBusPolkitAuthority::kService),
                                           QString::fromLatin1(SystemBusPolkitAuthority::kPath),
                                           QStringLiteral("org.freedesktop.DBus.Mock"), method);
        call.setArguments(arguments);
        const QDBusMessage reply = bus.call(call);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply;
    }

    // tests/support/bus-caller.py with `options`, run by the user `uid`
    // (root's own run when the test is not root), while this process serves.
    static std::unique_ptr<QProcess> callerAs(uint uid, const QStringList& options)
    {
        // Unlike asAnotherUser, this returns while the script still runs. The test reads its lines
        // as they come, with linesOf spinning this process's events so that its calls are
        // answered. The environment is inherited unchanged.
        auto caller = std::make_unique<QProcess>();
        const QString script = QStringLiteral(VENTARO_TEST_BUS_CALLER);
        if (::getuid() == 0)
            caller->start(QStringLiteral("setpriv"),
                          QStringList{QStringLiteral("--reuid=%1").arg(uid),
                                      QStringLiteral("--regid=%1").arg(uid),
                                      QStringLiteral("--clear-groups"), script} +
                              options);
        else
            caller->start(script, options);
        EXPECT_TRUE(caller->waitForStarted());
        return caller;
    }

    // The lines `caller` has printed, once it has printed `count` (or after
    // 90 s: a text of 32 MiB takes its time on a busy machine).
    static QStringList linesOf(QProcess& caller, qsizetype count, QStringList& lines)
    {
        // Reads in 10 ms slices of event processing, because the script's calls are served by this
        // very process. `lines` is appended to, so a later call continues where an earlier one
        // stopped. More than `count` lines may come back when several are readable at once.
        const QDeadlineTimer deadline(90000);
        while (lines.size() < count && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            while (caller.canReadLine())
                lines << QString::fromUtf8(caller.readLine()).trimmed();
        }
        return lines;
    }

    // The default system bus connection; under the test launcher it is the private bus, and it is
    // both the one the object is exported on and the one the polkit mock is reached through.
    QDBusConnection bus = QDBusConnection::systemBus();
    std::unique_ptr<SystemBusPolkitAuthority> authority;
    std::unique_ptr<DBusInterface> object;
};

// Every line logged in "ventaro.auth" while it lives.
class AuthLog
{
public:
    // The handler must be a captureless lambda to convert to QtMessageHandler, which is why the
    // lines live in a static list. Messages of other categories are dropped, not passed on, while
    // an AuthLog lives. Constructing a second AuthLog clears the first one's lines.
    AuthLog()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& context, const QString& message) {
                if (context.category && QLatin1String(context.category) == "ventaro.auth")
                    s_lines << message;
            });
    }
    // Puts back whatever handler was installed before, including Qt's default one.
    ~AuthLog() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// Cases run in order on one app. runner.runs is cleared per case, so each case's writes() shows
// only its own run. For example, the allowed case expects both fans' minimum keys at 3000, while
// the refused ones expect none.
TEST_F(AppSystemBus, PolkitDecidesForOtherUsersAndTheReadingsAreOpenToAll)
{
    const QStringList speed{QStringLiteral("--set-speed"), QStringLiteral("3000")};
    const struct
    {
        QStringList options;
        bool allowed;
        int status;
        QStringList writes;
        const char* mode;
    } cases[] = {
        {speed,
         true,
         0,
         {QStringLiteral("F0Mn=") + tohex(3000), QStringLiteral("F1Mn=") + tohex(3000)},
         "manual"},
        {speed, false, CommandLine::kNotAuthorized, {}, "manual"},
        {{QStringLiteral("--mode"), QStringLiteral("auto")},
         false,
         CommandLine::kNotAuthorized,
         {},
         "manual"},
    };
    for (const auto& c : cases) {
        // Labels failures, for example "--set-speed 3000 refused".
        SCOPED_TRACE(c.options.join(' ').toStdString() + (c.allowed ? " allowed" : " refused"));
        runner.runs.clear();
        polkitAllows(c.allowed);
        const CliRun run = asAnotherUser(c.options);
        // The error text is printed on failure, since it carries the CLI's reason.
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_EQ(writes(), c.writes);
        if (c.allowed)
            EXPECT_EQ(run.err, QString());
        else
            EXPECT_EQ(run.err,
                      QStringLiteral("The system service did not authorize the change: "
                                     "polkit did not authorize org.ventaro.Ventaro.control.\n"
                                     "Run the command with sudo, or as a user polkit "
                                     "authorizes.\n"));
    }

    // Polkit refuses everything, and still anyone reads the fans.
    const CliRun status = asAnotherUser({QStringLiteral("--status")});
    // This is asked after the last case left polkit refusing, so it shows reading needs no
    // authorization. The mode is still manual because the refused `--mode auto` changed nothing.
    EXPECT_EQ(status.status, 0) << status.err.toStdString();
    EXPECT_EQ(status.out, QStringLiteral("Mode: manual\nCPU temperature: 40.0 \u00B0C\n"
                                         "Fan 1: 2000 rpm\nFan 2: 3000 rpm\n"));
}

TEST_F(AppSystemBus, TheSensorFollowedIsPolkitsToChangeAndTheSensorsAreOpenToAll)
{
    // dbus-send calls the method directly, without the CLI, so the bus error name itself is
    // checked.
    const QString dbusSend = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
    if (dbusSend.isEmpty())
        GTEST_SKIP() << "dbus-send is not installed";
    // Runs dbus-send as the other user through asAnotherUser's `program` argument, with the sensor
    // passed as a D-Bus string.
    const auto setControlSensor = [&dbusSend](const char* sensor) {
        return asAnotherUser(
            {QStringLiteral("--system"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=") + QString::fromLatin1(DBusInterface::kService),
             QString::fromLatin1(DBusInterface::kPath),
             QString::fromLatin1(DBusInterface::kInterface) + QStringLiteral(".SetControlSensor"),
             QStringLiteral("string:") + QString::fromLatin1(sensor)},
            dbusSend);
    };
    const struct
    {
        const char* sensor;
        bool allowed;
        // The exit status follows from this: 1 when an error is expected, 0 when the call is
        // taken.
        const char* says; // nullptr: taken
        const char* stored;
    } cases[] = {
        {"hottest", false,
         "org.ventaro.Ventaro.Error.NotAuthorized: polkit did not authorize "
         "org.ventaro.Ventaro.control",
         ""},
        // A bad value is refused before polkit is asked.
        {"gpu", true, "org.freedesktop.DBus.Error.InvalidArgs: \"gpu\" is not", ""},
        {"hottest", true, nullptr, "hottest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sensor) + (c.allowed ? " allowed" : " refused"));
        polkitAllows(c.allowed);
        const CliRun run = setControlSensor(c.sensor);
        EXPECT_EQ(run.status, c.says ? 1 : 0) << run.err.toStdString();
        if (c.says) {
            EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << run.err.toStdString();
        }
        // The cases share the settings in order. The stored value stays empty through both
        // refusals and becomes "hottest" only with the third case.
        EXPECT_EQ(settings().stringForKey(key::ControlSensor), QLatin1String(c.stored));
    }

    polkitAllows(false);
    // Rereads the sensors after the sensor change, so that the listing marks TC0D as the one
    // automatic control follows.
    app->monitor()->readFanData();
    const CliRun sensors = asAnotherUser({QStringLiteral("--sensors")});
    EXPECT_EQ(sensors.status, 0) << sensors.err.toStdString();
    EXPECT_EQ(sensors.out,
              QStringLiteral("TC0D  CPU die    40.0 \u00B0C  (followed by automatic control)\n"))
        << sensors.err.toStdString();
    // runner.runs is never cleared in this test, so this covers all of it: changing the followed
    // sensor wrote no fan key.
    EXPECT_EQ(writes(), QStringList());
}

TEST_F(AppSystemBus, RootIsAllowedWithoutPolkit)
{
    // Only a root test process can open a root connection to test the exemption.
    if (::getuid() != 0)
        GTEST_SKIP() << "the caller must be root";
    polkitAllows(false);
    // A second named connection sends the call, so it comes from another unique name than the one
    // serving it. Both still belong to root.
    QDBusConnection root =
        QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("root"));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(DBusInterface::kService), QString::fromLatin1(DBusInterface::kPath),
        QString::fromLatin1(DBusInterface::kInterface), QStringLiteral("SetSpeed"));
    call << 3000;
    // The call is asynchronous and the loop spins events, because the answer comes from this same
    // process's exported object, which only runs while events are processed.
    const QDBusPendingCall pending = root.asyncCall(call, 10000);
    while (!pending.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(pending.reply().type(), QDBusMessage::ReplyMessage)
        << pending.reply().errorMessage().toStdString();
    // Despite polkit refusing everything, root's call wrote both fans at 3000.
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=") + tohex(3000),
                                     QStringLiteral("F1Mn=") + tohex(3000)}));
    // Releases the named connection, so a later test does not reuse it.
    QDBusConnection::disconnectFromBus(QStringLiteral("root"));
}

// Another user sends a text (or calls an object path) as long as the bus
// carries: the answer does not repeat it (one that did would be longer than the
// bus carries, and the bus would drop this service's connection and its name
// with it).
TEST_F(AppSystemBus, AnArgumentAsLongAsTheBusCarriesIsRefusedWithoutRepeatingIt)
{
    // Polkit allows, so each refusal below must come from the argument or the bus policy, never
    // from polkit.
    polkitAllows(true);
    // Passed as it stands to the caller script, which expands it.
    const QString longest = QStringLiteral("string-to-limit");
    // A valid interface name for Properties.Get, so that only the property name is the long
    // argument.
    const QString ours = QStringLiteral("string:") + QString::fromLatin1(DBusInterface::kInterface);
    const struct
    {
        QStringList call;
        const char* error;
    } cases[] = {
        {{QStringLiteral("SetControlSensor"), longest}, "InvalidArgs: the sensor given is"},
        {{QStringLiteral("org.freedesktop.DBus.Properties.Get"), ours, longest},
         "UnknownProperty: no property xxx"},
        {{QStringLiteral("org.freedesktop.DBus.Properties.GetAll"), longest},
         "InvalidArgs: the interface named is"},
        // Refused by the bus's policy: the bus library's answer would repeat the path.
        {{QStringLiteral("--path-to-limit"), QStringLiteral("StopAutomaticControl")},
         "AccessDenied: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call.join(QLatin1Char(' ')).toStdString());
        // A fresh caller process for each case, run as user 65534.
        const auto caller = callerAs(65534, c.call);
        QStringList lines;
        // The script prints two lines per call, and the first holds the error name and message.
        // The stderr dump on failure tells why lines are missing.
        linesOf(*caller, 2, lines);
        ASSERT_EQ(lines.size(), 2) << caller->readAllStandardError().toStdString();
        EXPECT_TRUE(lines.constFirst().startsWith(QStringLiteral("org.freedesktop.DBus.Error.") +
                                                  QString::fromLatin1(c.error)))
            << lines.constFirst().left(300).toStdString();
        // The answer stays under 1000 characters, so the long argument was not echoed back.
        EXPECT_LT(lines.constFirst().size(), 1000);
        EXPECT_TRUE(bus.isConnected());
        EXPECT_TRUE(
            bus.interface()->isServiceRegistered(QString::fromLatin1(DBusInterface::kService)));
        // Its end lets the events of this process run: it may wait for this service.
        QSignalSpy ended(caller.get(), &QProcess::finished);
        // State is checked first because a process that has already ended emits no further
        // `finished` signal for the spy to catch.
        EXPECT_TRUE(caller->state() == QProcess::NotRunning || ended.wait(60000));
    }
    // Over all four cases, nothing was stored and no fan was written.
    EXPECT_EQ(settings().stringForKey(key::ControlSensor), QString());
    EXPECT_EQ(writes(), QStringList());
}

// One user's calls wait for polkit (their authentication dialogue stays open):
// beyond a few, they are answered at once, said once in the log, and another
// user whom polkit authorizes still gets through.
TEST_F(AppSystemBus, OneUsersStalledAuthorizationsLeaveRoomForAnother)
{
    // Two distinct non-root users (65534 and 1) are needed, so the test process must be root to
    // switch to them.
    if (::getuid() != 0)
        GTEST_SKIP() << "the callers must be two users other than root";
    const AuthLog log;
    polkitAllows(false);
    // Clears polkit's record of calls, so the count of CheckAuthorization calls below includes
    // only this test's.
    polkitMock(QStringLiteral("ClearCalls"));
    // From here on, the mock holds its CheckAuthorization calls unanswered.
    polkitMock(QStringLiteral("SimulateHang"), {true});
    constexpr int kFlood = 150;
    constexpr int kWaiting = SystemBusPolkitAuthority::kWaitingPerUser;
    // The script sends kFlood SetSpeed calls. kWaiting of them are held at polkit, and the other
    // kFlood - kWaiting must be refused at once without reaching it.
    const auto flood = callerAs(65534, {QStringLiteral("--count"), QString::number(kFlood),
                                        QStringLiteral("SetSpeed"), QStringLiteral("int:3000")});
    QStringList refused;
    // Waits only for the immediate refusals; the kWaiting held calls have not been answered yet.
    linesOf(*flood, kFlood - kWaiting, refused);
    ASSERT_EQ(refused.size(), kFlood - kWaiting);
    EXPECT_EQ(refused.filter(QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded: ")).size(),
              refused.size())
        << refused.constFirst().toStdString();

    // The administrator's call reaches polkit, and polkit's consent goes through.
    polkitAllows(true);
    // User 1's call belongs to another user, so 65534's full quota does not turn it away.
    const auto administrator =
        callerAs(1, {QStringLiteral("SetSpeed"), QStringLiteral("int:4000")});
    // GetMethodCalls returns the recorded calls as one array argument, which the loop below counts
    // element by element.
    const auto polkitAsked = [this] {
        return polkitMock(QStringLiteral("GetMethodCalls"), {QStringLiteral("CheckAuthorization")})
            .arguments()
            .value(0)
            .value<QDBusArgument>();
    };
    QStringList answered;
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && !administrator->canReadLine()) {
        const QDBusArgument calls = polkitAsked();
        int count = 0;
        calls.beginArray();
        for (; !calls.atEnd(); ++count)
            calls.asVariant();
        calls.endArray();
        // kWaiting + 1 checks mean the administrator's call has reached polkit alongside the held
        // ones.
        if (count == kWaiting + 1)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Nothing may be answered yet, since polkit still holds every check.
    EXPECT_FALSE(administrator->canReadLine())
        << "answered before polkit was asked: " << administrator->readLine().toStdString();
    // Lets the mock answer the held checks, including the administrator's.
    polkitMock(QStringLiteral("ReleaseHangingCalls"));
    linesOf(*administrator, 2, answered);
    EXPECT_EQ(answered, (QStringList{QStringLiteral("ok"), QStringLiteral("done")}));
    // Only the administrator's SetSpeed wrote the fans, at 4000; none of the flood did.
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=") + tohex(4000),
                                     QStringLiteral("F1Mn=") + tohex(4000)}));
    // Continues the same list up to kFlood + 1 lines. Of these, the kWaiting calls that were held
    // must end as not authorized.
    linesOf(*flood, kFlood + 1, refused);
    EXPECT_EQ(refused.filter(QString::fromLatin1(DBusInterface::kNotAuthorizedError)).size(),
              kWaiting);

    // One line for the refusals at once and polkit's alike.
    EXPECT_EQ(log.lines().filter(QStringLiteral("user 65534")).size(), 1)
        << log.lines().join(QLatin1Char('\n')).toStdString();
    // Turns hanging off again in the mock, which persists between the tests on this bus.
    polkitMock(QStringLiteral("SimulateHang"), {false});
}

// The system service as a desktop instance meets it: the name, its object and
// the calls it took.
class StandInService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ventaro.Ventaro")
    Q_PROPERTY(bool AutomaticControlRunning READ AutomaticControlRunning)
    Q_PROPERTY(QString ControlSensor MEMBER controlSensor)

public:
    // Always reports that its automatic control is not running.
    bool AutomaticControlRunning() const { return false; }
    // Each call is recorded on arrival, refused or not, so the tests can check both order and
    // count.
    QStringList calls;
    // Not empty: SetSpeed and SetControlSensor are refused as polkit refuses
    // them, with this reason.
    QString refusal;
    // Exported through MEMBER as a readable property, and it starts as "cpu". Only an accepted
    // SetControlSensor changes it.
    QString controlSensor = QStringLiteral("cpu");

public slots:
    void SelectMode(const QString& mode) { calls << QStringLiteral("SelectMode ") + mode; }
    void StartAutomaticControl() { calls << QStringLiteral("StartAutomaticControl"); }
    void StopAutomaticControl() { calls << QStringLiteral("StopAutomaticControl"); }
    void SetSpeed(int rpm)
    {
        // Recorded before the refusal check, so refused calls still appear in `calls`.
        calls << QStringLiteral("SetSpeed %1").arg(rpm);
        // sendErrorReply from QDBusContext makes the caller receive this error in place of the
        // slot's normal reply.
        if (!refusal.isEmpty())
            sendErrorReply(QString::fromLatin1(DBusInterface::kNotAuthorizedError), refusal);
    }
    void SetControlSensor(const QString& sensor)
    {
        calls << QStringLiteral("SetControlSensor ") + sensor;
        if (!refusal.isEmpty())
            sendErrorReply(QString::fromLatin1(DBusInterface::kNotAuthorizedError), refusal);
        else
            controlSensor = sensor;
    }
};

class DesktopBesideTheService : public SteadyMachineFixture
{
protected:
    void SetUp() override
    {
        SteadyMachineFixture::SetUp();
        if (!QDBusConnection::systemBus().isConnected() ||
            !QDBusConnection::systemBus().interface()->isServiceRegistered(
                QString::fromLatin1(SystemBusPolkitAuthority::kService)))
            GTEST_SKIP() << "no private system bus: run through dbus-test-launcher.py "
                            "--system-policy FILE --system-template polkitd";
        if (::getuid() != 0)
            GTEST_SKIP() << "only root may own the service's name";
        // The object is exported without the name. Each test calls serviceRuns to decide when the
        // service appears.
        ASSERT_TRUE(service.registerObject(QString::fromLatin1(DBusInterface::kPath), &standIn,
                                           QDBusConnection::ExportAllSlots |
                                               QDBusConnection::ExportAllProperties));
    }

    void TearDown() override
    {
        // The app is stopped before `watch` is destroyed, because launch() handed the app a raw
        // pointer to it.
        stop();
        watch.reset();
        // Puts the systemd mock's unit back to inactive, since the mock outlives each test.
        if (QDBusConnection::systemBus().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.systemd1")))
            unitIs(QStringLiteral("inactive"));
        service.unregisterService(QString::fromLatin1(DBusInterface::kService));
        // Drops the named connection, so the next test's fixture opens a new one.
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
        SteadyMachineFixture::TearDown();
    }

    // The state systemd's stand-in gives the service's unit (added when first set).
    static void unitIs(const QString& state)
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        const QString systemd = QStringLiteral("org.freedesktop.systemd1");
        const QString mock = QStringLiteral("org.freedesktop.DBus.Mock");
        // GetUnit fails while the mock does not know the unit yet. In that case it is added once,
        // then looked up again for its path.
        QDBusMessage getUnit = QDBusMessage::createMethodCall(
            systemd, QStringLiteral("/org/freedesktop/systemd1"),
            QStringLiteral("org.freedesktop.systemd1.Manager"), QStringLiteral("GetUnit"));
        getUnit << QString::fromLatin1(SystemService::kUnit);
        QDBusMessage unit = bus.call(getUnit);
        if (unit.type() != QDBusMessage::ReplyMessage) {
            QDBusMessage add =
                QDBusMessage::createMethodCall(systemd, QStringLiteral("/org/freedesktop/systemd1"),
                                               mock, QStringLiteral("AddMockUnit"));
            add << QString::fromLatin1(SystemService::kUnit);
            ASSERT_EQ(bus.call(add).type(), QDBusMessage::ReplyMessage);
            unit = bus.call(getUnit);
        }
        const QString path = unit.arguments().value(0).value<QDBusObjectPath>().path();
        // Sets the unit's ActiveState through the mock, which raises the property change that the
        // app's SystemService watches.
        QDBusMessage update =
            QDBusMessage::createMethodCall(systemd, path, mock, QStringLiteral("UpdateProperties"));
        update << QStringLiteral("org.freedesktop.systemd1.Unit")
               << QVariantMap{{QStringLiteral("ActiveState"), state}};
        const QDBusMessage updated = bus.call(update);
        ASSERT_EQ(updated.type(), QDBusMessage::ReplyMessage)
            << updated.errorMessage().toStdString();
    }

    void serviceRuns(bool runs)
    {
        const QString name = QString::fromLatin1(DBusInterface::kService);
        ASSERT_TRUE(runs ? service.registerService(name) : service.unregisterService(name));
    }

    // Lets the bus answer until `done` holds; false when it never does.
    static bool busUntil(const std::function<bool()>& done, int waitMs = 10000)
    {
        const QDeadlineTimer deadline(waitMs);
        // `done` is checked once more after the deadline, so a condition met just as time ran out
        // still counts.
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    // Automatic control starts at launch, and the machine's minimum speeds are
    // written back at quit.
    void launch()
    {
        // The watch is created before start(), so the app finds `systemService` set from its first
        // moment.
        watch = std::make_unique<SystemService>(QDBusConnection::systemBus());
        systemService = watch.get();
        start(QStringLiteral("MacBookPro10,1"),
              {{QString(key::AutoStartA), 1}, {QString(key::resetD), 1}});
        // Waits until the watch knows whether the service runs, so `defers()` is settled before
        // the test asks.
        ASSERT_TRUE(busUntil([this] { return watch->isRunning().has_value(); }));
        authorize();
    }

    bool defers() const { return app->serviceDeference()->defers(); }
    QLabel* notice() const { return app->serviceDeference()->notice(); }
    QString trayToolTip() const { return app->statusItems()->statusmenu()->toolTip(); }

    // A connection of its own, so the name's owner is not the connection the app and its watch
    // use.
    QDBusConnection service =
        QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("stand-in"));
    StandInService standIn;
    std::unique_ptr<SystemService> watch;
};

TEST_F(DesktopBesideTheService, StartedBesideItWritesNothingAndHandsTheControlsToIt)
{
    serviceRuns(true);
    launch();
    EXPECT_TRUE(defers());
    // Although AutoStartA was set, no own automatic control timer was started.
    EXPECT_EQ(app->automaticControl()->automatorTimer(), nullptr);
    ASSERT_NE(notice(), nullptr);
    EXPECT_EQ(notice()->text(), ServiceDeference::controlledByService());
    EXPECT_TRUE(trayToolTip().endsWith(QStringLiteral("The system service controls the fans.")))
        << trayToolTip().toStdString();

    // The controls reach the service; this process writes nothing, not even
    // on its way out.
    app->ui().applybuttonauto->click();
    app->ui().applybutton->click();
    app->automaticControl()->selectManual();
    const QStringList expected{
        QStringLiteral("SelectMode manual"),
        QStringLiteral("SetSpeed %1").arg(settings().integerForKey(key::Minspeed1)),
        QStringLiteral("StartAutomaticControl")};
    // Waits for all three, since they arrive over the bus.
    EXPECT_TRUE(busUntil([&] { return standIn.calls.size() >= expected.size(); }));
    // Start asks the service's state first: the calls may end in any order.
    standIn.calls.sort();
    EXPECT_EQ(standIn.calls.join(QStringLiteral(", ")).toStdString(),
              expected.join(QStringLiteral(", ")).toStdString());
    // Polkit's refusal shows under the notice.
    standIn.refusal = QStringLiteral("polkit did not authorize org.ventaro.Ventaro.control");
    // With the refusal now set, the same click gets an error back, and it is appended to the
    // notice.
    app->ui().applybutton->click();
    EXPECT_TRUE(
        busUntil([this] { return notice()->text() != ServiceDeference::controlledByService(); }));
    EXPECT_EQ(notice()->text(), ServiceDeference::controlledByService() +
                                    QStringLiteral("\nThe system service did not authorize the "
                                                   "change: polkit did not authorize "
                                                   "org.ventaro.Ventaro.control."));
    // Started from elsewhere (the session bus), the own controller stops again.
    app->automaticControl()->activeAutomator();
    EXPECT_TRUE(busUntil([this] { return !app->automaticControl()->isRunning(); }));
    // Neither a manual speed nor quitting writes anything, even though resetD asks for minimum
    // speeds at quit.
    app->manualControl()->applyAtValue(3000);
    app->terminate();
    EXPECT_EQ(writes(), QStringList());
}

TEST_F(DesktopBesideTheService, TheSensorChosenHereIsTheServicesAndOursComesBackAfterIt)
{
    // The service already follows TC0D, and the preferences box must show that rather than the
    // desktop's own choice.
    standIn.controlSensor = QStringLiteral("TC0D");
    serviceRuns(true);
    launch();
    ASSERT_TRUE(defers());
    app->openPrefWindow();
    QComboBox* box = app->ui().prefControlSensor;
    ASSERT_TRUE(box);
    const auto shows = [box](const char* sensor) {
        return busUntil(
            [&] { return box->currentData() == QVariant(QString::fromLatin1(sensor)); });
    };
    // setCurrentIndex does not emit `activated`, which Qt sends only for user interaction, so it
    // is emitted here as a click would.
    const auto choose = [box](const char* sensor) {
        const int index = box->findData(QString::fromLatin1(sensor));
        ASSERT_GE(index, 0) << sensor;
        box->setCurrentIndex(index);
        emit box->activated(index);
    };
    EXPECT_TRUE(shows("TC0D"));

    choose("hottest");
    EXPECT_TRUE(busUntil([this] { return !standIn.calls.isEmpty(); }));
    EXPECT_EQ(standIn.calls.join(QStringLiteral(", ")).toStdString(), "SetControlSensor hottest");
    // The service accepted the sensor, and the box follows the service's property.
    EXPECT_EQ(standIn.controlSensor, QStringLiteral("hottest"));
    EXPECT_TRUE(shows("hottest"));

    // Refused: said under the notice, and the box shows the service's sensor again.
    standIn.refusal = QStringLiteral("polkit did not authorize org.ventaro.Ventaro.control");
    choose("cpu");
    EXPECT_TRUE(
        busUntil([this] { return notice()->text() != ServiceDeference::controlledByService(); }));
    EXPECT_EQ(notice()->text(), ServiceDeference::controlledByService() +
                                    QStringLiteral("\nThe system service did not authorize the "
                                                   "change: polkit did not authorize "
                                                   "org.ventaro.Ventaro.control."));
    // After the refusal, the box returns to the service's sensor, "hottest", not the "cpu" chosen.
    EXPECT_TRUE(shows("hottest"));
    EXPECT_EQ(standIn.calls.join(QStringLiteral(", ")).toStdString(),
              "SetControlSensor hottest, SetControlSensor cpu");

    // Without the service, this instance's own choice (none stored: the CPU) is back.
    serviceRuns(false);
    ASSERT_TRUE(busUntil([this] { return !defers(); }));
    // The service's sensor was never stored as this instance's own choice.
    EXPECT_FALSE(settings().hasStoredValue(key::ControlSensor));
    EXPECT_TRUE(shows("cpu"));
}

TEST_F(DesktopBesideTheService, TheFansComeBackWhenTheServiceEnds)
{
    serviceRuns(true);
    launch();
    ASSERT_TRUE(defers());

    serviceRuns(false);
    // Losing the name alone is enough to take the fans back here, because no systemd unit reports
    // the service as still running.
    ASSERT_TRUE(busUntil([this] { return !defers(); }));
    EXPECT_EQ(notice(), nullptr);
    EXPECT_FALSE(trayToolTip().contains(QStringLiteral("system service")));
    // Taken back as at start: automatic control runs and writes the fans.
    EXPECT_NE(app->automaticControl()->automatorTimer(), nullptr);
    // Automatic control resumes and writes the fan minimums once more.
    EXPECT_FALSE(writes().filter(QStringLiteral("F0Mn=")).isEmpty());
}

// The service lost its name (the bus dropped it) while its process still
// runs, restoring the fans on its way out, and systemd starts it again: this
// instance writes nothing until the unit has ended.
TEST_F(DesktopBesideTheService, WithoutItsNameTheServiceRunsUntilItsUnitEnds)
{
    if (!QDBusConnection::systemBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.systemd1")))
        GTEST_SKIP() << "no systemd stand-in: run through dbus-test-launcher.py "
                        "--system-template systemd";
    // The unit counts as active before the name is claimed, so the later name loss is seen while
    // the unit still runs.
    unitIs(QStringLiteral("active"));
    serviceRuns(true);
    launch();
    ASSERT_TRUE(defers());

    serviceRuns(false);
    // In each of these states the app must keep deferring. 500 ms is allowed per state, so
    // EXPECT_FALSE means `defers()` never turned false.
    for (const char* state : {"deactivating", "activating", "active"}) {
        unitIs(QString::fromLatin1(state));
        // What the bus has to say arrives well within this.
        EXPECT_FALSE(busUntil([this] { return !defers(); }, 500)) << state;
    }
    EXPECT_EQ(writes(), QStringList());

    // A failed unit counts as ended: the app stops deferring and writes the fans itself.
    unitIs(QStringLiteral("failed"));
    ASSERT_TRUE(busUntil([this] { return !defers(); }));
    EXPECT_FALSE(writes().filter(QStringLiteral("F0Mn=")).isEmpty());
}

TEST_F(DesktopBesideTheService, TheServiceAppearingStopsTheOwnControllerWithoutWriting)
{
    launch();
    // Runs one step of the own controller, so that it has written something before the service
    // appears.
    app->automaticControl()->automator();
    ASSERT_NE(app->automaticControl()->automatorTimer(), nullptr);
    ASSERT_FALSE(writes().isEmpty());
    // From here on, writes() shows only what happens after the service appears.
    runner.runs.clear();

    serviceRuns(true);
    ASSERT_TRUE(busUntil([this] { return defers(); }));
    EXPECT_EQ(app->automaticControl()->automatorTimer(), nullptr);
    EXPECT_FALSE(app->automaticControl()->isRunning());
    ASSERT_NE(notice(), nullptr);
    // A further controller step after the service appeared writes nothing.
    app->automaticControl()->automator();
    EXPECT_EQ(writes(), QStringList());
}

} // namespace
} // namespace ventaro::test

#include "tst_systembus.moc"
