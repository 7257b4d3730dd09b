// SPDX-License-Identifier: GPL-3.0-or-later
// The headless program as a process, against a real smc-emulator: automatic
// control writes the minimum speed and SIGTERM restores it, it follows the
// sensor "ControlSensor" names and takes no step from a reading that is no
// temperature, its bus object tells every sensor, another controller on the
// bus keeps it from starting, its log lines carry the journal's priorities,
// and it loads no Qt Gui.
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "DBusInterface.h"
#include "JournalLog.h"
#include "MachineProfile.h"
#include "PropertyList.h"
#include "Settings.h"
#include "SmcConnection.h"

namespace ventaro::test {
namespace {

// Each message is one line: the journal files it under the "<N>" priority,
// a terminal shows the level's name; a category of its own names it.
TEST(AppHeadlessLog, OneLinePerMessageWithItsPriority)
{
    const struct
    {
        QtMsgType type;
        const char* category;
        const char* text;
        bool toJournal;
        const char* line;
    } cases[] = {
        {QtDebugMsg, "ventaro.smc", "read", true, "<7>ventaro.smc: read\n"},
        {QtInfoMsg, "ventaro.startup", "up", true, "<6>ventaro.startup: up\n"},
        {QtWarningMsg, "ventaro.auth", "no password", true, "<4>ventaro.auth: no password\n"},
        {QtCriticalMsg, "ventaro.startup", "first\nsecond\r\nthird", true,
         "<3>ventaro.startup: first second third\n"},
        {QtWarningMsg, "default", "plain", true, "<4>plain\n"},
        {QtWarningMsg, "ventaro.auth", "two\nlines", false, "warning ventaro.auth: two lines\n"},
        {QtInfoMsg, nullptr, "up", false, "info up\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(journalLine(c.type, c.category, QString::fromUtf8(c.text), c.toJournal),
                  QByteArray(c.line))
            << c.line;
}

#if defined(VENTARO_TEST_SMC_EMULATOR) && defined(VENTARO_TEST_HEADLESS)

constexpr char kModel[] = "MacBookPro8,1";

class AppHeadless : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_socket =
            QStringLiteral("ventaro-headless-test-%1").arg(QCoreApplication::applicationPid());
        startEmulator(QString::fromLatin1(kModel));
    }

    void TearDown() override
    {
        stopHeadless();
        m_emulator.terminate();
        m_emulator.waitForFinished(5000);
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.terminate();
            m_bus.waitForFinished(5000);
        }
    }

    // The emulator of `model` on the test's socket, in place of the one before.
    void startEmulator(const QString& model, const QStringList& options = {})
    {
        if (m_emulator.state() != QProcess::NotRunning) {
            m_emulator.terminate();
            ASSERT_TRUE(m_emulator.waitForFinished(5000));
        }
        m_emulator.setReadChannel(QProcess::StandardError);
        m_emulator.start(
            QStringLiteral(VENTARO_TEST_SMC_EMULATOR),
            QStringList{QStringLiteral("--model"), model, QStringLiteral("--socket"), m_socket} +
                options);
        ASSERT_TRUE(m_emulator.waitForStarted());
        QByteArray started;
        while (!started.contains("serving") && m_emulator.waitForReadyRead(10000))
            started += m_emulator.readAllStandardError();
        ASSERT_TRUE(started.contains("serving")) << started.toStdString();
    }

    // A control command to the emulator ("pin=TG0D:90"); its answer.
    QString control(const QString& command) const
    {
        QProcess ctl;
        ctl.start(QStringLiteral(VENTARO_TEST_SMC_EMULATOR),
                  {QStringLiteral("--socket"), m_socket, QStringLiteral("--ctl"), command});
        EXPECT_TRUE(ctl.waitForFinished(10000));
        EXPECT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().toStdString();
        return QString::fromUtf8(ctl.readAllStandardOutput()).trimmed();
    }

    void stopHeadless()
    {
        if (m_headless.state() != QProcess::NotRunning) {
            m_headless.kill();
            m_headless.waitForFinished(5000);
        }
    }

