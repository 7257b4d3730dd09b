// SPDX-License-Identifier: GPL-3.0-or-later
// The application on a private session bus: its object, the single-instance
// guard on the bus name, and the command line that talks to it.
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <future>

#include "AppTestSupport.h"
#include "Authorization.h"
#include "AuthorizationPanel.h"
#include "AutomaticControl.h"
#include "CommandLine.h"
#include "DBusInterface.h"
#include "FanMonitor.h"
#include "NumberAdditions.h"
#include "Outlets.h"
#include "SingleInstance.h"

namespace ventaro::test {

// Receiver for QDBusConnection::connect, which takes the slot as a SLOT() string and so needs
// Q_OBJECT; the moc include at the end of the file builds it.
class MessageCatcher : public QObject
{
    Q_OBJECT

public:
    // Every signal caught, in arrival order; the tests count them and read the first and the last.
    QList<QDBusMessage> messages;

public slots:
    void take(const QDBusMessage& message) { messages.append(message); }
};

namespace {

// Runs `work` on another thread while this one serves the bus, so that a
// blocking client can talk to the object of this process; `meanwhile` acts on
// each turn, as the user would.
template <class Work> auto whileServing(Work work, const std::function<void()>& meanwhile = {})
{
    // std::launch::async forces a new thread; a deferred task would run inside get() on this
    // thread, which then could not answer the client's blocking calls to this process.
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        // At most 10 ms per turn, so incoming method calls are served while the work waits on them
        // and `meanwhile` runs often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (meanwhile)
            meanwhile();
    }
    // get() returns the work's result, or rethrows what it threw, on this thread.
    return result.get();
}

class AppDBus : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // A skip from SetUp skips the body but TearDown still runs, so TearDown resets only
        // pointers that may still be empty.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus: run through dbus-test-launcher.py";
        runner.immediate = true;
        smc->keys["F0Ac"] = fanSpeed(0x1F, 0x40); // 2000 rpm
        smc->keys["F1Ac"] = fanSpeed(0x2E, 0xE0); // 3000 rpm
        smc->keys["TC0D"] = temperature(40, 0);
        // Lets qdbus_cast turn the "ai" FanSpeeds value, which arrives as a QDBusArgument, into a
        // QList<int>.
        qDBusRegisterMetaType<QList<int>>();
    }

    void TearDown() override
    {
        // Released in reverse of the order startExported made them, and before the base teardown,
        // since the object was built from the application's subsystems.
        object.reset();
        guard.reset();
        AppFixture::TearDown();
    }

    void startExported(const QVariantMap& stored = {})
    {
        start(QStringLiteral("MacBookPro10,1"), stored);
        // The guard takes the bus name before the object is exported; a failed ASSERT here only
        // leaves this helper, but the test is already marked failed.
        guard = std::make_unique<SingleInstance>(QDBusConnection::sessionBus());
        ASSERT_TRUE(guard->listen());
        object = std::make_unique<DBusInterface>(app->busSubsystems());
        ASSERT_TRUE(object->exportOn(QDBusConnection::sessionBus()));
    }

    // A call from a connection of its own, as another process makes it.
    QDBusMessage call(const QString& method, const QVariantList& arguments = {},
                      const QString& interface = QString::fromLatin1(DBusInterface::kInterface))
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromLatin1(DBusInterface::kService), QString::fromLatin1(DBusInterface::kPath),
            interface, method);
        message.setArguments(arguments);
        // The object answers from this same thread, so the call is asynchronous and the loop pumps
        // events until it ends; a blocking call here would wait on itself until the 5 s timeout.
        QDBusPendingCall pending = client.asyncCall(message, 5000);
        while (!pending.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // After a timeout or a refusal this is an error message; callers check its type.
        return pending.reply();
    }

    QVariantMap properties()
    {
        const QDBusMessage reply =
            call(QStringLiteral("GetAll"), {QString::fromLatin1(DBusInterface::kInterface)},
                 QStringLiteral("org.freedesktop.DBus.Properties"));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // An error reply carries no a{sv} argument, so the map is empty rather than a failed cast.
        return reply.arguments().isEmpty()
                   ? QVariantMap{}
                   : qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    }

    static QList<int> speeds(const QVariantMap& values)
    {
        return qdbus_cast<QList<int>>(values.value(QStringLiteral("FanSpeeds")));
    }

    // A connection of its own with its own unique name, so calls go through the bus daemon as
    // another process's would, not short-cut to the exporting connection.
    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
    std::unique_ptr<SingleInstance> guard;
    std::unique_ptr<DBusInterface> object;
};

