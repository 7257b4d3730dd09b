// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: with one of its options `ventaro` starts no window but
// talks to a running instance (see DBusInterface): the system service when it
// owns the name on the system bus, else the instance of the session.
//
//   --status           the readings and the mode; exit status 1 when none runs
//   --sensors          every temperature sensor's reading, the one automatic
//                      control follows marked
//   --mode auto|manual selects the mode
//   --start, --stop    starts or stops automatic control
//   --set-speed RPM    makes RPM both fans' minimum speed, as Apply does; it
//                      ends once the speed is written, which may wait for the
//                      administrator password asked for in the window. Refused
//                      while automatic control runs, which would move it.
//   --version          prints the version; needs no running instance
//   --headless [...]   hands over to the control core without a window
//                      (ventaro-headless), with the arguments after it
//
// Exit status: 0 done, 1 no running instance or the instance refused, 2 bad
// usage, 3 the administrator password was not given, or the system service did
// not authorize the change.
#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QTextStream;

namespace ventaro {

class CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(ventaro::CommandLine)

public:
    static constexpr int kNotAuthorized = 3;

    // Who answers: a user's own instance, or the system service, which asks
    // polkit instead of the administrator password.
    enum class Instance { Session, SystemService };

    // True when `arguments` (the program's first) hold one of the client's
    // options or help, or an option neither Ventaro nor Qt knows (which parse()
    // refuses): the application then starts no window. Words that are no
    // option, and Qt's own options (-platform, -style, ...), start the window.
    static bool isClientInvocation(const QStringList& arguments);

    // Parses `arguments`; false with errorText() on a mistake.
    bool parse(const QStringList& arguments);
    QString errorText() const { return m_error; }
    QString helpText() const { return m_helpText; }

    // Carries out the parsed request against the instance on `bus`, writing
    // what it has to say to `out` and its errors to `err`; returns the exit status.
    int run(QDBusConnection bus, QTextStream& out, QTextStream& err,
            Instance instance = Instance::Session) const;

    // parse() and run() on the standard streams, against the system service
    // when it is on `system`, else against the instance on `session`.
    static int main(const QStringList& arguments, QDBusConnection session, QDBusConnection system);
    // For the program's main(): with the client's options, runs main() on the
    // session and system buses and gives its exit status; nothing otherwise.
    static std::optional<int> runIfClient(int& argc, char** argv);
    // For the program's main(), before any application object: with
    // "--headless" first, replaces this process with the headless program of
    // this executable's bundle or installation, handing it the arguments that
    // follow. Returns only when that failed (said on standard error), with the
    // exit status; nothing when not asked.
    static std::optional<int> execHeadlessIfAsked(int argc, char** argv);

private:
    // The running instance's properties; nothing (said on `err`) when it did
    // not tell them.
    static std::optional<QVariantMap> properties(QDBusConnection& bus, QTextStream& err);
    int setSpeedUnlessAutomatic(QDBusConnection& bus, Instance instance, QTextStream& out,
                                QTextStream& err) const;

    bool m_status = false;
    bool m_sensors = false;
    bool m_start = false;
    bool m_stop = false;
    bool m_help = false;
    bool m_version = false;
    QString m_mode;
    std::optional<int> m_speed;
    QString m_error;
    QString m_helpText;
};

} // namespace ventaro