    // A bus of the test's own, as neither the machine's system bus nor its
    // session bus may be used; its address, empty when there is none.
    QString startBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return {};
        m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                             QStringLiteral("--address=unix:tmpdir=") + m_dir.path(),
                             QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted())
            return {};
        QByteArray address;
        while (!address.contains('\n') && m_bus.waitForReadyRead(10000))
            address += m_bus.readAllStandardOutput();
        return QString::fromUtf8(address.trimmed());
    }

    // The settings file the program is given.
    QString writeSettings(const QVariantMap& values)
    {
        const QString path = m_dir.filePath(QStringLiteral("settings.plist"));
        Settings settings(path);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setObject(it.key(), it.value());
        EXPECT_TRUE(settings.synchronize());
        return path;
    }

    // Starts the program on the emulator with `settings`, its standard error
    // in log(). Neither bus is the machine's own: `busAddress` is both, or
    // none when empty. `logging` are QT_LOGGING_RULES.
    void startHeadless(const QString& settings, const QString& busAddress = {},
                       bool journalStream = false, const QString& logging = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!logging.isEmpty())
            environment.insert(QStringLiteral("QT_LOGGING_RULES"), logging);
        environment.insert(QStringLiteral("VENTARO_SMC"), QStringLiteral("emulator:") + m_socket);
        const QString bus =
            busAddress.isEmpty() ? QStringLiteral("unix:path=/nonexistent") : busAddress;
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        QFile log(logPath());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        log.close();
        environment.remove(QStringLiteral("JOURNAL_STREAM"));
        if (journalStream) {
            struct stat status = {};
            ASSERT_EQ(::stat(QFile::encodeName(logPath()).constData(), &status), 0);
            environment.insert(QStringLiteral("JOURNAL_STREAM"),
                               QStringLiteral("%1:%2").arg(status.st_dev).arg(status.st_ino));
        }
        m_headless.setProcessEnvironment(environment);
        m_headless.setStandardErrorFile(logPath(), QIODevice::Append);
        m_headless.start(QStringLiteral(VENTARO_TEST_HEADLESS),
                         {QStringLiteral("--settings"), settings});
        ASSERT_TRUE(m_headless.waitForStarted());
    }

    QString logPath() const { return m_dir.filePath(QStringLiteral("headless.log")); }
    QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // F0Mn (or another speed) as the emulator holds it, in rpm; -1 when unreadable.
    int minimumSpeed(const QByteArray& key = QByteArrayLiteral("F0Mn")) const
    {
        smc::selectService(("emulator:" + m_socket).toStdString());
        SmcConnection connection;
        smc::selectService({});
        const std::optional<SMCVal> value = connection.read(key);
        if (!value || SMCValSize(*value) < 2)
            return -1;
        return static_cast<int>(_strtof(reinterpret_cast<const char*>(value->bytes),
                                        static_cast<int>(SMCValSize(*value)), 2));
    }

    // Waits up to `seconds` for `condition`.
    static bool waitUntil(int seconds, const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(seconds * 1000);
        while (!deadline.hasExpired()) {
            if (condition())
                return true;
            QThread::msleep(50);
        }
        return condition();
    }

    static MachineProfile profile(const QString& model = QString::fromLatin1(kModel))
    {
        return MachineProfile::find(
                   QStringLiteral(VENTARO_TEST_BUNDLE_DIR "/Resources/Machines.plist"), model)
            .value_or(MachineProfile{});
    }
    static int profileMinimum() { return profile().minimumSpeed(); }

    // The log's lines up to the one the start ends with: what the start did,
    // its first control step included.
    QString startLog() const
    {
        const QString text = log();
        const qsizetype end = text.indexOf(QStringLiteral("controlling the fans of"));
        return end < 0 ? QString() : text.left(end);
    }

    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_emulator;
    QProcess m_headless;
    QProcess m_bus;
};

// Writes run without a password only as root (the emulator takes them from
// root); elsewhere they wait for a password nobody can give.
TEST_F(AppHeadless, AutomaticControlWritesAndSigtermRestoresTheMinimum)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the writes run without a password only as root";
    const int minimum = profileMinimum();
    ASSERT_GT(minimum, 0);
    ASSERT_EQ(minimumSpeed(), minimum);
    // A band the emulated CPU is always above: the controller aims high.
    startHeadless(writeSettings({{QStringLiteral("AutoStartA"), 1},
                                 {QStringLiteral("resetD"), true},
                                 {QStringLiteral("idletempature"), 20},
                                 {QStringLiteral("maxtemperature"), 30}}));
    EXPECT_TRUE(waitUntil(10, [this, minimum] { return minimumSpeed() > minimum; }))
        << log().toStdString();

    ::kill(static_cast<pid_t>(m_headless.processId()), SIGTERM);
    ASSERT_TRUE(m_headless.waitForFinished(10000));
    EXPECT_EQ(m_headless.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_headless.exitCode(), 0);
    EXPECT_EQ(minimumSpeed(), minimum) << log().toStdString();
}

