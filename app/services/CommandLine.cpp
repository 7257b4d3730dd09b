// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "Bundle.h"
#include "DBusInterface.h"
#include "Translations.h"

namespace ventaro {

namespace {

constexpr int kCallTimeoutMs = 5000;
// A speed may wait for the user to type the administrator password.
constexpr int kWriteTimeoutMs = 15 * 60 * 1000;

// Ventaro's options ("headless" here only when it does not come first, which
// the command line refuses).
const QStringList kClientOptions{
    QStringLiteral("status"),  QStringLiteral("sensors"), QStringLiteral("mode"),
    QStringLiteral("start"),   QStringLiteral("stop"),    QStringLiteral("set-speed"),
    QStringLiteral("help"),    QStringLiteral("h"),       QStringLiteral("?"),
    QStringLiteral("version"), QStringLiteral("headless")};
// Those of them that take a value, which may be the next word.
const QStringList kOptionsWithValue{QStringLiteral("mode"), QStringLiteral("set-speed")};

// The options Qt takes at the start of a window (qt6options(7)), with those of
// its X11 platform: the only options a start of the application accepts.
const QStringList kQtOptions{QStringLiteral("style"),
                             QStringLiteral("stylesheet"),
                             QStringLiteral("widgetcount"),
                             QStringLiteral("reverse"),
                             QStringLiteral("qmljsdebugger"),
                             QStringLiteral("platform"),
                             QStringLiteral("platformpluginpath"),
                             QStringLiteral("platformtheme"),
                             QStringLiteral("plugin"),
                             QStringLiteral("qwindowgeometry"),
                             QStringLiteral("qwindowicon"),
                             QStringLiteral("qwindowtitle"),
                             QStringLiteral("session"),
                             QStringLiteral("display"),
                             QStringLiteral("geometry"),
                             QStringLiteral("name"),
                             QStringLiteral("visual"),
                             QStringLiteral("nograb"),
                             QStringLiteral("dograb"),
                             QStringLiteral("dialogs"),
                             QStringLiteral("fontengine")};

// An option's name without its dashes and its "=value"; empty for a word
// that is no option ("-" and "--" included).
QString optionName(const QString& argument)
{
    if (!argument.startsWith(QLatin1Char('-')))
        return {};
    QString name = argument;
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    return name.section(QLatin1Char('='), 0, 0);
}

// The first option that neither Ventaro nor Qt knows; empty when there is none.
QString unknownOption(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString name = optionName(arguments.at(i));
        if (name.isEmpty())
            continue;
        if (kOptionsWithValue.contains(name) && !arguments.at(i).contains(QLatin1Char('=')))
            ++i; // its value, whatever it looks like
        else if (!kClientOptions.contains(name) && !kQtOptions.contains(name))
            return name;
    }
    return {};
}

void describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(CommandLine::tr(
        "Watches and sets the fan speeds. With an option below, talks to the running "
        "Ventaro instead of starting one."));
    // Qt's own help option (and its --help-all, of no use here) has no
    // translation in every language this one has.
    parser.addOption(
        {{QStringLiteral("h"), QStringLiteral("help")}, CommandLine::tr("Shows this help.")});
    parser.addOptions({
        {QStringLiteral("status"),
         CommandLine::tr("Prints the readings and the mode of the running Ventaro.")},
        {QStringLiteral("sensors"),
         CommandLine::tr("Prints every temperature sensor's reading and marks the one "
                         "automatic control follows.")},
        {QStringLiteral("mode"), CommandLine::tr("Selects automatic or manual mode."),
         QStringLiteral("auto|manual")},
        {QStringLiteral("start"),
         CommandLine::tr("Starts automatic control (selecting automatic mode).")},
        {QStringLiteral("stop"), CommandLine::tr("Stops automatic control.")},
        {QStringLiteral("set-speed"), CommandLine::tr("Sets both fans' minimum speed."),
         QStringLiteral("RPM")},
        {QStringLiteral("version"), CommandLine::tr("Prints Ventaro's version.")},
        {QStringLiteral("headless"),
         CommandLine::tr("Controls the fans with no window, as a service (first, before its "
                         "own options; \"ventaro --headless --help\" lists them).")},
    });
}

QDBusMessage call(QDBusConnection& bus, const QString& method, const QVariantList& arguments,
                  int timeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(DBusInterface::kService), QString::fromLatin1(DBusInterface::kPath),
        QString::fromLatin1(DBusInterface::kInterface), method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, timeoutMs);
}

// The system service's refusal: polkit's, not a password panel's.
int notAuthorizedByTheService(const QDBusMessage& reply, QTextStream& err)
{
    err << CommandLine::tr("The system service did not authorize the change: %1.\n"
                           "Run the command with sudo, or as a user polkit authorizes.")
               .arg(reply.errorMessage())
        << '\n';
    return CommandLine::kNotAuthorized;
}

