/*
 * Writes one SMC key by running the smc tool through the privileged runner. setKey_external checks
 * the tool, then waits for Authorization to hand over a password before running it, and handles
 * the result in a callback. writeNow makes the same check and runs the tool at once, blocking
 * until `deadline` at most. Both paths judge success the same way, pass a refused password on to
 * Authorization, log the outcome and emit written.
 */
#include "PrivilegedWriter.h"

#include <QFileInfo>

#include "Authorization.h"
#include "Logging.h"
#include "PrivilegedRunner.h"

namespace ventaro {

PrivilegedWriter::PrivilegedWriter(PrivilegedRunner& runner, Authorization& authorization,
                                   QString toolPath, QString serviceChoice, QObject* parent)
    : QObject(parent), m_runner(runner), m_authorization(authorization),
      m_toolPath(std::move(toolPath)), m_serviceChoice(std::move(serviceChoice))
{}

// The SMC choice, when set, goes first: key K and value V with choice S give "-d S -k K -w V", and
// without a choice give "-k K -w V".
QStringList PrivilegedWriter::arguments(const QString& key, const QString& value) const
{
    QStringList args;
    if (!m_serviceChoice.isEmpty())
        args << QStringLiteral("-d") << m_serviceChoice;
    args << QStringLiteral("-k") << key << QStringLiteral("-w") << value;
    return args;
}

void PrivilegedWriter::setKey_external(const QString& key, const QString& value)
{
    // The check comes before any authorization is asked for, so a missing or non-executable tool
    // asks for no password and emits no written signal.
    if (m_toolPath.isEmpty() || !QFileInfo(m_toolPath).isExecutable()) {
        qCWarning(lcSmc).noquote()
            << "cannot write" << key << "- the smc tool"
            << (m_toolPath.isEmpty() ? QStringLiteral("is missing")
                                     : m_toolPath + QStringLiteral(" is not executable"));
        return;
    }
    // The arguments are built once and captured by value, so they stay the same when the callback
    // runs later.
    const QStringList args = arguments(key, value);
    m_authorization.whenAuthorized([this, key, value, args](const QByteArray& password) {
        qCDebug(lcSmc).noquote() << "writing" << value << "to" << key;
        m_runner.run(m_toolPath, args, password,
                     [this, key, value](const PrivilegedRunner::RunResult& result) {
                         // Success needs a started process and exit status 0; a run that never
                         // started fails whatever exitStatus holds.
                         const bool ok = result.started && result.exitStatus == 0;
                         // A refusal is passed on whether or not the run otherwise succeeded.
                         if (result.authorizationRefused)
                             m_authorization.refused();
                         if (ok)
                             qCDebug(lcSmc).noquote() << "wrote" << value << "to" << key;
                         else
                             qCWarning(lcSmc).noquote()
                                 << "writing" << value << "to" << key << "failed, exit status"
                                 << result.exitStatus << ":" << result.errorLine;
                         emit written(key, value, ok);
                     });
    });
}

PrivilegedRunner::RunResult PrivilegedWriter::writeNow(const QString& key, const QString& value,
                                                       const QByteArray& password,
                                                       QDeadlineTimer deadline)
{
    PrivilegedRunner::RunResult result;
    // On a missing tool this returns a default result with only errorLine filled in, and emits
    // nothing.
    if (m_toolPath.isEmpty() || !QFileInfo(m_toolPath).isExecutable()) {
        result.errorLine = QStringLiteral("the smc tool is missing or not executable");
        qCWarning(lcSmc).noquote() << "cannot write" << key << "-" << result.errorLine;
        return result;
    }
    qCDebug(lcSmc).noquote() << "writing" << value << "to" << key << "and waiting";
    result = m_runner.runNow(m_toolPath, arguments(key, value), password, deadline);
    const bool ok = result.started && result.exitStatus == 0;
    if (result.authorizationRefused)
        m_authorization.refused();
    if (ok)
        qCDebug(lcSmc).noquote() << "wrote" << value << "to" << key;
    else
        qCWarning(lcSmc).noquote() << "writing" << value << "to" << key << "failed, exit status"
                                   << result.exitStatus << ":" << result.errorLine;
    // Emitted before returning, so a listener sees the outcome while the caller is still waiting
    // here.
    emit written(key, value, ok);
    return result;
}

} // namespace ventaro
