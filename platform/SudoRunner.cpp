// SPDX-License-Identifier: GPL-3.0-or-later
#include "SudoRunner.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace ventaro {

// Holds the outcome of one process, filled by start()'s handlers. started becomes true only when
// QProcess reports finished, so exitCode stays -1 for a process that never ran. out and err hold
// all the output, read once the process has ended.
struct SudoRunner::Finished
{
    bool started = false; // the process (sudo, or the program as root) could be started
    bool timedOut = false;
    bool crashed = false;
    int exitCode = -1;
    QString startError;
    QByteArray out;
    QByteArray err;
};

namespace {

// The fixed locations come before the PATH search, so PATH picks sudo only when none of them is
// executable. When nothing is found, /usr/bin/sudo is still returned, and the failure then shows
// up as a start error.
QString findSudo()
{
    for (const char* path : {"/usr/bin/sudo", "/bin/sudo", "/usr/local/bin/sudo"}) {
        if (QFileInfo(QString::fromLatin1(path)).isExecutable()) {
            return QString::fromLatin1(path);
        }
    }
    const QString found = QStandardPaths::findExecutable(QStringLiteral("sudo"));
    return found.isEmpty() ? QStringLiteral("/usr/bin/sudo") : found;
}

bool runningAsRoot()
{
    // Compares the effective user id, so a set-uid root process counts as root.
    return ::geteuid() == 0;
}

// The line sudo reads, or nothing when the password cannot be put on one line.
// A single trailing newline (a pasted password) is not part of the password.
std::optional<QByteArray> passwordLine(const QByteArray& password)
{
    // "secret\n" (7 bytes) gives length 6, and the line becomes "secret\n" again. "a\nb" or an
    // embedded NUL byte is refused, since sudo would read only part of the password.
    const qsizetype length = password.endsWith('\n') ? password.size() - 1 : password.size();
    // Everything must fit the pipe before sudo starts, so that writing never waits.
    if (length + 1 > PIPE_BUF ||
        std::memchr(password.constData(), '\n', static_cast<size_t>(length)) != nullptr ||
        std::memchr(password.constData(), '\0', static_cast<size_t>(length)) != nullptr) {
        return std::nullopt;
    }
    // The buffer starts filled with '\n' and the password overwrites all but its last byte, which
    // stays the newline.
    QByteArray line(length + 1, '\n');
    std::memcpy(line.data(), password.constData(), static_cast<size_t>(length));
    return line;
}

void wipe(QByteArray& bytes)
{
    // explicit_bzero overwrites the bytes in a way the compiler may not drop as a dead store;
    // clear() then empties the array.
    if (!bytes.isEmpty()) {
        ::explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    }
    bytes.clear();
}

// sudo's own lines (LC_ALL=C), as opposed to the program's.
bool isSudoLine(const QByteArray& line)
{
    // Empty lines count as sudo's so that programErrorLine skips them.
    return line.isEmpty() || line.startsWith("sudo: ") || line.startsWith("Sorry, ") ||
           line.startsWith("[sudo]");
}

bool passwordRefused(const QByteArray& err)
{
    // These texts match because start() runs sudo with LC_ALL=C.
    return err.contains("incorrect password attempt") || err.contains("Sorry, try again.");
}

bool accountRefused(const QByteArray& err)
{
    return err.contains("may not run sudo") || err.contains("is not allowed to execute") ||
           err.contains("is not in the sudoers file");
}

// What sudo said, but not its warning about the host's own name, which it
// prints before the reason whenever /etc/hosts lacks that name.
bool isSudoReason(const QByteArray& line)
{
    return !line.isEmpty() && !line.startsWith("sudo: unable to resolve host");
}

// Tests each line after trimming and returns it trimmed, or an empty string when no line matches.
QString firstLine(const QByteArray& text, const std::function<bool(const QByteArray&)>& wanted)
{
    for (const QByteArray& line : text.split('\n')) {
        if (wanted(line.trimmed())) {
            return QString::fromLocal8Bit(line.trimmed());
        }
    }
    return {};
}

// The program's error: its first line on stderr that sudo did not write, else its
// first "Error: " line on stdout (the smc tool reports there).
QString programErrorLine(const QByteArray& out, const QByteArray& err)
{
    // For stderr "sudo: unable to resolve host h\nfan: bad value", the first line starts with
    // "sudo: ", so "fan: bad value" is returned.
    const QString line = firstLine(err, [](const QByteArray& l) { return !isSudoLine(l); });
    return line.isEmpty()
               ? firstLine(out, [](const QByteArray& l) { return l.startsWith("Error: "); })
               : line;
}

// A program ended by a signal says nothing itself: the line names the signal
// (a crashed QProcess's exit code is the signal's number).
QString endedBySignal(const QString& program, int signal)
{
    // Gives, for example, "/usr/bin/tool was ended by signal 9 (...)", with strsignal's text in
    // the parentheses.
    return QStringLiteral("%1 was ended by signal %2 (%3)")
        .arg(program)
        .arg(signal)
        .arg(QString::fromLocal8Bit(::strsignal(signal)));
}

} // namespace

