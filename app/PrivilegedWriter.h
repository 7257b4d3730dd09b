// Every SMC write: the bundled smc tool run as root with the arguments
// "-k KEY -w VALUE", once an administrator authorization is held. The
// application never waits for the tool; its outcome goes to the log.
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include "PrivilegedRunner.h"

namespace ventaro {

class Authorization;
class PrivilegedRunner;

class PrivilegedWriter : public QObject
{
    Q_OBJECT

public:
    // `toolPath` is the smc tool of the bundle (empty when the bundle lacks it);
    // `serviceChoice` names the SMC the application reads when it is not the one
    // found automatically (empty otherwise), so that the tool writes that one.
    PrivilegedWriter(PrivilegedRunner& runner, Authorization& authorization, QString toolPath,
                     QString serviceChoice, QObject* parent = nullptr);

    // Writes `value` (hexadecimal text) to `key`, or drops the write when no
    // authorization is held (the authorization panel is shown then).
    void setKey_external(const QString& key, const QString& value);

    // The way out, when no event loop may run any more: writes `value` to
    // `key` with `password` (from Authorization::passwordForQuit), waiting
    // for the tool until `deadline` at most. Logged like every write.
    PrivilegedRunner::RunResult writeNow(const QString& key, const QString& value,
                                         const QByteArray& password, QDeadlineTimer deadline);

    // The tool's arguments for one write.
    QStringList arguments(const QString& key, const QString& value) const;

signals:
    // The tool finished a write: for tests and benchmarks.
    void written(const QString& key, const QString& value, bool succeeded);

private:
    PrivilegedRunner& m_runner;
    Authorization& m_authorization;
    QString m_toolPath;
    QString m_serviceChoice;
};

} // namespace ventaro