// Another controller owns Ventaro's name on the bus: the program ends without
// writing, and says so in a line the journal files as an error.
TEST_F(AppHeadless, LeavesTheFansToTheControllerOnTheBus)
{
    const QString address = startBus();
    if (address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    {
        QDBusConnection other = QDBusConnection::connectToBus(address, QStringLiteral("other"));
        ASSERT_TRUE(other.registerService(QString::fromLatin1(DBusInterface::kService)));

        startHeadless(writeSettings({{QStringLiteral("AutoStartA"), 1}}), address, true);
        ASSERT_TRUE(m_headless.waitForFinished(10000));
        EXPECT_EQ(m_headless.exitCode(), 1);
        const QStringList lines = log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        for (const QString& line : lines)
            EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("^<[0-7]>\\S"))))
                << line.toStdString();
        EXPECT_TRUE(
            lines.last().startsWith(QStringLiteral("<3>ventaro.startup: another Ventaro owns")))
            << lines.last().toStdString();
        EXPECT_EQ(minimumSpeed(), profileMinimum());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

// The bus goes away under the program that owns Ventaro's name: it says so in
// a line the journal files as an error and ends with status 3, for a service
// manager to start it again, instead of going on where nobody can reach it.
TEST_F(AppHeadless, EndsWhenItLosesTheBus)
{
    const QString address = startBus();
    if (address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    startHeadless(writeSettings({}), address, true);
    {
        QDBusConnection watcher = QDBusConnection::connectToBus(address, QStringLiteral("watcher"));
        EXPECT_TRUE(waitUntil(10, [&watcher] {
            return watcher.interface()->isServiceRegistered(
                QString::fromLatin1(DBusInterface::kService));
        })) << log().toStdString();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
    m_bus.terminate();
    ASSERT_TRUE(m_bus.waitForFinished(5000));
    ASSERT_TRUE(m_headless.waitForFinished(10000)) << log().toStdString();
    EXPECT_EQ(m_headless.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_headless.exitCode(), 3);
    const QStringList lines = log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_FALSE(lines
                     .filter(QRegularExpression(
                         QStringLiteral("^<3>ventaro.startup: the bus closed the connection, and "
                                        "org.ventaro.Ventaro with it on the (system|session) bus: "
                                        "quitting")))
                     .isEmpty())
        << log().toStdString();
}

// The MacBookPro10,1 at light load with its GPU held at 90 °C: following the
// hottest of CPU and GPU, the first step at start aims at the maximum, while
// the CPU alone (below the band) would leave the fans at their minimum. The
// object on the bus tells that sensor's temperature, names it as the one
// followed, and leaves out the keys that never read a temperature (the SMC's
// -127 of "no sensor").
TEST_F(AppHeadless, TheHottestSensorIsFollowedAndTheBusTellsEverySensor)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the writes run without a password only as root";
    const QString model = QStringLiteral("MacBookPro10,1");
    startEmulator(model);
    EXPECT_EQ(control(QStringLiteral("pin=TG0D:90")), QStringLiteral("pin.TG0D=90.00"));
    const QString address = startBus();
    if (address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    const MachineProfile machine = profile(model);
    ASSERT_EQ(minimumSpeed(), machine.minimumSpeed());
    // The light load's CPU (some 50 °C) is below the band, which starts at 65 °C.
    startHeadless(writeSettings({{QStringLiteral("AutoStartA"), 1},
                                 {QStringLiteral("ControlSensor"), QStringLiteral("hottest")},
                                 {QStringLiteral("idletempature"), 80},
                                 {QStringLiteral("maxtemperature"), 88}}),
                  address, false, QStringLiteral("ventaro.smc.debug=true"));
    ASSERT_TRUE(waitUntil(10, [this] { return !startLog().isEmpty(); })) << log().toStdString();
    // A sixth of the way from the minimum to the maximum, at once.
    const int sixth = (machine.maxspeed - machine.minimumSpeed()) / 6;
    EXPECT_TRUE(startLog().contains(QStringLiteral("to F0Mn"))) << log().toStdString();
    EXPECT_TRUE(
        waitUntil(10, [&] { return minimumSpeed() >= machine.minimumSpeed() + sixth - 100; }))
        << "F0Mn " << minimumSpeed() << "\n"
        << log().toStdString();

    qDBusRegisterMetaType<QMap<QString, double>>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("reader"));
    const auto property = [&bus](const char* name) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QString::fromLatin1(DBusInterface::kService), QString::fromLatin1(DBusInterface::kPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QString::fromLatin1(DBusInterface::kInterface) << QString::fromLatin1(name);
        const QDBusMessage reply = bus.call(get, QDBus::Block, 10000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant();
    };
    const auto temperatures =
        qdbus_cast<QMap<QString, double>>(property("Temperatures").value<QDBusArgument>());
    EXPECT_NEAR(temperatures.value(QStringLiteral("TG0D")), 90.0, 0.5);
    EXPECT_GT(temperatures.size(), 30) << "every sensor of the machine";
    for (auto it = temperatures.cbegin(); it != temperatures.cend(); ++it)
        EXPECT_TRUE(std::isnan(it.value()) || it.value() > -127) << it.key().toStdString();
    for (const char* none : {"TS0D", "TS0P", "TS1D", "TS1P"})
        EXPECT_FALSE(temperatures.contains(QLatin1String(none))) << none;
    const auto names =
        qdbus_cast<QMap<QString, QString>>(property("SensorNames").value<QDBusArgument>());
    EXPECT_EQ(names.keys(), temperatures.keys());
    EXPECT_EQ(property("FollowedSensor").toString(), QStringLiteral("TG0D"));
    EXPECT_EQ(property("ControlSensor").toString(), QStringLiteral("hottest"));
    QDBusConnection::disconnectFromBus(QStringLiteral("reader"));

    // The command line, on the same bus.
    QProcess ventaro;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    ventaro.setProcessEnvironment(environment);
    ventaro.start(QStringLiteral(VENTARO_TEST_BUNDLE_DIR "/bin/ventaro"),
                  {QStringLiteral("--sensors")});
    ASSERT_TRUE(ventaro.waitForFinished(20000));
    EXPECT_EQ(ventaro.exitCode(), 0) << ventaro.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(ventaro.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), temperatures.size());
    const QStringList gpu = lines.filter(QRegularExpression(QStringLiteral("^TG0D ")));
    ASSERT_EQ(gpu.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(gpu.constFirst().endsWith(QStringLiteral("90.0 \u00B0C  (followed by automatic "
                                                         "control)")))
        << gpu.constFirst().toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("followed")).size(), 1);
}