bool isNotAuthorized(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ErrorMessage &&
           reply.errorName() == QLatin1String(DBusInterface::kNotAuthorizedError);
}

QString rpmText(int rpm)
{
    return rpm < 0 ? CommandLine::tr("unknown") : CommandLine::tr("%1 rpm").arg(rpm);
}

// The bus names the mode in English; the user reads it in their language.
QString modeText(const QString& mode)
{
    if (mode == QLatin1String("automatic"))
        return CommandLine::tr("automatic");
    if (mode == QLatin1String("manual"))
        return CommandLine::tr("manual");
    return mode;
}

// A temperature written as the user's locale writes numbers, as the window does.
QString celsiusText(double celsius)
{
    return std::isnan(celsius)
               ? CommandLine::tr("unknown")
               : QStringLiteral("%1 \u00B0C").arg(QLocale().toString(celsius, 'f', 1));
}

void printStatus(const QVariantMap& values, QTextStream& out)
{
    const bool running = values.value(QStringLiteral("AutomaticControlRunning")).toBool();
    out << CommandLine::tr("Mode: %1")
               .arg(modeText(values.value(QStringLiteral("Mode")).toString()))
        << (running ? CommandLine::tr(" (automatic control running)") : QString()) << '\n';
    const double celsius = values.value(QStringLiteral("CpuTemperature")).toDouble();
    out << CommandLine::tr("CPU temperature: %1").arg(celsiusText(celsius)) << '\n';
    const QVariant fanSpeeds = values.value(QStringLiteral("FanSpeeds"));
    const auto speeds = fanSpeeds.canConvert<QDBusArgument>()
                            ? qdbus_cast<QList<int>>(fanSpeeds.value<QDBusArgument>())
                            : fanSpeeds.value<QList<int>>();
    for (int fan = 0; fan < speeds.size(); ++fan)
        out << CommandLine::tr("Fan %1: %2").arg(fan + 1).arg(rpmText(speeds.at(fan))) << '\n';
    if (running)
        out << CommandLine::tr("Target: %1")
                   .arg(rpmText(values.value(QStringLiteral("LastTarget")).toInt()))
            << '\n';
}

// A map property of GetAll's answer, as it comes over the bus or, from this
// process's own object, as it is.
template <class Map> std::optional<Map> mapProperty(const QVariantMap& values, const QString& name)
{
    const QVariant value = values.value(name);
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<Map>(value.value<QDBusArgument>());
    if (value.canConvert<Map>())
        return value.value<Map>();
    return std::nullopt;
}

// One line per sensor, by key: its name, its reading and, for the one
// automatic control follows, a mark.
bool printSensors(const QVariantMap& values, QTextStream& out, QTextStream& err)
{
    const auto temperatures =
        mapProperty<QMap<QString, double>>(values, QStringLiteral("Temperatures"));
    if (!temperatures) {
        err << CommandLine::tr("The running Ventaro does not tell its sensors: it is older than "
                               "this command.")
            << '\n';
        return false;
    }
    if (temperatures->isEmpty()) {
        out << CommandLine::tr("No temperature sensor has been read yet.") << '\n';
        return true;
    }
    const auto names = mapProperty<QMap<QString, QString>>(values, QStringLiteral("SensorNames"))
                           .value_or(QMap<QString, QString>{});
    const QString followed = values.value(QStringLiteral("FollowedSensor")).toString();
    qsizetype nameWidth = 0;
    for (auto it = temperatures->cbegin(); it != temperatures->cend(); ++it)
        nameWidth = std::max(nameWidth, names.value(it.key(), it.key()).size());
    for (auto it = temperatures->cbegin(); it != temperatures->cend(); ++it) {
        const QString gap = QStringLiteral("  ");
        QString line = it.key().leftJustified(4) + gap +
                       names.value(it.key(), it.key()).leftJustified(nameWidth) + gap +
                       celsiusText(it.value()).rightJustified(9);
        if (it.key() == followed)
            line += QStringLiteral("  ") + CommandLine::tr("(followed by automatic control)");
        out << line << '\n';
    }
    return true;
}

// Tells the user, once, that the window asks for the password.
class PasswordNotice : public QObject
{
    Q_OBJECT

public:
    PasswordNotice(QTextStream& out, QString text) : m_out(out), m_text(std::move(text)) {}

public slots:
    void say()
    {
        if (m_said)
            return;
        m_said = true;
        m_out << m_text << '\n';
        m_out.flush();
    }

private:
    QTextStream& m_out;
    QString m_text;
    bool m_said = false;
};