TEST_F(AppDBus, IntrospectionShowsTheInterface)
{
    startExported();
    const QDBusMessage reply = call(QStringLiteral("Introspect"), {},
                                    QStringLiteral("org.freedesktop.DBus.Introspectable"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QString xml = reply.arguments().value(0).toString();
    // Each substring must match the introspection XML exactly, including attribute order, since
    // contains() compares plain text.
    EXPECT_TRUE(xml.contains(QStringLiteral("<interface name=\"org.ventaro.Ventaro\">")));
    for (const char* member :
         {"<property name=\"FanSpeeds\" type=\"ai\" access=\"read\"",
          "<property name=\"CpuTemperature\" type=\"d\" access=\"read\"",
          "<property name=\"Mode\" type=\"s\" access=\"read\"",
          "<property name=\"AutomaticControlRunning\" type=\"b\" access=\"read\"",
          "<property name=\"LastTarget\" type=\"i\" access=\"read\"", "<method name=\"SelectMode\"",
          "<method name=\"StartAutomaticControl\"", "<method name=\"StopAutomaticControl\"",
          "<method name=\"SetSpeed\"", "<method name=\"ShowMainWindow\"",
          "<signal name=\"PasswordRequested\""})
        EXPECT_TRUE(xml.contains(QLatin1String(member))) << member;
}

TEST_F(AppDBus, PassesAnnounceWhatChangedWithUnknownsMarked)
{
    startExported();
    MessageCatcher changes;
    // An empty service matches any sender; only PropertiesChanged on the object's path reaches the
    // catcher.
    ASSERT_TRUE(client.connect(QString(), QString::fromLatin1(DBusInterface::kPath),
                               QStringLiteral("org.freedesktop.DBus.Properties"),
                               QStringLiteral("PropertiesChanged"), &changes,
                               SLOT(take(QDBusMessage))));

    // Connected before the first pass, so the announcement of that pass is the one counted below.
    app->monitor()->readFanData();
    QVariantMap values = properties();
    EXPECT_EQ(speeds(values), (QList<int>{2000, 3000}));
    EXPECT_DOUBLE_EQ(values.value(QStringLiteral("CpuTemperature")).toDouble(), 40.0);
    EXPECT_EQ(values.value(QStringLiteral("Mode")).toString(), QStringLiteral("manual"));
    EXPECT_FALSE(values.value(QStringLiteral("AutomaticControlRunning")).toBool());
    // -1 while no automatic step has set a target.
    EXPECT_EQ(values.value(QStringLiteral("LastTarget")).toInt(), -1);
    ASSERT_EQ(changes.messages.size(), 1);
    const QDBusMessage& change = changes.messages.constFirst();
    EXPECT_EQ(change.arguments().value(0).toString(),
              QString::fromLatin1(DBusInterface::kInterface));
    const auto announced = qdbus_cast<QVariantMap>(change.arguments().value(1));
    EXPECT_EQ(speeds(announced), (QList<int>{2000, 3000}));

    // With the keys gone the reads fail: the unknown fan speed shows as -1 and the temperature as
    // NaN, the fan keeping its place in the list.
    smc->keys.erase("F1Ac");
    smc->keys.erase("TC0D");
    app->monitor()->readFanData();
    values = properties();
    EXPECT_EQ(speeds(values), (QList<int>{2000, -1}));
    EXPECT_TRUE(std::isnan(values.value(QStringLiteral("CpuTemperature")).toDouble()));
    ASSERT_EQ(changes.messages.size(), 2);
    // Only what changed is announced, and an unknown temperature read again is
    // no change.
    EXPECT_EQ(qdbus_cast<QVariantMap>(changes.messages.constLast().arguments().value(1)).keys(),
              (QStringList{QStringLiteral("CpuTemperature"), QStringLiteral("FanSpeeds")}));
    app->monitor()->readFanData();
    // Messages from one sender arrive in order, so any PropertiesChanged sent before this reply
    // has been caught by the time properties() returns.
    properties(); // what was sent before this reply has arrived
    EXPECT_EQ(changes.messages.size(), 2);
}

TEST_F(AppDBus, MethodsSelectTheModeRunTheControllerSetTheSpeedAndShowTheWindow)
{
    // Stored keys keep the spellings the settings use.
    startExported({{QStringLiteral("idletempature"), 40},
                   {QStringLiteral("maxtemperature"), 55},
                   {QStringLiteral("NSTA"), 1}});
    authorize();
    app->monitor()->readFanData();

    ASSERT_EQ(call(QStringLiteral("SelectMode"), {QStringLiteral("auto")}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(properties().value(QStringLiteral("Mode")).toString(), QStringLiteral("automatic"));

    ASSERT_EQ(call(QStringLiteral("StartAutomaticControl")).type(), QDBusMessage::ReplyMessage);
    QVariantMap values = properties();
    EXPECT_TRUE(values.value(QStringLiteral("AutomaticControlRunning")).toBool());
    // From the CPU at 40 °C and the 40..55 band, the first automatic step targets 2333 rpm and
    // writes it as both fans' minimum.
    EXPECT_EQ(values.value(QStringLiteral("LastTarget")).toInt(), 2333);
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=") + tohex(2333),
                                     QStringLiteral("F1Mn=") + tohex(2333)}));
    // Cleared so the next checks see only what later calls write.
    runner.runs.clear();
    // Starting a running controller changes nothing.
    call(QStringLiteral("StartAutomaticControl"));
    // A second start leaves the running timer in place.
    EXPECT_TRUE(app->automaticControl()->automatorTimer());

    ASSERT_EQ(call(QStringLiteral("StopAutomaticControl")).type(), QDBusMessage::ReplyMessage);
    values = properties();
    EXPECT_FALSE(values.value(QStringLiteral("AutomaticControlRunning")).toBool());
    // Stopping clears the target back to -1.
    EXPECT_EQ(values.value(QStringLiteral("LastTarget")).toInt(), -1);
    runner.runs.clear();

    ASSERT_EQ(call(QStringLiteral("SelectMode"), {QStringLiteral("manual")}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(properties().value(QStringLiteral("Mode")).toString(), QStringLiteral("manual"));

    ASSERT_EQ(call(QStringLiteral("SetSpeed"), {3000}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=") + tohex(3000),
                                     QStringLiteral("F1Mn=") + tohex(3000)}));

    // Closed first, so visibility afterwards can only come from ShowMainWindow.
    app->ui().mainwindow->close();
    ASSERT_EQ(call(QStringLiteral("ShowMainWindow")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(app->ui().mainwindow->isVisible());
}

TEST_F(AppDBus, BadArgumentsAreRefusedWithAClearError)
{
    startExported();
    authorize();
    // One row per refused call: the method, its single argument, the D-Bus error name and a
    // substring of the error text.
    const struct
    {
        const char* method;
        QVariant argument;
        const char* error;
        const char* says;
    } cases[] = {
        {"SelectMode", QStringLiteral("fast"), "org.freedesktop.DBus.Error.InvalidArgs",
         "unknown mode \"fast\""},
        {"SetSpeed", 1999, "org.freedesktop.DBus.Error.InvalidArgs",
         "1999 rpm is outside this machine's range, 2000 to 6000 rpm"},
        {"SetSpeed", 6001, "org.freedesktop.DBus.Error.InvalidArgs", "6001 rpm is outside"},
        {"SetSpeed", QStringLiteral("fast"), "org.freedesktop.DBus.Error.UnknownMethod", ""},
    };
    for (const auto& c : cases) {
        const QDBusMessage reply = call(QString::fromLatin1(c.method), {c.argument});
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.method;
        EXPECT_EQ(reply.errorName(), QLatin1String(c.error)) << c.method;
        EXPECT_TRUE(reply.errorMessage().contains(QLatin1String(c.says)))
            << reply.errorMessage().toStdString();
    }
    // No refused call wrote to the SMC.
    EXPECT_TRUE(runner.runs.isEmpty());
    EXPECT_EQ(properties().value(QStringLiteral("Mode")).toString(), QStringLiteral("manual"));
}

// A MacBookPro-like SMC: the CPU at 40 °C, the GPU at 70.5 °C, the battery at
// 33 °C and a key that names no sensor (-127).
class AppDBusSensors : public AppDBus
{
protected:
    void SetUp() override
    {
        AppDBus::SetUp();
        if (IsSkipped())
            return;
        // By the class comment, the second byte adds the half degree: 70.5 °C.
        smc->keys["TG0D"] = temperature(70, 0x80);
        smc->keys["TB0T"] = temperature(33, 0);
        // A key that reads -127 names no sensor and must stay out of the sensor list.
        smc->keys["TS0D"] = temperature(0x81, 0);
        // Since C++17 the right side of an assignment is evaluated first, so size() does not yet
        // count #KEY; the +1 adds it. The count sits in the last byte of a ui32.
        smc->keys["#KEY"] = {"ui32", {0, 0, 0, static_cast<std::uint8_t>(smc->keys.size() + 1)}};
        // Needed for qdbus_cast of the a{sd} Temperatures and a{ss} SensorNames properties.
        qDBusRegisterMetaType<QMap<QString, double>>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
    }

    QVariant property(const QString& name)
    {
        const QDBusMessage reply =
            call(QStringLiteral("Get"), {QString::fromLatin1(DBusInterface::kInterface), name},
                 QStringLiteral("org.freedesktop.DBus.Properties"));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // Properties.Get replies with a variant; this unwraps it to the value inside.
        return qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant();
    }

    QMap<QString, double> temperatures()
    {
        return qdbus_cast<QMap<QString, double>>(property(QStringLiteral("Temperatures")));
    }
};

TEST_F(AppDBusSensors, TemperaturesAreFreshWithTheUnknownMarkedAndTheAbsentLeftOut)
{
    startExported();
    MessageCatcher changes;
    ASSERT_TRUE(client.connect(QString(), QString::fromLatin1(DBusInterface::kPath),
                               QStringLiteral("org.freedesktop.DBus.Properties"),
                               QStringLiteral("PropertiesChanged"), &changes,
                               SLOT(take(QDBusMessage))));
    const QDBusMessage introspection = call(QStringLiteral("Introspect"), {},
                                            QStringLiteral("org.freedesktop.DBus.Introspectable"));
    const QString xml = introspection.arguments().value(0).toString();
    for (const char* member : {"<property name=\"Temperatures\" type=\"a{sd}\" access=\"read\"",
                               "<property name=\"SensorNames\" type=\"a{ss}\" access=\"read\"",
                               "<property name=\"ControlSensor\" type=\"s\" access=\"read\"",
                               "<property name=\"FollowedSensor\" type=\"s\" access=\"read\"",
                               "<method name=\"SetControlSensor\""})
        EXPECT_TRUE(xml.contains(QLatin1String(member))) << member;

    // Nothing shows every sensor: the pass reads the fans and the CPU alone.
    app->monitor()->readFanData();
    // Changed after the pass, so the 75 seen next can only come from a read made for the property.
    smc->keys["TG0D"] = temperature(75, 0);
    // The last pass did not read it: reading the property reads it now.
    const QMap<QString, double> fresh = temperatures();
    // TS0D is absent (-127, no sensor) and the keys are sorted; the battery and GPU values come
    // from the property's own read, the pass having read only the fans and the CPU.
    EXPECT_EQ(fresh, (QMap<QString, double>{{QStringLiteral("TB0T"), 33.0},
                                            {QStringLiteral("TC0D"), 40.0},
                                            {QStringLiteral("TG0D"), 75.0}}));

    // A sensor that stops reading a temperature stays, unknown.
    smc->keys["TG0D"] = temperature(0x80, 0);
    app->monitor()->readFanData();
    const QMap<QString, double> unknown = temperatures();
    EXPECT_EQ(unknown.keys(), fresh.keys());
    EXPECT_TRUE(std::isnan(unknown.value(QStringLiteral("TG0D"))));

    const QMap<QString, QString> names{{QStringLiteral("TB0T"), QStringLiteral("Battery")},
                                       {QStringLiteral("TC0D"), QStringLiteral("CPU die")},
                                       {QStringLiteral("TG0D"), QStringLiteral("GPU die")}};
    using Names = QMap<QString, QString>;
    EXPECT_EQ(qdbus_cast<Names>(property(QStringLiteral("SensorNames"))), names);
    // The default control sensor is "cpu", which follows TC0D.
    EXPECT_EQ(property(QStringLiteral("ControlSensor")).toString(), QStringLiteral("cpu"));
    EXPECT_EQ(property(QStringLiteral("FollowedSensor")).toString(), QStringLiteral("TC0D"));
    // Moving at every pass, the temperatures are not announced; the names are.
    ASSERT_FALSE(changes.messages.isEmpty());
    // Temperatures change at nearly every pass, so announcing them would flood the bus;
    // SensorNames is announced at least once.
    bool namesAnnounced = false;
    for (const QDBusMessage& change : changes.messages) {
        const auto announced = qdbus_cast<QVariantMap>(change.arguments().value(1));
        EXPECT_FALSE(announced.contains(QStringLiteral("Temperatures")));
        namesAnnounced = namesAnnounced || announced.contains(QStringLiteral("SensorNames"));
    }
    EXPECT_TRUE(namesAnnounced);

    // An object made after the passes that read every sensor has them too.
    object.reset();
    object = std::make_unique<DBusInterface>(app->busSubsystems());
    ASSERT_TRUE(object->exportOn(QDBusConnection::sessionBus()));
    EXPECT_EQ(temperatures().keys(), fresh.keys());
    EXPECT_EQ(property(QStringLiteral("FollowedSensor")).toString(), QStringLiteral("TC0D"));
}

TEST_F(AppDBusSensors, TheSensorFollowedIsCheckedLikeTheSettingAndFollowedAtTheNextPass)
{
    startExported();
    app->monitor()->readFanData();
    // One row per SetControlSensor call, run in order; each refused row keeps the sensor of the
    // last accepted one.
    const struct
    {
        const char* sensor;
        const char* error; // nullptr: taken
        const char* says;
        const char* followed;
    } cases[] = {
        {"hottest", nullptr, "", "TG0D"},
        {"TB0T", nullptr, "", "TB0T"},
        {"gpu", "org.freedesktop.DBus.Error.InvalidArgs",
         "\"gpu\" is not \"cpu\", \"hottest\" or a sensor's four-character key", "TB0T"},
        {"TX9Z", "org.freedesktop.DBus.Error.InvalidArgs",
         "TX9Z is not a temperature sensor of this machine", "TB0T"},
        // A key of the machine that never read a temperature.
        {"TS0D", "org.freedesktop.DBus.Error.InvalidArgs",
         "TS0D is not a temperature sensor of this machine", "TB0T"},
        {"cpu", nullptr, "", "TC0D"},
    };
    QString stored;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sensor);
        const QDBusMessage reply =
            call(QStringLiteral("SetControlSensor"), {QString::fromLatin1(c.sensor)});
        if (c.error) {
            ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(reply.errorName(), QLatin1String(c.error));
            EXPECT_TRUE(reply.errorMessage().contains(QString::fromUtf8(c.says)))
                << reply.errorMessage().toStdString();
        } else {
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
                << reply.errorMessage().toStdString();
            // Only accepted values are stored; refused ones must leave the setting unchanged.
            stored = QString::fromLatin1(c.sensor);
        }
        EXPECT_EQ(settings().stringForKey(QStringLiteral("ControlSensor")), stored);
        // The followed sensor is picked at the next pass, so a pass runs before it is checked.
        app->monitor()->readFanData();
        EXPECT_EQ(properties().value(QStringLiteral("ControlSensor")).toString(), stored);
        EXPECT_EQ(app->automaticControl()->followedSensor(), c.followed);
        EXPECT_EQ(properties().value(QStringLiteral("FollowedSensor")).toString(),
                  QLatin1String(c.followed));
    }
    // Choosing a sensor only changes what is followed; no fan speed is written.
    EXPECT_TRUE(runner.runs.isEmpty()) << "a choice, not a write";
}

TEST_F(AppDBus, SecondStartFindsTheBusNameAndAsksForTheWindow)
{
    startExported();
    // Each start uses a connection name of its own, since connectToBus hands back an existing
    // connection for a name already in use.
    const auto secondStart = [](const QString& name) {
        return whileServing([name] {
            QDBusConnection other =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            SingleInstance second(other);
            // The running instance holds the name, so the second one notifies it and then fails to
            // listen.
            return second.notifyRunningInstance(3000) && !second.listen();
        });
    };
    app->ui().mainwindow->close();
    // It reopens Ventaro: while another of its windows is on screen, nothing changes.
    app->openPrefWindow();
    EXPECT_TRUE(secondStart(QStringLiteral("second")));
    EXPECT_FALSE(app->ui().mainwindow->isVisible());

    app->closePrefWindow();
    EXPECT_TRUE(secondStart(QStringLiteral("third")));
    EXPECT_TRUE(app->ui().mainwindow->isVisible());
    // The guard works through the bus name, with no local socket.
    EXPECT_TRUE(guard->socketPath().isEmpty()); // no socket on a bus
}

struct CliRun
{
    // -1 means parse() failed and run() was never reached.
    int status = -1;
    QString out, err;
};

CliRun runCommandLine(const QStringList& options, const std::function<void()>& meanwhile = {})
{
    // The client blocks on the bus, so it runs on a worker thread while this thread serves the
    // object.
    return whileServing(
        [options] {
            CliRun run;
            CommandLine commandLine;
            // On a parse error only the error text is kept and nothing is called.
            if (!commandLine.parse(QStringList{QStringLiteral("ventaro")} + options)) {
                run.err = commandLine.errorText();
                return run;
            }
            QTextStream out(&run.out);
            QTextStream err(&run.err);
            QDBusConnection bus =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("cli"));
            run.status = commandLine.run(bus, out, err);
            return run;
        },
        meanwhile);
}

TEST_F(AppDBus, ASpeedSetFromOutsideShowsInTheWindowAndApplyKeepsIt)
{
    startExported();
    authorize();
    const CliRun run = runCommandLine({QStringLiteral("--set-speed"), QStringLiteral("3000")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=") + tohex(3000),
                                     QStringLiteral("F1Mn=") + tohex(3000)}));
    // The speed set over the bus is also stored as the setting.
    EXPECT_EQ(settings().integerForKey(QStringLiteral("Minspeed1")), 3000);
    const Outlets& ui = app->ui();
    // Both fields and both sliders show the new speed, so the window agrees with what was written.
    EXPECT_EQ(ui.field1->value(), 3000);
    EXPECT_EQ(ui.field2->value(), 3000);
    EXPECT_EQ(ui.slider1->value(), 3000);
    EXPECT_EQ(ui.slider2->value(), 3000);

    // Apply writes what the window shows: the speed set from outside.
    runner.runs.clear();
    ui.applybutton->click();
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=") + tohex(3000),
                                     QStringLiteral("F1Mn=") + tohex(3000)}));
}

