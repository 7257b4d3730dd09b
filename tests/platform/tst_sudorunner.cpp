// SPDX-License-Identifier: GPL-3.0-or-later
// SudoRunner against the real sudo. sudo-runner-test.sh runs this binary three
// times: as root, as a throwaway user whose sudoers rule allows one program
// (VENTARO_TEST_ROLE=permitted) and as one without any rule (unpermitted).
// Each run executes the cases of its role and skips the others.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <optional>
#include <unistd.h>

#include "SudoRunner.h"

using ventaro::PrivilegedRunner;
using ventaro::SudoRunner;
using Validation = PrivilegedRunner::Validation;

// Registers Validation with Qt's meta-type system so that a QTest data column and QFETCH in
// permitted_validate can carry it.
Q_DECLARE_METATYPE(Validation)

namespace {

// Gives the role this run plays; it is compared with the prefix of each test function's name.
QString role()
{
    // An effective uid of 0 always counts as root, whatever VENTARO_TEST_ROLE says. If the
    // variable is unset the role is empty and matches no prefix, so only the "any_" cases run.
    return ::geteuid() == 0 ? QStringLiteral("root") : qEnvironmentVariable("VENTARO_TEST_ROLE");
}

QByteArray password()
{
    // qgetenv gives an empty array when the variable is unset, so the cases that need sudo then
    // fail to authenticate rather than crash.
    return qgetenv("VENTARO_TEST_PASSWORD");
}

// The program the permitted user may run as root: writes its uid and arguments to
// the file named by its first argument, says "boom" on stderr, exits with 7.
QString rootProgram()
{
    return qEnvironmentVariable("VENTARO_TEST_PROGRAM");
}

// Turns the callback-based validate() into a blocking call that returns what the callback
// delivered.
PrivilegedRunner::ValidationResult validate(PrivilegedRunner& runner, const QString& account,
                                            const QByteArray& pw)
{
    std::optional<PrivilegedRunner::ValidationResult> result;
    runner.validate(account, pw, [&](const PrivilegedRunner::ValidationResult& r) { result = r; });
    // The callback is expected later, from the event loop. If it already ran inside validate(),
    // the helper warns and returns a default result so that the caller's comparison fails.
    if (result) {
        qWarning("the callback came from inside validate()");
        return {};
    }
    // QTRY_VERIFY_WITH_TIMEOUT returns from the enclosing function on failure, and that return has
    // no value. Wrapping it in a lambda lets the helper still return one. It spins the event loop
    // for up to 20 s.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000); }();
    // After a timeout the result is still empty, and value_or hands back a default result for the
    // case to reject.
    return result.value_or(PrivilegedRunner::ValidationResult{});
}

// The blocking counterpart of run(), with the same guard against a callback that arrives
// synchronously and the same 20 s wait.
PrivilegedRunner::RunResult run(PrivilegedRunner& runner, const QString& program,
                                const QStringList& arguments, const QByteArray& pw)
{
    std::optional<PrivilegedRunner::RunResult> result;
    runner.run(program, arguments, pw, [&](const PrivilegedRunner::RunResult& r) { result = r; });
    if (result) {
        qWarning("the callback came from inside run()");
        return {};
    }
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000); }();
    return result.value_or(PrivilegedRunner::RunResult{});
}

// Children of this process that exited and were never reaped.
int zombieChildren()
{
    // Scans /proc for processes in state Z whose parent pid is this process.
    int zombies = 0;
    const QString me = QString::number(::getpid());
    // entryList also returns "." and ".." and non-numeric entries. These are either not readable
    // as /proc/x/stat or do not carry this pid as their parent, so they add nothing.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // pid (comm) state ppid ...: comm may hold spaces, so split after its ')'.
        const QByteArray text = stat.readAll();
        // For example, "1234 (my prog) Z 987 ..." becomes "Z 987 ...", so fields[0] is the state
        // and fields[1] the parent pid, however many spaces the comm contains.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        zombies += fields.size() > 1 && fields[0] == "Z" && fields[1] == me.toLatin1() ? 1 : 0;
    }
    return zombies;
}

} // namespace

class SudoRunnerTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each case. The name's text before the first underscore picks the role:
    // root_runsTheProgramDirectly run as the permitted user skips with "runs as the root user
    // (this is permitted)". "any_" cases run in every role.
    void init()
    {
        const QString wanted =
            QString::fromLatin1(QTest::currentTestFunction()).section(QLatin1Char('_'), 0, 0);
        if (wanted != QLatin1String("any") && wanted != role()) {
            QSKIP(
                qPrintable(QStringLiteral("runs as the %1 user (this is %2)").arg(wanted, role())));
        }
    }
    // After every case, each child the runner started must have been waited for, including one it
    // killed on a deadline.
    void cleanup() { QCOMPARE(zombieChildren(), 0); }

    // With a sudo path that does not exist, validation reports NoSudo and a run never starts; its
    // error line names the sudo path.
    void any_missingSudo()
    {
        // As root the runner does not go through sudo (see root_validatesWithoutSudo), so a
        // missing sudo shows nothing there.
        if (role() == QLatin1String("root")) {
            QSKIP("root needs no sudo");
        }
        SudoRunner runner(QStringLiteral("/nonexistent/sudo"));
        QCOMPARE(validate(runner, SudoRunner::currentAccount(), password()).validation,
                 Validation::NoSudo);
        const auto result = run(runner, QStringLiteral("/bin/true"), {}, password());
        QVERIFY(!result.started);
        QVERIFY2(result.errorLine.contains(QLatin1String("/nonexistent/sudo")),
                 qPrintable(result.errorLine));
    }

    void any_aWarningAboutTheHostIsNotTheReason()
    {
        if (role() == QLatin1String("root")) {
            QSKIP("root needs no sudo");
        }
        // sudo on a machine whose /etc/hosts lacks its name warns before it refuses.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString sudo = dir.filePath(QStringLiteral("sudo"));
        QFile script(sudo);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The fake sudo reads its standard input to the end, then prints a host-resolution warning
        // before the real refusal and exits with 1. The run must be marked refused, and the error
        // line must be the refusal, not the first stderr line.
        script.write(
            "#!/bin/sh\ncat >/dev/null\n"
            "echo 'sudo: unable to resolve host vm: Name or service not known' >&2\n"
            "echo \"Sorry, user me is not allowed to execute '/bin/true' as root on vm.\" >&2\n"
            "exit 1\n");
        script.close();
        // Owner read, write and execute, so that the runner can execute the script.
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        SudoRunner runner(sudo);
        const auto result = run(runner, QStringLiteral("/bin/true"), {}, password());
        QVERIFY(result.authorizationRefused);
        QVERIFY2(result.errorLine.contains(QLatin1String("not allowed")),
                 qPrintable(result.errorLine));
    }

    // Four programs that cannot run: a missing path, a file without execute permission, a
    // directory and a relative path. Each must be rejected without counting as a sudo refusal, and
    // its error line must name it. This holds in every role, root included.
    void any_missingProgram()
    {
        SudoRunner runner;
        QTemporaryFile notExecutable;
        QVERIFY(notExecutable.open());
        for (const QString& program : {QStringLiteral("/nonexistent/smc"), notExecutable.fileName(),
                                       QDir::tempPath(), QStringLiteral("relative/smc")}) {
            const auto result = run(runner, program, {}, password());
            QVERIFY(!result.started);
            QVERIFY(!result.authorizationRefused);
            QVERIFY2(result.errorLine.contains(program), qPrintable(result.errorLine));
        }
    }

    // As root, any account with an empty password validates as Ok, and the missing sudo path is
    // never consulted.
    void root_validatesWithoutSudo()
    {
        SudoRunner runner(QStringLiteral("/nonexistent/sudo"));
        QCOMPARE(validate(runner, QStringLiteral("whoever"), {}).validation, Validation::Ok);
    }

    void root_runsTheProgramDirectly()
    {
        SudoRunner runner(QStringLiteral("/nonexistent/sudo"));
        const QString out =
            QDir::temp().filePath(QStringLiteral("ventaro-runner-%1").arg(::getpid()));
        // With sh -c, the argument after the script becomes $0, so out receives the uid. "0"
        // proves the program ran as root directly, 7 comes back as the exit status, and "boom" as
        // the error line.
        const auto result = run(
            runner, QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("id -u > \"$0\"; echo boom >&2; exit 7"), out},
            {});
        QVERIFY(result.started);
        QCOMPARE(result.exitStatus, 7);
        QCOMPARE(result.errorLine, QStringLiteral("boom"));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().trimmed(), QByteArray("0"));
        file.remove();
    }

    // A program killed (a stop of the whole service signals its children too)
    // prints nothing: the line still says why the write did not happen.
    void root_aProgramEndedByASignalSaysSo()
    {
        SudoRunner runner(QStringLiteral("/nonexistent/sudo"));
        // The shell sends SIGTERM to itself. The exit status is then -1, and the error line names
        // the program and signal 15 even though nothing was printed.
        const auto result = run(runner, QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("kill -TERM $$")}, {});
        QCOMPARE(result.exitStatus, -1);
        QVERIFY2(result.errorLine.contains(QLatin1String("/bin/sh was ended by signal 15")),
                 qPrintable(result.errorLine));
    }

    // The way out waits for its run without an event loop, after the runs
    // already going, so that its write is the last; one that does not end in
    // time is killed.
    void root_runNowWaitsForTheRunsBeforeItAndItsOwn()
    {
        SudoRunner runner(QStringLiteral("/nonexistent/sudo"));
        const QString out =
            QDir::temp().filePath(QStringLiteral("ventaro-runnow-%1").arg(::getpid()));
        // Both writes append, so a file left by an earlier run would spoil the expected content.
        QFile::remove(out);
        std::optional<PrivilegedRunner::RunResult> earlier;
        runner.run(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("sleep 0.3; echo earlier >> \"$0\""), out},
                   {}, [&](const PrivilegedRunner::RunResult& r) { earlier = r; });
        const auto result =
            runner.runNow(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"),
                           QStringLiteral("echo now >> \"$0\"; echo boom >&2; exit 7"), out},
                          {}, QDeadlineTimer(20000));
        // runNow returns only after the earlier asynchronous run has finished and its callback has
        // fired. The file order "earlier" then "now" shows the earlier run's 0.3 s sleep was
        // waited for.
        QVERIFY(earlier.has_value());
        QVERIFY(result.started);
        QCOMPARE(result.exitStatus, 7);
        QCOMPARE(result.errorLine, QStringLiteral("boom"));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("earlier\nnow\n"));
        file.remove();

        // A 200 ms deadline against a 30 s sleep: the result is not started with "timed out", and
        // cleanup then checks that the killed shell was reaped.
        const auto late = runner.runNow(QStringLiteral("/bin/sh"),
                                        {QStringLiteral("-c"), QStringLiteral("sleep 30")}, {},
                                        QDeadlineTimer(200));
        QVERIFY(!late.started);
        QCOMPARE(late.errorLine, QStringLiteral("timed out"));
    }

    void permitted_validate_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<Validation>("expected");
        const QString me = SudoRunner::currentAccount();
        QTest::newRow("right") << me << password() << Validation::Ok;
        // One trailing newline, as from a paste, is accepted. Two newlines, or a newline inside
        // the password, make it wrong.
        QTest::newRow("pasted with a newline") << me << password() + '\n' << Validation::Ok;
        QTest::newRow("wrong") << me << QByteArray("not it") << Validation::WrongPassword;
        QTest::newRow("two newlines") << me << password() + "\n\n" << Validation::WrongPassword;
        QTest::newRow("line break inside") << me << QByteArray("a\nb") << Validation::WrongPassword;
        // Naming any account other than the current one, root or an empty name, gives WrongAccount
        // even with the right password.
        QTest::newRow("another account")
            << QStringLiteral("root") << password() << Validation::WrongAccount;
        QTest::newRow("no account") << QString() << password() << Validation::WrongAccount;
    }

    void permitted_validate()
    {
        QFETCH(QString, account);
        QFETCH(QByteArray, password);
        QFETCH(Validation, expected);
        SudoRunner runner;
        const auto result = validate(runner, account, password);
        // On failure the message shows the name of the validation actually received and its detail
        // text.
        QVERIFY2(result.validation == expected,
                 qPrintable(QStringLiteral("%1: %2").arg(
                     QLatin1String(validationName(result.validation)), result.detail)));
    }

    void permitted_runsAsRoot()
    {
        SudoRunner runner;
        const QString out =
            QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("written-as-root"));
        // Arguments holding spaces and quotes must reach the program unchanged, one per line after
        // the uid. The file being owned by uid 0 shows root created it in the permitted user's
        // home.
        const auto result =
            run(runner, rootProgram(),
                {out, QStringLiteral("two words"), QStringLiteral("it's \"quoted\"")}, password());
        QVERIFY(result.started);
        QVERIFY(!result.authorizationRefused);
        QCOMPARE(result.exitStatus, 7);
        QCOMPARE(result.errorLine, QStringLiteral("boom"));
        QCOMPARE(QFileInfo(out).ownerId(), 0u);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
                 QByteArray("0\n") + out.toLocal8Bit() + "\ntwo words\nit's \"quoted\"\n");
    }

    void permitted_runNowThroughSudo()
    {
        SudoRunner runner;
        const QString out =
            QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("written-now-as-root"));
        const auto result = runner.runNow(rootProgram(), {out}, password(), QDeadlineTimer(20000));
        QVERIFY(result.started);
        QCOMPARE(result.exitStatus, 7);
        QCOMPARE(QFileInfo(out).ownerId(), 0u);
        // The synchronous path through sudo must also report a wrong password as a refusal rather
        // than a failed start.
        const auto wrong = runner.runNow(rootProgram(), {QStringLiteral("/dev/null")}, "not it",
                                         QDeadlineTimer(20000));
        QVERIFY(!wrong.started);
        QVERIFY(wrong.authorizationRefused);
    }

    void permitted_refusals()
    {
        SudoRunner runner;
        // A wrong password is refused, and so is the right password for a program outside the
        // user's sudoers rule; the latter's error line carries sudo's "not allowed".
        const auto wrong = run(runner, rootProgram(), {QStringLiteral("/dev/null")}, "not it");
        QVERIFY(!wrong.started);
        QVERIFY(wrong.authorizationRefused);

        const auto notAllowed = run(runner, QStringLiteral("/bin/true"), {}, password());
        QVERIFY(!notAllowed.started);
        QVERIFY(notAllowed.authorizationRefused);
        QVERIFY2(notAllowed.errorLine.contains(QLatin1String("not allowed")),
                 qPrintable(notAllowed.errorLine));
    }

    // A user without any sudoers rule gets NotPermitted even with the correct password.
    void unpermitted_validate()
    {
        SudoRunner runner;
        const auto result = validate(runner, SudoRunner::currentAccount(), password());
        QVERIFY2(result.validation == Validation::NotPermitted, qPrintable(result.detail));
    }
};

QTEST_GUILESS_MAIN(SudoRunnerTest)
#include "tst_sudorunner.moc"
