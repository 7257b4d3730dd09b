// SPDX-License-Identifier: GPL-3.0-or-later
// Every SMC write: the bundled smc tool run as root with the arguments
// "-k KEY -w VALUE", once an administrator authorization is held.
//
// The writes of one key are applied in the order asked for, one process at a
// time: a value asked for while an earlier one of the same key is still being
// written (or waits for the authorization) waits in its turn, and a newer value
// replaces it there, so that a value superseded while waiting is never written
// (its callers are told so at once) and the last one asked for wins. So however fast writes are
// asked for, at most one tool process per key runs.
#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "PrivilegedRunner.h"

namespace ventaro {

class Authorization;

class PrivilegedWriter : public QObject
{
    Q_OBJECT

public:
    // How a write ended, from the best to the worst.
    enum class Outcome {
        Written,       // the tool wrote the value
        Superseded,    // a newer value of the same key replaced it before it was written
        Failed,        // the tool is missing, did not run, or the SMC refused the value
        NotAuthorized, // no authorization was given: nothing was written
    };
    using Done = std::function<void(Outcome)>;

    // `toolPath` is the smc tool of the bundle (empty when the bundle lacks it);
    // `serviceChoice` names the SMC the application reads when it is not the one
    // found automatically (empty otherwise), so that the tool writes that one.
    PrivilegedWriter(PrivilegedRunner& runner, Authorization& authorization, QString toolPath,
                     QString serviceChoice, QObject* parent = nullptr);

    // Writes `value` (hexadecimal text) to `key` once an authorization is held
    // (the authorization panel asks for one when needed). `done`, when given, is
    // called once with the outcome; for a value superseded while it waited,
    // Superseded as soon as a different value replaces it.
    void setKey_external(const QString& key, const QString& value, Done done = {});

    // The way out, when no event loop may run any more: writes `value` to
    // `key` with `password` (from Authorization::passwordForQuit), waiting
    // for the tool until `deadline` at most. Logged like every write.
    PrivilegedRunner::RunResult writeNow(const QString& key, const QString& value,
                                         const QByteArray& password, QDeadlineTimer deadline);

    // While `reason` is not empty, every write is refused (Outcome::Failed,
    // with `reason` in the log) and nothing reaches the tool: another
    // controller owns the fans. Writes waiting for the authorization are
    // refused too. An empty `reason` lets writes through again.
    void refuseWrites(const QString& reason);
    bool refusesWrites() const { return !m_refusal.isEmpty(); }

    // Whether a run of the tool wrote its value: it ran, exited 0 and wrote
    // no error line on either stream.
    static bool succeeded(const PrivilegedRunner::RunResult& result);

    // The tool's arguments for one write.
    QStringList arguments(const QString& key, const QString& value) const;

signals:
    // The tool finished a write: for tests and benchmarks.
    void written(const QString& key, const QString& value, bool succeeded);

private:
    struct KeyQueue
    {
        std::optional<QString> pending; // the value to write next
        std::vector<Done> pendingDone;  // everyone waiting for that value
        bool busy = false;              // waiting for the authorization or being written
    };

    void next(const QString& key);
    void write(const QString& key, const QByteArray& password);
    void drop(const QString& key);
    // Logs how a write ended and tells the observers; true when it wrote.
    bool finished(const QString& key, const QString& value,
                  const PrivilegedRunner::RunResult& result);

    PrivilegedRunner& m_runner;
    Authorization& m_authorization;
    QString m_toolPath;
    QString m_serviceChoice;
    QHash<QString, KeyQueue> m_keys;
    QString m_refusal;
};

} // namespace ventaro