SudoRunner::SudoRunner(QObject* parent) : SudoRunner(findSudo(), parent) {}

SudoRunner::SudoRunner(const QString& sudoPath, QObject* parent)
    : PrivilegedRunner(parent), m_sudoPath(sudoPath)
{
    // Only reads the current SIGCHLD disposition and changes nothing. An ignored SIGCHLD lets the
    // kernel reap the children, so their exit status cannot be collected.
    struct sigaction action = {};
    if (::sigaction(SIGCHLD, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
        qCWarning(lcAuth)
            << "SIGCHLD is ignored: the exit status of sudo and of the programs it runs is lost";
    }
}

SudoRunner::~SudoRunner()
{
    // Each child is disconnected first, so no callback runs into a runner being destroyed. A
    // running child gets up to 5 s. After that, the parent deletes the process, and QProcess's
    // destructor kills one that is still running.
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning && !process->waitForFinished(5000)) {
            qCWarning(lcAuth) << "killing" << process->program() << "on the way out";
        }
    }
}

QString SudoRunner::currentAccount()
{
    // Uses the real user id, the one whose password sudo asks for. An unknown id gives an empty
    // name.
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

void SudoRunner::later(std::function<void()> call)
{
    // The call is queued on the event loop with this as context. Early answers therefore never run
    // inside validate() or run(), and they are dropped when the runner is destroyed first.
    QTimer::singleShot(0, this, std::move(call));
}

bool SudoRunner::needsPassword() const
{
    return !runningAsRoot();
}

// The checks run in order: root passes without sudo, then the account must be the process's real
// user, because sudo -v checks only the invoker's own password, then the password must fit one
// line. Only after all three is sudo started.
void SudoRunner::validate(const QString& account, const QByteArray& password,
                          ValidationCallback done)
{
    // Logs the outcome, then calls done when one was given.
    const auto answer = [this, account, done](Validation validation, const QString& detail) {
        if (validation == Validation::Ok) {
            qCInfo(lcAuth) << "account" << account << "validated";
        } else {
            qCWarning(lcAuth).noquote()
                << "account" << account << "not validated:" << validationName(validation) << detail;
        }
        if (done) {
            done({validation, detail});
        }
    };
    if (runningAsRoot()) {
        later([answer] { answer(Validation::Ok, QStringLiteral("running as root")); });
        return;
    }
    const QString me = currentAccount();
    if (account != me) {
        later([answer, me] {
            answer(Validation::WrongAccount,
                   QStringLiteral("the application runs as \"%1\"").arg(me));
        });
        return;
    }
    std::optional<QByteArray> line = passwordLine(password);
    if (!line) {
        later([answer] {
            answer(Validation::WrongPassword,
                   QStringLiteral("the password holds a line break or NUL byte, or is "
                                  "too long: sudo cannot read it"));
        });
        return;
    }
    // -S reads the password from stdin. -k discards any cached credentials so the password is
    // really checked. -v validates without running a command. -p with an empty string sets an
    // empty prompt.
    const QStringList arguments{QStringLiteral("-S"), QStringLiteral("-k"), QStringLiteral("-v"),
                                QStringLiteral("-p"), QString()};
    // Cases are tried in order: not started, then timed out or crashed, then exit 0, then a
    // refused password, then a refused account. Anything else is Failed with the exit code and
    // sudo's first reason line.
    start(m_sudoPath, arguments, std::move(*line), [answer, sudo = m_sudoPath](const Finished& f) {
        const QString message = firstLine(f.err, isSudoReason);
        if (!f.started) {
            answer(Validation::NoSudo, QStringLiteral("%1: %2").arg(sudo, f.startError));
        } else if (f.timedOut || f.crashed) {
            answer(Validation::Failed,
                   f.timedOut ? QStringLiteral("sudo timed out") : QStringLiteral("sudo crashed"));
        } else if (f.exitCode == 0) {
            answer(Validation::Ok, {});
        } else if (passwordRefused(f.err)) {
            answer(Validation::WrongPassword, message);
        } else if (accountRefused(f.err)) {
            answer(Validation::NotPermitted, message);
        } else {
            answer(Validation::Failed,
                   QStringLiteral("sudo exited with %1: %2").arg(f.exitCode).arg(message));
        }
    });
}

// The program must be an absolute path to an executable file. Otherwise only errorLine is set and
// the answer comes on a later turn.
void SudoRunner::run(const QString& program, const QStringList& arguments,
                     const QByteArray& password, RunCallback done)
{
    const auto answer = [done](const RunResult& result) {
        if (done) {
            done(result);
        }
    };
    const QFileInfo info(program);
    if (!info.isAbsolute() || !info.isFile() || !info.isExecutable()) {
        RunResult result;
        result.errorLine = QStringLiteral("%1 is missing or not executable").arg(program);
        qCWarning(lcAuth).noquote() << "cannot run" << result.errorLine;
        later([answer, result] { answer(result); });
        return;
    }
    if (runningAsRoot()) {
        // As root the program runs directly with no password. It counts as started unless it timed
        // out, and exitStatus is -1 unless it exited normally.
        start(program, arguments, {}, [answer, program](const Finished& f) {
            RunResult result;
            result.started = f.started && !f.timedOut;
            result.exitStatus = f.started && !f.crashed && !f.timedOut ? f.exitCode : -1;
            result.errorLine = f.started ? programErrorLine(f.out, f.err)
                                         : QStringLiteral("%1: %2").arg(program, f.startError);
            if (f.crashed && !f.timedOut && result.errorLine.isEmpty()) {
                result.errorLine = endedBySignal(program, f.exitCode);
            }
            if (!f.started) {
                qCWarning(lcAuth).noquote() << "cannot start" << program << f.startError;
            }
            answer(result);
        });
        return;
    }
    // A password that cannot be sent counts as a refused authorization, and sudo is not started.
    std::optional<QByteArray> line = passwordLine(password);
    if (!line) {
        RunResult result;
        result.authorizationRefused = true;
        result.errorLine = QStringLiteral("the password cannot be given to sudo");
        later([answer, result] { answer(result); });
        return;
    }
    // "--" ends sudo's own options, so everything after it is the command and its arguments.
    QStringList sudoArguments{QStringLiteral("-S"), QStringLiteral("-k"),
                              QStringLiteral("-p"), QString(),
                              QStringLiteral("--"), program};
    sudoArguments += arguments;
    start(m_sudoPath, sudoArguments, std::move(*line),
          [answer, sudo = m_sudoPath](const Finished& f) {
              RunResult result;
              if (!f.started) {
                  result.errorLine = QStringLiteral("%1: %2").arg(sudo, f.startError);
                  qCWarning(lcAuth).noquote() << "cannot run sudo:" << result.errorLine;
                  answer(result);
                  return;
              }
              // The refusal texts are searched in all of stderr, and sudo's "command not found"
              // marks the program as not started. When the program did not start, errorLine is
              // sudo's reason, and exitStatus is -1.
              result.authorizationRefused = passwordRefused(f.err) || accountRefused(f.err);
              const bool notFound = f.err.contains(": command not found");
              result.started = !result.authorizationRefused && !notFound && !f.timedOut;
              result.exitStatus = result.started && !f.crashed ? f.exitCode : -1;
              result.errorLine =
                  result.started ? programErrorLine(f.out, f.err) : firstLine(f.err, isSudoReason);
              // A timeout overrides any error line. A crash names sudo, the process QProcess ran,
              // when nothing else was said.
              if (f.timedOut) {
                  result.errorLine = QStringLiteral("timed out");
              } else if (f.crashed && result.errorLine.isEmpty()) {
                  result.errorLine = endedBySignal(sudo, f.exitCode);
              }
              if (result.authorizationRefused) {
                  qCWarning(lcAuth).noquote()
                      << "sudo refused the authorization:" << result.errorLine;
              }
              answer(result);
          });
}

// Blocks until the run ends or the deadline passes, running the earlier runs to their end first.
// The password is checked here so that failure is returned directly; the line built for the check
// is wiped, and run() builds its own.
PrivilegedRunner::RunResult SudoRunner::runNow(const QString& program, const QStringList& arguments,
                                               const QByteArray& password, QDeadlineTimer deadline)
{
    RunResult result;
    if (!waitForRuns(deadline)) {
        result.errorLine = QStringLiteral("timed out waiting for the runs before it");
        return result;
    }
    if (!runningAsRoot()) {
        // run() answers this one only on a later turn of the event loop.
        std::optional<QByteArray> line = passwordLine(password);
        if (!line) {
            result.authorizationRefused = true;
            result.errorLine = QStringLiteral("the password cannot be given to sudo");
            return result;
        }
        wipe(*line);
    }
    // Shared with the callback: a run that could not start answers on a later
    // turn of the event loop, if one comes at all.
    auto outcome = std::make_shared<std::optional<RunResult>>();
    // The callback only stores the result in the shared optional.
    run(program, arguments, password, [outcome](const RunResult& r) { *outcome = r; });
    // The process just started answers from within the wait.
    const bool inTime = waitForRuns(deadline);
    // No answer yet means run() queued it, for example when the program is not executable or the
    // pipe could not be made.
    if (!outcome->has_value()) {
        result.errorLine = QStringLiteral("%1 could not be started").arg(program);
        return result;
    }
    result = **outcome;
    // A missed deadline means waitForRuns killed the process, so the result is reported as not
    // started, status -1.
    if (!inTime) {
        result.started = false;
        result.exitStatus = -1;
        result.errorLine = QStringLiteral("timed out");
    }
    return result;
}

bool SudoRunner::waitForRuns(QDeadlineTimer deadline)
{
    // A run that ends may start the next one from its callback: look again
    // after each.
    const auto running = [this]() -> QProcess* {
        for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
            if (process->state() != QProcess::NotRunning)
                return process;
        }
        return nullptr;
    };
    bool inTime = true;
    while (QProcess* process = running()) {
        // A deadline that never expires has a negative remaining time, which becomes -1, wait
        // forever. Other values are capped at INT_MAX ms.
        const qint64 remaining = deadline.remainingTime();
        const int waitMs =
            remaining < 0 ? -1 : static_cast<int>(std::min<qint64>(remaining, INT_MAX));
        // waitForFinished delivers finished() here, so callbacks, including runNow's, run inside
        // this loop.
        if (process->waitForFinished(waitMs))
            continue;
        // A process that outlives the deadline is killed and given 1 s more. If it still runs,
        // false is returned at once; otherwise the loop goes on, but the result stays false.
        inTime = false;
        qCWarning(lcAuth) << "killing" << process->program() << ": it did not end in time";
        process->kill();
        if (!process->waitForFinished(1000))
            return false;
    }
    return inTime;
}

