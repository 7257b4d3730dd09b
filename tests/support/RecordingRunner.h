// SPDX-License-Identifier: GPL-3.0-or-later
// A PrivilegedRunner for tests: records every call and answers with preset
// results, on the next turn of the event loop as the real runner does (or at
// once when `immediate` is set). Runs nothing.
#pragma once

#include "PrivilegedRunner.h"

#include <QList>
#include <QTimer>

namespace ventaro {

class RecordingRunner : public PrivilegedRunner
{
public:
    struct Validate
    {
        QString account;
        QByteArray password;
    };
    struct Run
    {
        QString program;
        QStringList arguments;
        QByteArray password;
    };

    using PrivilegedRunner::PrivilegedRunner;

    bool needsPassword() const override { return passwordNeeded; }

    void validate(const QString& account, const QByteArray& password,
                  ValidationCallback done) override
    {
        validations.append({account, password});
        answer([done, result = validationResult] {
            if (done) {
                done(result);
            }
        });
    }

    void run(const QString& program, const QStringList& arguments, const QByteArray& password,
             RunCallback done) override
    {
        runs.append({program, arguments, password});
        answer([done, result = runResult] {
            if (done) {
                done(result);
            }
        });
    }

    // Waits for nothing: answers at once, as the real runner after its wait.
    RunResult runNow(const QString& program, const QStringList& arguments,
                     const QByteArray& password, QDeadlineTimer) override
    {
        runs.append({program, arguments, password});
        return runNowResults.isEmpty() ? runResult : runNowResults.takeFirst();
    }

    // Preset answers.
    ValidationResult validationResult{Validation::Ok, {}};
    RunResult runResult{true, 0, false, {}};
    // runNow()'s answers in turn, before runResult.
    QList<RunResult> runNowResults;
    bool immediate = false;
    bool passwordNeeded = true;

    QList<Validate> validations;
    QList<Run> runs;

    // The SMC writes asked for, as "KEY=VALUE" (the smc tool's -k and -w).
    QStringList writes() const
    {
        QStringList written;
        for (const auto& run : runs) {
            const QStringList& a = run.arguments;
            written << a.value(a.indexOf(QStringLiteral("-k")) + 1) + QLatin1Char('=') +
                           a.value(a.indexOf(QStringLiteral("-w")) + 1);
        }
        return written;
    }

private:
    void answer(std::function<void()> call)
    {
        if (immediate) {
            call();
        } else {
            QTimer::singleShot(0, this, std::move(call));
        }
    }
};

} // namespace ventaro
