// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuitRestore.h"

#include <QDeadlineTimer>
#include <QStringList>

#include "Authorization.h"
#include "Logging.h"
#include "MachineProfile.h"
#include "NumberAdditions.h"
#include "PrivilegedWriter.h"
#include "Settings.h"
#include "SettingsKeys.h"

namespace ventaro {

QuitRestore::QuitRestore(Settings& settings, const MachineProfile& profile,
                         Authorization& authorization, PrivilegedWriter& writer)
    : m_settings(settings), m_profile(profile), m_authorization(authorization), m_writer(writer)
{}

void QuitRestore::restore()
{
    if (m_tried || m_settings.integerForKey(key::resetD) != 1)
        return;
    m_tried = true;
    // Without a minimum speed in the profile there is nothing to restore.
    if (!m_profile.minspeed)
        return;
    const QDeadlineTimer deadline(kTimeoutMs);
    QString whyNot;
    std::optional<QByteArray> password = m_authorization.passwordForQuit(deadline, whyNot);
    if (!password) {
        qCWarning(lcSmc).noquote() << "the fans' minimum speeds are not restored:" << whyNot;
        return;
    }
    writeAll(*password, deadline);
    password->fill('\0');
}

namespace {

// Why a write failed, for the log: the smc tool's own line, else its status.
QString reasonOf(const PrivilegedRunner::RunResult& result)
{
    if (!result.errorLine.isEmpty())
        return result.errorLine;
    if (result.started)
        return QStringLiteral("the smc tool ended with status %1").arg(result.exitStatus);
    return QStringLiteral("the smc tool did not run to its end");
}

} // namespace

void QuitRestore::writeAll(const QByteArray& password, QDeadlineTimer deadline)
{
    const int rpm = *m_profile.minspeed;
    QStringList keys{QStringLiteral("F0Mn")};
    if (m_profile.hasSecondFan())
        keys << QStringLiteral("F1Mn");
    for (const QString& key : keys) {
        PrivilegedRunner::RunResult result;
        // A failed write is tried again while time is left: a stop can reach
        // the tool's run as well (a signal to every process of a service), and
        // a fan left at the speed set would stay there.
        for (int attempt = 1;; ++attempt) {
            result = m_writer.writeNow(key, tohex(rpm), password, deadline);
            if (result.authorizationRefused) {
                qCWarning(lcSmc).noquote()
                    << "the fans' minimum speeds are not restored: sudo refused the password:"
                    << result.errorLine;
                return;
            }
            if (PrivilegedWriter::succeeded(result) || attempt == kAttempts ||
                deadline.hasExpired())
                break;
            qCInfo(lcSmc).noquote()
                << key << "is not restored yet, trying again:" << reasonOf(result);
        }
        if (PrivilegedWriter::succeeded(result))
            qCInfo(lcSmc).noquote() << key << "restored to" << rpm << "rpm";
        else
            qCWarning(lcSmc).noquote() << key << "is not restored:" << reasonOf(result);
    }
}

} // namespace ventaro