// The CPU's key reads the SMC's "no sensor" from the start: following the CPU,
// the step at start writes nothing, though the fans run above the speed a
// step from -128 °C would aim at. The MacBookPro10,1 takes its CPU temperature
// from TCXC, the MacBookPro8,1 from TC0D.
TEST_F(AppHeadless, NoStepFromACpuThatReadsNoTemperature)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the writes run without a password only as root";
    const struct
    {
        const char* model;
        const char* cpuKey;
    } cases[] = {{"MacBookPro10,1", "TCXC"}, {"MacBookPro8,1", "TC0D"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const QString model = QString::fromLatin1(c.model);
        ASSERT_EQ(profile(model).temperatureKey, QLatin1String(c.cpuKey));
        // 4000 rpm (fpe2): the fans turn well above the machine's minimum.
        startEmulator(model, {QStringLiteral("--set"), QStringLiteral("F0Mn=3e80")});
        ASSERT_TRUE(waitUntil(10, [this] { return minimumSpeed("F0Ac") > 3800; }));
        EXPECT_EQ(control(QStringLiteral("pin=%1:-128").arg(QLatin1String(c.cpuKey))),
                  QStringLiteral("pin.%1=-128.00").arg(QLatin1String(c.cpuKey)));
        startHeadless(writeSettings({{QStringLiteral("AutoStartA"), 1},
                                     {QStringLiteral("ControlSensor"), QStringLiteral("cpu")}}),
                      {}, false, QStringLiteral("ventaro.smc.debug=true"));
        ASSERT_TRUE(waitUntil(10, [this] { return !startLog().isEmpty(); })) << log().toStdString();
        EXPECT_TRUE(
            startLog().contains(QStringLiteral("automatic control's sensor %1 reads no temperature")
                                    .arg(QLatin1String(c.cpuKey))))
            << log().toStdString();
        EXPECT_FALSE(startLog().contains(QStringLiteral("writing"))) << log().toStdString();
        EXPECT_EQ(minimumSpeed(), 4000);
        stopHeadless();
    }
}

