// SPDX-License-Identifier: GPL-3.0-or-later
// PrivilegedRunner on sudo.
//
// - validate: the account must be the user running the application; then
//   `sudo -S -k -v -p ''` checks the password. run: `sudo -S -k -p '' -- PROGRAM ARGS`.
//   -k ignores any cached credential, so the password line is always read by
//   sudo and never reaches the program.
// - The password line goes into a pipe that becomes sudo's standard input; the
//   pipe is filled and closed before sudo starts and the runner's copy of the
//   line is overwritten at once. It never appears in an argument, the
//   environment, a log line or a file.
// - sudo runs with LC_ALL=C, so that its messages can be told apart; the
//   outcome (never the password) is logged in the category "ventaro.auth".
// - A process running as root needs no sudo: validate answers Ok at once and
//   run starts the program directly.
// - Children are reaped by QProcess, which needs the exit statuses: SIGCHLD
//   must keep its default disposition (with SIG_IGN every status reads as a
//   crash; the runner logs a warning when it finds it so).
#pragma once

#include "PrivilegedRunner.h"

class QProcess;

namespace ventaro {

class SudoRunner : public PrivilegedRunner
{
    Q_OBJECT

public:
    // Longest run of sudo or of the program before it is killed.
    static constexpr int kTimeoutMs = 60'000;

    // Uses the system's sudo: /usr/bin/sudo, /bin/sudo, /usr/local/bin/sudo, else PATH.
    explicit SudoRunner(QObject* parent = nullptr);
    // Uses `sudoPath` as sudo (tests point it at a missing file).
    explicit SudoRunner(const QString& sudoPath, QObject* parent = nullptr);
    // Waits a little for programs still running, so a write started on the way
    // out is not cut short.
    ~SudoRunner() override;

    bool needsPassword() const override;
    void validate(const QString& account, const QByteArray& password,
                  ValidationCallback done) override;
    void run(const QString& program, const QStringList& arguments, const QByteArray& password,
             RunCallback done) override;
    RunResult runNow(const QString& program, const QStringList& arguments,
                     const QByteArray& password, QDeadlineTimer deadline) override;

    QString sudoPath() const { return m_sudoPath; }

    // The name of the account running this process (its real uid).
    static QString currentAccount();

private:
    struct Finished;
    using FinishedCallback = std::function<void(const Finished&)>;

    // Starts `program` with `passwordLine` (may be empty: stdin is then empty)
    // as its standard input; `done` is called once, whatever happens.
    void start(const QString& program, const QStringList& arguments, QByteArray passwordLine,
               FinishedCallback done);
    void later(std::function<void()> call);
    // Waits for the programs still running, without an event loop; those still
    // running at `deadline` are killed. False when one had to be killed.
    bool waitForRuns(QDeadlineTimer deadline);

    QString m_sudoPath;
};

} // namespace ventaro