// SetSpeed answers once the speed is written, which may wait for the password.
int setSpeed(QDBusConnection& bus, int rpm, CommandLine::Instance instance, QTextStream& out,
             QTextStream& err)
{
    const QString service = QString::fromLatin1(DBusInterface::kService);
    const QString path = QString::fromLatin1(DBusInterface::kPath);
    const QString interface = QString::fromLatin1(DBusInterface::kInterface);
    PasswordNotice notice(
        out, CommandLine::tr("Ventaro asks for the administrator password in its window."));
    const QString signal = QStringLiteral("PasswordRequested");
    bus.connect(service, path, interface, signal, &notice, SLOT(say()));
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("SetSpeed"));
    message << rpm;
    const QDBusPendingCall pending = bus.asyncCall(message, kWriteTimeoutMs);
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished())
        loop.exec();
    bus.disconnect(service, path, interface, signal, &notice, SLOT(say()));
    const QDBusMessage reply = watcher.reply();
    if (reply.type() != QDBusMessage::ErrorMessage)
        return 0;
    if (isNotAuthorized(reply) && instance == CommandLine::Instance::SystemService)
        return notAuthorizedByTheService(reply, err);
    if (isNotAuthorized(reply)) {
        err << CommandLine::tr("The administrator password was not given: the speed was not set.")
            << '\n';
        return CommandLine::kNotAuthorized;
    }
    err << CommandLine::tr("Ventaro refused: %1").arg(reply.errorMessage()) << '\n';
    return 1;
}

} // namespace

bool CommandLine::isClientInvocation(const QStringList& arguments)
{
    // An option neither Ventaro nor Qt knows is refused by the command line,
    // before a window (or a display) is asked for.
    if (!unknownOption(arguments).isEmpty())
        return true;
    return std::any_of(
        arguments.begin() + std::min<qsizetype>(1, arguments.size()), arguments.end(),
        [](const QString& argument) { return kClientOptions.contains(optionName(argument)); });
}

bool CommandLine::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    describe(parser);
    m_helpText = parser.helpText();
    // Named before a Qt option that came with it, which the parser would name
    // first although Qt knows it.
    if (const QString unknown = unknownOption(arguments); !unknown.isEmpty()) {
        m_error =
            QCoreApplication::translate("QCommandLineParser", "Unknown option '%1'.").arg(unknown);
        return false;
    }
    if (!parser.parse(arguments)) {
        m_error = parser.errorText();
        return false;
    }
    // Taken only first, before any application object (execHeadlessIfAsked).
    if (parser.isSet(QStringLiteral("headless"))) {
        m_error = tr("--headless must come first, before its own options.");
        return false;
    }
    m_help = parser.isSet(QStringLiteral("help"));
    m_version = parser.isSet(QStringLiteral("version"));
    m_status = parser.isSet(QStringLiteral("status"));
    m_sensors = parser.isSet(QStringLiteral("sensors"));
    m_start = parser.isSet(QStringLiteral("start"));
    m_stop = parser.isSet(QStringLiteral("stop"));
    if (m_start && m_stop) {
        m_error = tr("--start and --stop cannot be given together.");
        return false;
    }
    if (parser.isSet(QStringLiteral("mode"))) {
        m_mode = parser.value(QStringLiteral("mode"));
        if (m_mode != QLatin1String("auto") && m_mode != QLatin1String("manual")) {
            m_error = tr("Unknown mode \"%1\": use auto or manual.").arg(m_mode);
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("set-speed"))) {
        bool ok = false;
        const int rpm = parser.value(QStringLiteral("set-speed")).toInt(&ok);
        if (!ok || rpm <= 0) {
            m_error = tr("--set-speed needs a speed in rpm, a positive whole number, not \"%1\".")
                          .arg(parser.value(QStringLiteral("set-speed")));
            return false;
        }
        m_speed = rpm;
    }
    if (!parser.positionalArguments().isEmpty()) {
        m_error = tr("Unexpected argument \"%1\".").arg(parser.positionalArguments().constFirst());
        return false;
    }
    return true;
}