// An administrator edits the settings file while the program runs: SIGHUP
// reads it again (the program goes on), and the write at SIGTERM keeps the
// edit, changing only what the program itself changed.
TEST_F(AppHeadless, HandEditsSurviveTheStopAndSighupReadsThem)
{
    const QString path = writeSettings({{QStringLiteral("AutoStartA"), 1}});
    startHeadless(path);
    // Started, and the settings it fills in at start written.
    ASSERT_TRUE(waitUntil(10, [&] {
        return log().contains(QStringLiteral("controlling the fans of")) &&
               readPropertyListFile(path).toMap().contains(QStringLiteral("donate"));
    })) << log().toStdString();

    QVariantMap edited = readPropertyListFile(path).toMap();
    edited.insert(QStringLiteral("notific"), true);
    edited.insert(QStringLiteral("notifictemp"), 77);
    edited.insert(QStringLiteral("maxtemperature"), 60);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(toPropertyList(edited));
    }
    ::kill(static_cast<pid_t>(m_headless.processId()), SIGHUP);
    EXPECT_TRUE(waitUntil(10, [&] {
        return log().contains(QStringLiteral("settings read again"));
    })) << log().toStdString();
    EXPECT_EQ(m_headless.state(), QProcess::Running) << log().toStdString();

    ::kill(static_cast<pid_t>(m_headless.processId()), SIGTERM);
    ASSERT_TRUE(m_headless.waitForFinished(10000));
    const QVariantMap saved = readPropertyListFile(path).toMap();
    EXPECT_EQ(saved.value(QStringLiteral("notific")), QVariant(true)) << log().toStdString();
    EXPECT_EQ(saved.value(QStringLiteral("notifictemp")), QVariant(77));
    EXPECT_EQ(saved.value(QStringLiteral("maxtemperature")), QVariant(60));
    // Its own change: automatic control stopped at the way out.
    EXPECT_EQ(saved.value(QStringLiteral("mode")), QVariant(1));
}

