// SPDX-License-Identifier: GPL-3.0-or-later
// The headless program as a process, against a real smc-emulator: automatic
// control writes the minimum speed and SIGTERM restores it, another controller
// on the bus keeps it from starting, its log lines carry the journal's
// priorities, and it loads no Qt Gui.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "DBusInterface.h"
#include "JournalLog.h"
#include "MachineProfile.h"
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
        m_emulator.setReadChannel(QProcess::StandardError);
        m_emulator.start(QStringLiteral(VENTARO_TEST_SMC_EMULATOR),
                         {QStringLiteral("--model"), QString::fromLatin1(kModel),
                          QStringLiteral("--socket"), m_socket});
        ASSERT_TRUE(m_emulator.waitForStarted());
        QByteArray started;
        while (!started.contains("serving") && m_emulator.waitForReadyRead(10000))
            started += m_emulator.readAllStandardError();
        ASSERT_TRUE(started.contains("serving")) << started.toStdString();
    }

    void TearDown() override
    {
        if (m_headless.state() != QProcess::NotRunning) {
            m_headless.kill();
            m_headless.waitForFinished(5000);
        }
        m_emulator.terminate();
        m_emulator.waitForFinished(5000);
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
    // none when empty.
    void startHeadless(const QString& settings, const QString& busAddress = {},
                       bool journalStream = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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

    // F0Mn as the emulator holds it, in rpm; -1 when unreadable.
    int minimumSpeed() const
    {
        smc::selectService(("emulator:" + m_socket).toStdString());
        SmcConnection connection;
        smc::selectService({});
        const std::optional<SMCVal> value = connection.read(QByteArrayLiteral("F0Mn"));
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

    static int profileMinimum()
    {
        return MachineProfile::find(
                   QStringLiteral(VENTARO_TEST_BUNDLE_DIR "/Resources/Machines.plist"),
                   QString::fromLatin1(kModel))
            .value_or(MachineProfile{})
            .minimumSpeed();
    }

    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_emulator;
    QProcess m_headless;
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
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QProcess bus;
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--address=unix:tmpdir=") + m_dir.path(),
                       QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus.waitForStarted());
    QByteArray address;
    while (!address.contains('\n') && bus.waitForReadyRead(10000))
        address += bus.readAllStandardOutput();
    address = address.trimmed();
    ASSERT_FALSE(address.isEmpty());
    {
        QDBusConnection other =
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("other"));
        ASSERT_TRUE(other.registerService(QString::fromLatin1(DBusInterface::kService)));

        startHeadless(writeSettings({{QStringLiteral("AutoStartA"), 1}}),
                      QString::fromUtf8(address), true);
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
    bus.terminate();
    bus.waitForFinished(5000);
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