void SudoRunner::start(const QString& program, const QStringList& arguments,
                       QByteArray passwordLine, FinishedCallback done)
{
    // The password goes through a pipe that the runner fills and closes before the
    // child starts: no copy stays in QProcess's buffers, and sudo sees end of file
    // after the one line instead of waiting for a second try.
    int input[2] = {-1, -1};
    // A failed pipe is answered on a later turn with started false and the system's error text.
    // The password is wiped first.
    if (::pipe2(input, O_CLOEXEC) != 0) {
        wipe(passwordLine);
        Finished f;
        f.startError = QString::fromLocal8Bit(std::strerror(errno));
        later([done, f] { done(f); });
        return;
    }
    qsizetype written = 0;
    // Loops over partial writes and retries on EINTR.
    while (written < passwordLine.size()) {
        const ssize_t n = ::write(input[1], passwordLine.constData() + written,
                                  static_cast<size_t>(passwordLine.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break; // cannot happen below PIPE_BUF; sudo then reads a short line and refuses it
        }
        written += n;
    }
    wipe(passwordLine);
    ::close(input[1]);

    // The process is a child of this, so waitForRuns and the destructor find it. The timer is a
    // child of the process and is deleted with it.
    auto* process = new QProcess(this);
    auto* timer = new QTimer(process);
    // Shared by the handlers, because it must outlive this function.
    auto finished = std::make_shared<Finished>();
    const int readEnd = input[0];

    // LC_ALL=C, with LANGUAGE removed, keeps sudo's messages in the untranslated English that the
    // text matchers look for.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.remove(QStringLiteral("LANGUAGE"));
    process->setProcessEnvironment(environment);
    process->setStandardInputFile(QProcess::nullDevice());
    // stdin first points at the null device, then in the child the pipe's read end is put over it.
    // dup2's copy does not keep O_CLOEXEC, so only stdin survives the exec.
    process->setChildProcessModifier([readEnd] { ::dup2(readEnd, STDIN_FILENO); });
    process->setProgram(program);
    process->setArguments(arguments);

    // Disconnecting first means done runs at most once per process. deleteLater is needed because
    // this runs inside one of the process's own signals.
    const auto complete = [this, process, done, finished] {
        process->disconnect(this);
        process->deleteLater();
        done(*finished);
    };
    connect(process, &QProcess::errorOccurred, this,
            [process, finished, complete](QProcess::ProcessError error) {
                // Only FailedToStart completes here; a crash is followed by finished, which
                // records it.
                if (error == QProcess::FailedToStart) {
                    finished->startError = process->errorString();
                    complete();
                }
            });
    connect(process, &QProcess::finished, this,
            [process, finished, complete](int exitCode, QProcess::ExitStatus status) {
                finished->started = true;
                finished->crashed = status == QProcess::CrashExit;
                finished->exitCode = exitCode;
                finished->out = process->readAllStandardOutput();
                finished->err = process->readAllStandardError();
                complete();
            });
    timer->setSingleShot(true);
    // timedOut is set before the kill so that finished sees it. The killed process also ends with
    // CrashExit, so crashed is set as well.
    connect(timer, &QTimer::timeout, process, [process, finished] {
        finished->timedOut = true;
        process->kill();
    });
    // The timeout is counted from before start(), so starting time counts against kTimeoutMs.
    timer->start(kTimeoutMs);
    // The parent's read end is closed once start() returns; the child keeps its own copy as stdin.
    process->start();
    ::close(readEnd);
}

} // namespace ventaro