// Given a FIFO for its settings, the program does not wait for a writer: it
// says why the file is not read, goes on with the defaults and ends on SIGTERM.
TEST_F(AppHeadless, AFifoForTheSettingsIsNotWaitedFor)
{
    const QString path = m_dir.filePath(QStringLiteral("fifo.plist"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    startHeadless(path);
    EXPECT_TRUE(waitUntil(10, [&] {
        return log().contains(QStringLiteral("controlling the fans of"));
    })) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("is a FIFO, not a regular file")))
        << log().toStdString();
    ::kill(static_cast<pid_t>(m_headless.processId()), SIGTERM);
    EXPECT_TRUE(m_headless.waitForFinished(10000));
    struct stat status = {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// Another user links the settings file root is given, in a folder all may
// write, to a file of root's: root neither reads nor replaces that file, and
// the log says why.
TEST_F(AppHeadless, AsRootAnotherUsersLinkForTheSettingsIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the careful rules are root's";
    const QString shared = m_dir.filePath(QStringLiteral("shared"));
    const QString victim = m_dir.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(QDir().mkpath(shared) && QDir().mkpath(victim));
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    {
        QFile file(victim + QStringLiteral("/file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    QProcess attacker;
    attacker.start(QStringLiteral("setpriv"),
                   {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                    QStringLiteral("--clear-groups"), QStringLiteral("ln"), QStringLiteral("-s"),
                    victim + QStringLiteral("/file"), shared + QStringLiteral("/s.plist")});
    if (!attacker.waitForFinished(10000) || attacker.exitCode() != 0)
        GTEST_SKIP() << "cannot act as nobody (setpriv)";

    startHeadless(shared + QStringLiteral("/s.plist"));
    ASSERT_TRUE(waitUntil(10, [&] {
        return log().contains(QStringLiteral("controlling the fans of"));
    })) << log().toStdString();
    ::kill(static_cast<pid_t>(m_headless.processId()), SIGTERM);
    ASSERT_TRUE(m_headless.waitForFinished(10000));
    EXPECT_TRUE(log().contains(QStringLiteral("s.plist is a symbolic link, which root does not "
                                              "follow")))
        << log().toStdString();
    QFile file(victim + QStringLiteral("/file"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("precious"));
    EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("file")});
}

// Whatever the mode, the fans go to full speed while the followed sensor reads
// no temperature or the CPU is critical, and the manual speed comes back after.
TEST_F(AppHeadless, HeatRaisesTheFansToTheirMaximumUntilSaneReadingsReturn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the writes run without a password only as root";
    const int maximum = profile().maxspeed;
    startHeadless(writeSettings({{QStringLiteral("Autoapply"), 1},
                                 {QStringLiteral("Minspeed1"), 3000},
                                 {QStringLiteral("ControlSensor"), QStringLiteral("cpu")}}));
    ASSERT_TRUE(waitUntil(10, [this] { return minimumSpeed() == 3000; })) << log().toStdString();
    for (const char* pin : {"pin=TC0D:-127", "pin=TC0D:99"}) {
        SCOPED_TRACE(pin);
        control(QString::fromLatin1(pin));
        EXPECT_TRUE(waitUntil(20, [this, maximum] { return minimumSpeed() == maximum; }))
            << log().toStdString();
        control(QStringLiteral("unpin=TC0D"));
        EXPECT_TRUE(waitUntil(15, [this] { return minimumSpeed() == 3000; }))
            << log().toStdString();
    }
    EXPECT_EQ(log().count(QStringLiteral("Fans at full speed")), 2) << log().toStdString();
}

// Another program writing the fan's minimum (the smc tool, as a fan daemon
// or a script would) is answered by a write or two, then left alone.
TEST_F(AppHeadless, AnotherWriterIsNoticedAndLeftTheFanAfterAFewWrites)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the writes run without a password only as root";
    startHeadless(
        writeSettings({{QStringLiteral("Autoapply"), 1}, {QStringLiteral("Minspeed1"), 3000}}), {},
        false, QStringLiteral("ventaro.smc.debug=true"));
    ASSERT_TRUE(waitUntil(10, [this] { return minimumSpeed() == 3000; })) << log().toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VENTARO_SMC"), QStringLiteral("emulator:") + m_socket);
    const QString yielded = QStringLiteral("another program controls fan 1");
    // The other program puts 2500 rpm back whenever it finds another value,
    // for 15 seconds past Ventaro's giving up.
    QDeadlineTimer end(45000);
    QDeadlineTimer after;
    while (!end.hasExpired() && !(log().contains(yielded) && after.hasExpired())) {
        if (minimumSpeed() != 2500) {
            QProcess smcTool;
            smcTool.setProcessEnvironment(environment);
            smcTool.start(QStringLiteral(VENTARO_TEST_BUNDLE_DIR "/Resources/smc"),
                          {QStringLiteral("-k"), QStringLiteral("F0Mn"), QStringLiteral("-w"),
                           QStringLiteral("2710")});
            ASSERT_TRUE(smcTool.waitForFinished(10000));
            ASSERT_EQ(smcTool.exitCode(), 0) << smcTool.readAllStandardError().toStdString();
        }
        if (!log().contains(yielded))
            after.setRemainingTime(15000);
        QThread::msleep(200);
    }
    const QString text = log();
    ASSERT_TRUE(text.contains(yielded)) << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("F0Mn reads 2500 rpm, not the 3000 rpm Ventaro wrote")))
        << text.toStdString();
    // The start's write and one answer per override before the last.
    EXPECT_EQ(text.count(QStringLiteral("wrote 2ee0 to F0Mn")), 3) << text.toStdString();
    EXPECT_EQ(minimumSpeed(), 2500);
}

// No display library is loaded, directly or through another library.
TEST(AppHeadlessProgram, LoadsNeitherQtGuiNorQtWidgets)
{
    const QString ldd = QStandardPaths::findExecutable(QStringLiteral("ldd"));
    if (ldd.isEmpty())
        GTEST_SKIP() << "ldd is not installed";
    QProcess process;
    process.start(ldd, {QStringLiteral(VENTARO_TEST_HEADLESS)});
    ASSERT_TRUE(process.waitForFinished(10000));
    const QString libraries = QString::fromLocal8Bit(process.readAllStandardOutput());
    ASSERT_TRUE(libraries.contains(QLatin1String("libQt6Core"))) << libraries.toStdString();
    for (const char* library : {"libQt6Gui", "libQt6Widgets", "libxcb", "libX11", "libwayland"})
        EXPECT_FALSE(libraries.contains(QLatin1String(library))) << library;
}

#endif

} // namespace
} // namespace ventaro::test
