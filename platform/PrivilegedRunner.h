// SPDX-License-Identifier: GPL-3.0-or-later
// Running a program as root on behalf of the user, as the controller sees it.
//
// The administrator right is "this account may run the program as root": an
// account name and password are checked once (validate), then kept by the
// caller and handed to every run. Everything is asynchronous: the calls return
// at once, and the callback comes later on the thread that made the call (the
// main thread), never from inside the call itself. Callbacks still pending when
// the runner is destroyed are dropped.
//
// The password is bytes, passed on unchanged, with one exception: a single
// trailing "\n" (as a password manager may paste it) is dropped, because sudo
// reads the password as one line. A password that still holds a line break or
// a NUL byte cannot be given to sudo at all and is refused as a wrong password.
#pragma once

#include "Logging.h"
#include <QByteArray>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace ventaro {

class PrivilegedRunner : public QObject
{
    Q_OBJECT

public:
    enum class Validation {
        Ok,            // the account may run programs as root with this password
        WrongAccount,  // not the account running the application
        WrongPassword, // the password was refused (or cannot be given to sudo)
        NotPermitted,  // the account has no right to run programs as root
        NoSudo,        // the tool that grants the right is missing or not executable
        Failed,        // anything else; the detail says what
    };

    struct ValidationResult
    {
        Validation validation = Validation::Failed;
        QString detail; // the message that decided, for the log; never the password
    };

    struct RunResult
    {
        bool started = false;              // the program ran as root
        int exitStatus = -1;               // its exit status; -1 when it did not run or was killed
        bool authorizationRefused = false; // the password or the account was refused: the
                                           // caller should drop its authorization
        // The program's first error line (a line on its standard error that sudo
        // did not write, else an "Error: " line on its standard output), empty
        // when it wrote none; or why it did not run.
        QString errorLine;
    };

    using ValidationCallback = std::function<void(const ValidationResult&)>;
    using RunCallback = std::function<void(const RunResult&)>;

    using QObject::QObject;
    ~PrivilegedRunner() override = default;

    // False when programs run as root without a password (the application
    // itself runs as root).
    virtual bool needsPassword() const = 0;

    // Checks that `account` and `password` give the right to run programs as root.
    virtual void validate(const QString& account, const QByteArray& password,
                          ValidationCallback done) = 0;

    // Runs `program` (an absolute path) with `arguments` as root, authorised by
    // `password`. The arguments are passed as they are, without a shell.
    virtual void run(const QString& program, const QStringList& arguments,
                     const QByteArray& password, RunCallback done) = 0;

    // As run(), but returns the outcome, waiting for it until `deadline` without
    // an event loop: for the way out, when none may run any more. Runs started
    // earlier and still going end first, within the same deadline, so that this
    // one writes last. Past the deadline the program is killed and the result
    // says "timed out". A runner that cannot wait answers that it did not run.
    virtual RunResult runNow(const QString& program, const QStringList& arguments,
                             const QByteArray& password, QDeadlineTimer deadline);
};

const char* validationName(PrivilegedRunner::Validation validation);

} // namespace ventaro