TEST_F(AppDBus, ASpeedThatWaitsForThePasswordEndsWithThePanel)
{
    // Confirming writes 3000 to both fans and exits 0; cancelling writes nothing and exits with
    // kNotAuthorized.
    const struct
    {
        bool confirm;
        int status;
        QStringList writes;
        const char* says;
    } cases[] = {
        {true,
         0,
         {QStringLiteral("F0Mn=") + tohex(3000), QStringLiteral("F1Mn=") + tohex(3000)},
         ""},
        {false, CommandLine::kNotAuthorized, {}, "The administrator password was not given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.confirm ? "confirmed" : "cancelled");
        // Each case starts a new application state; the old guard and object are released first so
        // the new ones can take the name and the path.
        object.reset();
        guard.reset();
        runner.runs.clear();
        // The sliders show another speed than the one asked for.
        startExported({{QStringLiteral("Minspeed1"), 2000}, {QStringLiteral("Minspeed2"), 2000}});
        app->ui().mainwindow->close();
        // `meanwhile` runs on every event-loop turn; the flag answers the panel once, on the first
        // turn it is visible.
        bool answered = false;
        const CliRun run =
            runCommandLine({QStringLiteral("--set-speed"), QStringLiteral("3000")}, [&] {
                if (answered || !app->ui().authpanel->isVisible())
                    return;
                answered = true;
                // Nothing is written while the panel waits, and the window is up.
                EXPECT_TRUE(runner.runs.isEmpty());
                EXPECT_TRUE(app->ui().mainwindow->isVisible());
                EXPECT_NE(app->authorization()->status(), 0);
                if (c.confirm) {
                    app->ui().authpanel_user->setText(QStringLiteral("me"));
                    app->ui().authpanel_pw->setText(QStringLiteral("secret"));
                    app->authorizationPanel()->confirm();
                } else {
                    app->authorizationPanel()->cancel();
                }
            });
        EXPECT_TRUE(answered);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        // Both cases print the notice before waiting for the password.
        EXPECT_EQ(run.out,
                  QStringLiteral("Ventaro asks for the administrator password in its window.\n"));
        // A prefix check; the confirmed row's empty text matches trivially, and the next line then
        // requires err to be empty.
        EXPECT_EQ(run.err.left(static_cast<qsizetype>(qstrlen(c.says))), QLatin1String(c.says))
            << run.err.toStdString();
        EXPECT_EQ(run.err.isEmpty(), c.status == 0) << run.err.toStdString();
        EXPECT_EQ(writes(), c.writes);
    }
}

// Speeds asked for while the password is: each one a different speed replaced
// says so at once, the last is written, and asking for it again changes nothing.
TEST_F(AppDBus, ASpeedReplacedBeforeItWasWrittenSaysSo)
{
    startExported();
    std::vector<QDBusPendingCall> calls;
    // Four SetSpeed calls sent before any password: 3000 and 4000 are replaced by later ones, and
    // the last two ask for the same 5000.
    for (int rpm : {3000, 4000, 5000, 5000}) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromLatin1(DBusInterface::kService), QString::fromLatin1(DBusInterface::kPath),
            QString::fromLatin1(DBusInterface::kInterface), QStringLiteral("SetSpeed"));
        message << rpm;
        calls.push_back(client.asyncCall(message, 10000));
    }
    const QDeadlineTimer deadline(10000);
    // Only the two replaced calls are awaited here; they get their error at once, while the others
    // wait for the panel.
    while (!(calls[0].isFinished() && calls[1].isFinished()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (const std::size_t superseded : {std::size_t{0}, std::size_t{1}}) {
        const QDBusMessage reply = calls[superseded].reply();
        EXPECT_EQ(reply.errorName(), QLatin1String(DBusInterface::kSupersededError));
        // Indexes 0 and 1 give 3000 and 4000 rpm in the text.
        EXPECT_EQ(reply.errorMessage(), QStringLiteral("%1 rpm was not written: a speed asked for "
                                                       "after it replaced it first")
                                            .arg(3000 + 1000 * static_cast<int>(superseded)));
    }
    ASSERT_TRUE(app->ui().authpanel->isVisible());
    EXPECT_FALSE(calls[2].isFinished());
    app->ui().authpanel_user->setText(QStringLiteral("me"));
    app->ui().authpanel_pw->setText(QStringLiteral("secret"));
    app->authorizationPanel()->confirm();
    // The same 10 s deadline as above, counted from its start.
    while (!(calls[2].isFinished() && calls[3].isFinished()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(calls[2].reply().type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(calls[3].reply().type(), QDBusMessage::ReplyMessage);
    // 5000 only (the panel's own apply may write it once more).
    EXPECT_EQ(writes().filter(QStringLiteral("F0Mn=") + tohex(5000)).size() +
                  writes().filter(QStringLiteral("F1Mn=") + tohex(5000)).size(),
              writes().size());
    EXPECT_FALSE(writes().isEmpty());
}

TEST_F(AppDBus, CommandLineReportsTheStatusAndCallsTheMethods)
{
    startExported({{QStringLiteral("idletempature"), 40}, {QStringLiteral("maxtemperature"), 55}});
    authorize();
    // Fan 2 then reads unknown in the status text.
    smc->keys.erase("F1Ac");
    app->monitor()->readFanData();

    CliRun run = runCommandLine({QStringLiteral("--status")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Mode: manual\nCPU temperature: 40.0 \u00B0C\n"
                                      "Fan 1: 2000 rpm\nFan 2: unknown\n"));

    run = runCommandLine({QStringLiteral("--start"), QStringLiteral("--status")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // --start runs before --status, so the status already shows the controller running and its
    // 2333 rpm target.
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Mode: automatic (automatic control running)\n")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("Target: 2333 rpm\n"))) << run.out.toStdString();

    // A speed that automatic control would move at its next step is not set.
    runner.runs.clear();
    run = runCommandLine({QStringLiteral("--set-speed"), QStringLiteral("3000")});
    // Refused with status 1, and the message gives the command that would stop control first.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("Automatic control is running")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("ventaro --stop --set-speed 3000")))
        << run.err.toStdString();
    EXPECT_TRUE(runner.runs.isEmpty());
    EXPECT_TRUE(app->automaticControl()->automatorTimer());

    run = runCommandLine(
        {QStringLiteral("--stop"), QStringLiteral("--mode"), QStringLiteral("manual")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_FALSE(app->automaticControl()->automatorTimer());
    // After --mode manual, VALIDATE() reports Mode::Manual.
    EXPECT_EQ(app->automaticControl()->VALIDATE(), Mode::Manual);
    runner.runs.clear();

    run = runCommandLine({QStringLiteral("--set-speed"), QStringLiteral("3000")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(writes().value(0), QStringLiteral("F0Mn=") + tohex(3000));

    // 9000 is above this machine's 6000 rpm top.
    run = runCommandLine({QStringLiteral("--set-speed"), QStringLiteral("9000")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("9000 rpm is outside"))) << run.err.toStdString();
}

TEST_F(AppDBusSensors, CommandLinePrintsEverySensorAndMarksTheFollowedOne)
{
    // A client's option: the program starts no window for it.
    EXPECT_TRUE(
        CommandLine::isClientInvocation({QStringLiteral("ventaro"), QStringLiteral("--sensors")}));
    startExported({{QStringLiteral("ControlSensor"), QStringLiteral("hottest")}});
    smc->keys["TB0T"] = temperature(0x80, 0); // no longer a temperature
    app->monitor()->readFanData();
    // TS0D has no row; TB0T stays, unknown, and the hottest readable sensor, TG0D at 70.5 °C, is
    // marked as followed.
    const CliRun run = runCommandLine({QStringLiteral("--sensors")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("TB0T  Battery    unknown\n"
                                      "TC0D  CPU die    40.0 \u00B0C\n"
                                      "TG0D  GPU die    70.5 \u00B0C  (followed by automatic "
                                      "control)\n"));
}

TEST_F(AppDBus, CommandLineWithoutARunningInstanceSaysSo)
{
    // Nothing owns the name.
    const CliRun run = runCommandLine({QStringLiteral("--status")});
    EXPECT_EQ(run.status, 1);
    // Exit status 1 with this one line when no instance owns the bus name.
    EXPECT_EQ(run.err, QStringLiteral("Ventaro is not running.\n"));
}

TEST(AppCommandLine, MistakesAreReportedBeforeAnythingIsCalled)
{
    const struct
    {
        QStringList options;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--mode"), QStringLiteral("fast")}, "Unknown mode \"fast\""},
        {{QStringLiteral("--set-speed"), QStringLiteral("abc")}, "positive whole number"},
        {{QStringLiteral("--set-speed"), QStringLiteral("-5")}, "positive whole number"},
        {{QStringLiteral("--start"), QStringLiteral("--stop")}, "cannot be given together"},
        {{QStringLiteral("--status"), QStringLiteral("extra")}, "Unexpected argument"},
        {{QStringLiteral("--mode")}, "Missing value"},
        {{QStringLiteral("--bogus")}, "Unknown option 'bogus'"},
        {{QStringLiteral("--status"), QStringLiteral("--headless")}, "--headless must come first"},
    };
    for (const auto& c : cases) {
        CommandLine commandLine;
        // Each mistake is refused by parse() alone, with no bus involved.
        EXPECT_FALSE(commandLine.parse(QStringList{QStringLiteral("ventaro")} + c.options))
            << c.options.join(' ').toStdString();
        EXPECT_TRUE(commandLine.errorText().contains(QLatin1String(c.says)))
            << commandLine.errorText().toStdString();
    }
    // Ventaro's options, and those nobody knows: the command line refuses these.
    for (const char* option : {"--status", "--mode=auto", "--set-speed", "-h", "--help",
                               "--version", "--bogus", "-x", "--check-settings=x"})
        EXPECT_TRUE(CommandLine::isClientInvocation(
            {QStringLiteral("ventaro"), QString::fromLatin1(option)}))
            << option;
    // Qt's own options are left to the application, so they do not make a client call.
    for (const char* option : {"-platform", "offscreen", "--style=Fusion"})
        EXPECT_FALSE(CommandLine::isClientInvocation(
            {QStringLiteral("ventaro"), QString::fromLatin1(option)}))
            << option;
}

// Runs the real executable with no display and the xcb platform: exit code 2 with only the message
// shows the option was refused before any display was opened.
TEST(AppCommandLine, AnUnknownOptionIsRefusedWithoutAWindowOrADisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const struct
    {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--bogus")}, "Unknown option 'bogus'."},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"),
          QStringLiteral("--check-settings"), QStringLiteral("x")},
         "Unknown option 'check-settings'."},
        {{QStringLiteral("--check-settings"), QStringLiteral("x")},
         "Unknown option 'check-settings'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        QProcess ventaro;
        ventaro.setProcessEnvironment(environment);
        ventaro.start(QStringLiteral(VENTARO_TEST_EXECUTABLE), c.arguments);
        ASSERT_TRUE(ventaro.waitForFinished(10000));
        EXPECT_EQ(ventaro.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ventaro.exitCode(), 2);
        // Standard error holds the error line and the hint, nothing else.
        EXPECT_EQ(QString::fromUtf8(ventaro.readAllStandardError()),
                  QString::fromUtf8(c.says) + QStringLiteral("\nTry \"ventaro --help\".\n"));
    }
}

TEST_F(AppDBus, TheExecutableIsTheClient)
{
    startExported();
    app->monitor()->readFanData();
    QProcess ventaro;
    ventaro.start(QStringLiteral(VENTARO_TEST_EXECUTABLE), {QStringLiteral("--status")});
    ASSERT_TRUE(ventaro.waitForStarted(5000));
    // This process answers the client's calls meanwhile.
    QSignalSpy finished(&ventaro, &QProcess::finished);
    // QSignalSpy::wait runs the event loop, so this process serves the client's calls while it
    // waits.
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_EQ(ventaro.exitCode(), 0) << ventaro.readAllStandardError().toStdString();
    EXPECT_TRUE(ventaro.readAllStandardOutput().startsWith("Mode: manual\n"));

    // --help is answered without any running instance.
    QProcess help;
    help.start(QStringLiteral(VENTARO_TEST_EXECUTABLE), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(10000));
    const QByteArray text = help.readAllStandardOutput();
    for (const char* option : {"--status", "--mode", "--start", "--stop", "--set-speed"})
        EXPECT_TRUE(text.contains(option)) << option;
}

TEST_F(AppDBus, TheClientSpeaksTheUsersLanguage)
{
    // Nothing owns the name.
    QProcess ventaro;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LANGUAGE picks the translation and LC_ALL the number format.
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("it"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("it_IT.UTF-8"));
    ventaro.setProcessEnvironment(environment);
    ventaro.start(QStringLiteral(VENTARO_TEST_EXECUTABLE), {QStringLiteral("--status")});
    ASSERT_TRUE(ventaro.waitForFinished(10000));
    EXPECT_EQ(ventaro.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(ventaro.readAllStandardError()),
              QStringLiteral("Ventaro non \u00E8 in esecuzione.\n"));

    // Its numbers are written as the user's locale writes them, as in the window.
    startExported();
    app->monitor()->readFanData();
    // The QProcess is reused and keeps the Italian environment set above.
    ventaro.start(QStringLiteral(VENTARO_TEST_EXECUTABLE),
                  {QStringLiteral("--status"), QStringLiteral("--sensors")});
    ASSERT_TRUE(ventaro.waitForStarted(5000));
    // This process answers the client's calls meanwhile.
    QSignalSpy finished(&ventaro, &QProcess::finished);
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_EQ(ventaro.exitCode(), 0) << ventaro.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(ventaro.readAllStandardOutput());
    // Two readings of 40 °C: the CPU line of --status and the TC0D line of --sensors, both with a
    // decimal comma.
    EXPECT_EQ(out.count(QStringLiteral("40,0 \u00B0C")), 2) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("40.0"))) << out.toStdString();
}

} // namespace
} // namespace ventaro::test

#include "tst_dbus.moc"