int CommandLine::run(QDBusConnection bus, QTextStream& out, QTextStream& err,
                     Instance instance) const
{
    if (m_help) {
        out << m_helpText;
        return 0;
    }
    if (m_version) {
        // The build gives the project's version, the one Info.plist carries.
        out << QStringLiteral("ventaro %1").arg(QLatin1String(VENTARO_VERSION)) << '\n';
        return 0;
    }
    if (!bus.isConnected() || !bus.interface()) {
        err << tr("No session bus: cannot reach a running Ventaro.") << '\n';
        return 1;
    }
    if (!bus.interface()->isServiceRegistered(QString::fromLatin1(DBusInterface::kService))) {
        err << tr("Ventaro is not running.") << '\n';
        return 1;
    }

    QList<std::pair<QString, QVariantList>> calls;
    // Stopping first lets "--stop --mode manual" leave automatic mode without
    // the warning about a running controller.
    if (m_stop)
        calls.append({QStringLiteral("StopAutomaticControl"), {}});
    if (!m_mode.isEmpty())
        calls.append({QStringLiteral("SelectMode"), {m_mode}});
    if (m_start)
        calls.append({QStringLiteral("StartAutomaticControl"), {}});
    // The system service may wait for polkit's agent to ask for a password.
    const int changeTimeoutMs =
        instance == Instance::SystemService ? kWriteTimeoutMs : kCallTimeoutMs;
    for (const auto& [method, arguments] : calls) {
        const QDBusMessage reply = call(bus, method, arguments, changeTimeoutMs);
        if (isNotAuthorized(reply) && instance == Instance::SystemService)
            return notAuthorizedByTheService(reply, err);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            err << tr("Ventaro refused: %1").arg(reply.errorMessage()) << '\n';
            return 1;
        }
    }
    if (m_speed) {
        if (const int status = setSpeedUnlessAutomatic(bus, instance, out, err); status != 0)
            return status;
    }
    if (!m_status && !m_sensors)
        return 0;

    const std::optional<QVariantMap> values = properties(bus, err);
    if (!values)
        return 1;
    if (m_status)
        printStatus(*values, out);
    if (m_sensors && !printSensors(*values, out, err))
        return 1;
    return 0;
}

std::optional<QVariantMap> CommandLine::properties(QDBusConnection& bus, QTextStream& err)
{
    QDBusMessage request = QDBusMessage::createMethodCall(
        QString::fromLatin1(DBusInterface::kService), QString::fromLatin1(DBusInterface::kPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    request << QString::fromLatin1(DBusInterface::kInterface);
    const QDBusMessage reply = bus.call(request, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) {
        err << tr("Ventaro did not tell its status: %1").arg(reply.errorMessage()) << '\n';
        return std::nullopt;
    }
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

int CommandLine::setSpeedUnlessAutomatic(QDBusConnection& bus, Instance instance, QTextStream& out,
                                         QTextStream& err) const
{
    // Automatic control would move the speed at its next step, within 20
    // seconds: set, it would not hold. The window's Apply is reached only with
    // automatic control stopped.
    const std::optional<QVariantMap> values = properties(bus, err);
    if (!values)
        return 1;
    if (values->value(QStringLiteral("AutomaticControlRunning")).toBool()) {
        err << tr("Automatic control is running: it would move this speed at its next step, so "
                  "the speed was not set. Stop it with --stop (ventaro --stop --set-speed %1).")
                   .arg(*m_speed)
            << '\n';
        return 1;
    }
    return setSpeed(bus, *m_speed, instance, out, err);
}

std::optional<int> CommandLine::runIfClient(int& argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!isClientInvocation(arguments))
        return std::nullopt;
    // No window, so no display needed.
    const QCoreApplication client(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ventaro"));
    const Translations translations(Bundle::ofRunningExecutable());
    // Before the connections' thread starts: the type registered while that
    // thread takes in a reply with it may come out invalid.
    qDBusRegisterMetaType<QList<int>>();
    qDBusRegisterMetaType<QMap<QString, double>>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
    return main(QCoreApplication::arguments(), QDBusConnection::sessionBus(),
                QDBusConnection::systemBus());
}

std::optional<int> CommandLine::execHeadlessIfAsked(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--headless") != 0)
        return std::nullopt;
    // No application object yet: the executable's folder comes from the kernel.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString program =
        Bundle::ofExecutableIn(QFileInfo(executable).absolutePath()).headlessProgramPath();
    const QByteArray path = QFile::encodeName(program);
    std::vector<char*> arguments{const_cast<char*>(path.constData())};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    ::execv(path.constData(), arguments.data());
    const int error = errno;
    QTextStream(stderr) << tr("Ventaro cannot start its headless program %1: %2")
                               .arg(program, QString::fromLocal8Bit(std::strerror(error)))
                        << '\n';
    return 1;
}

int CommandLine::main(const QStringList& arguments, QDBusConnection session, QDBusConnection system)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    CommandLine commandLine;
    if (!commandLine.parse(arguments)) {
        err << commandLine.errorText() << '\n' << tr("Try \"ventaro --help\".") << '\n';
        return 2;
    }
    if (system.isConnected() && system.interface() &&
        system.interface()->isServiceRegistered(QString::fromLatin1(DBusInterface::kService)))
        return commandLine.run(system, out, err, Instance::SystemService);
    return commandLine.run(session, out, err);
}

} // namespace ventaro

#include "CommandLine.moc"
