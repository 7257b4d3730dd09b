// SPDX-License-Identifier: GPL-3.0-or-later
#include "Authorization.h"

#include <cstring>
#include <sys/prctl.h>
#include <utility>

#include "KeyChain.h"
#include "Logging.h"
#include "PrivilegedRunner.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SudoRunner.h"

namespace ventaro {

namespace {

// A refused validation keeps its reason as the status, so the log and a
// debugger tell which it was.
int statusOf(PrivilegedRunner::Validation validation)
{
    return Authorization::kNotHeld + 1 + static_cast<int>(validation);
}

Authorization::Refusal refusalOf(PrivilegedRunner::Validation validation)
{
    switch (validation) {
    case PrivilegedRunner::Validation::Ok:
        return Authorization::Refusal::None;
    case PrivilegedRunner::Validation::WrongAccount:
        return Authorization::Refusal::WrongAccount;
    case PrivilegedRunner::Validation::WrongPassword:
        return Authorization::Refusal::WrongPassword;
    case PrivilegedRunner::Validation::NotPermitted:
        return Authorization::Refusal::NotPermitted;
    case PrivilegedRunner::Validation::NoSudo:
        return Authorization::Refusal::NoSudo;
    case PrivilegedRunner::Validation::Failed:
        break;
    }
    return Authorization::Refusal::Failed;
}

void wipe(QByteArray& bytes)
{
    // fill() works in place on a buffer of its own; a shared one is left to
    // its other holder.
    bytes.fill('\0');
    bytes.clear();
}

// A process that holds an administrator password writes no core dump, which
// would carry the password to the disk; freed copies may linger in the heap,
// so this holds for the rest of the process.
void keepOutOfCoreDumps()
{
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        qCWarning(lcAuth) << "cannot keep the process out of core dumps:" << ::strerror(errno);
}

} // namespace

Authorization::Authorization(Settings& settings, PrivilegedRunner& runner, KeyChain& keychain,
                             bool runsAsRoot, QObject* parent)
    : QObject(parent), m_settings(settings), m_runner(runner), m_keychain(keychain),
      m_runsAsRoot(runsAsRoot)
{
    if (m_runsAsRoot)
        m_status = 0;
}

Authorization::~Authorization()
{
    forgetPassword();
}

void Authorization::keepPassword(QByteArray password)
{
    forgetPassword();
    m_authpw = std::move(password);
    if (!m_authpw.isEmpty())
        keepOutOfCoreDumps();
}

void Authorization::forgetPassword()
{
    wipe(m_authpw);
}

void Authorization::whenAuthorized(Action action, Dropped dropped)
{
    if (m_runsAsRoot) {
        action({});
        return;
    }
    if (m_status == 0) {
        action(m_authpw);
        return;
    }
    if (m_cancelling) {
        qCInfo(lcAuth) << "the panel was cancelled: a write it caused is dropped";
        if (dropped)
            dropped();
        return;
    }
    m_waiting.push_back({std::move(action), std::move(dropped)});
    // While the user is asked, the answer comes from there.
    if (m_settings.boolForKey(key::keychain) && !m_asking) {
        preauth();
        return;
    }
    askForWaitingWrites();
}

void Authorization::askForWaitingWrites()
{
    askForPassword();
    emit passwordRequested();
}

void Authorization::askForPassword()
{
    m_asking = true;
    emit passwordNeeded(SudoRunner::currentAccount(), Refusal::None);
}

void Authorization::preauth()
{
    if (m_preauthRunning)
        return;
    const int cancelsBefore = m_cancels;
    const QString account = m_settings.stringForKey(key::AuthUser);
    if (account.isEmpty()) {
        finishPreauth(false, cancelsBefore);
        return;
    }
    m_preauthRunning = true;
    m_keychain.load(
        account, [this, account, cancelsBefore](const std::optional<QByteArray>& password) {
            if (!password) {
                qCInfo(lcAuth) << "no stored password for" << account;
                finishPreauth(false, cancelsBefore);
                return;
            }
            if (m_refusedStored.isRefused(account, *password)) {
                qCDebug(lcAuth) << "the stored password of" << account
                                << "was refused and has not changed: not tried again";
                finishPreauth(false, cancelsBefore);
                return;
            }
            keepPassword(*password);
            m_runner.validate(
                account, m_authpw,
                [this, account, cancelsBefore](const PrivilegedRunner::ValidationResult& r) {
                    const bool ok = r.validation == PrivilegedRunner::Validation::Ok;
                    if (!ok)
                        storedPasswordFailed(account, r);
                    finishPreauth(ok, cancelsBefore);
                });
        });
}

void Authorization::storedPasswordFailed(const QString& account,
                                         const PrivilegedRunner::ValidationResult& result)
{
    // A check that could not be made (sudo missing, timed out) says nothing of
    // the password: it is tried again.
    if (result.validation == PrivilegedRunner::Validation::Failed ||
        result.validation == PrivilegedRunner::Validation::NoSudo) {
        qCInfo(lcAuth).noquote() << "the stored password could not be checked:"
                                 << validationName(result.validation) << result.detail;
        return;
    }
    storedPasswordRefused(account, m_authpw, validationName(result.validation));
}

void Authorization::storedPasswordRefused(const QString& account, const QByteArray& password,
                                          const char* why)
{
    if (!m_refusedStored.remember(account, password))
        return;
    qCWarning(lcAuth).noquote()
        << QStringLiteral("the administrator password kept in the keyring for \"%1\" was "
                          "refused (%2): it is not tried again until the keyring holds "
                          "another one (the desktop application keeps there the password "
                          "typed in its authorization panel)")
               .arg(account, QLatin1String(why));
}

void Authorization::finishPreauth(bool authorized, int cancelsBefore)
{
    m_preauthRunning = false;
    if (authorized) {
        m_status = 0;
        runWaiting();
        return;
    }
    forgetPassword();
    // A cancel meanwhile has answered the writes that waited.
    if (m_cancels != cancelsBefore && m_waiting.empty())
        return;
    askForWaitingWrites();
}

void Authorization::runWaiting()
{
    std::vector<Waiting> waiting;
    waiting.swap(m_waiting);
    for (Waiting& write : waiting)
        write.action(m_authpw);
}

void Authorization::dropWaiting()
{
    std::vector<Waiting> waiting;
    waiting.swap(m_waiting);
    for (Waiting& write : waiting) {
        if (write.dropped)
            write.dropped();
    }
}

void Authorization::answer(const QString& account, QByteArray password)
{
    if (m_checking != 0) {
        wipe(password);
        return;
    }
    if (account.isEmpty()) {
        wipe(password);
        emit passwordNeeded(account, Refusal::NoAccount);
        return;
    }
    // Each check answers its own request: one that a cancel overtook may end
    // while the next request's answer is checked, and must not be taken for it.
    m_checking = ++m_checks;
    m_runner.validate(account, password,
                      [this, account, password, check = m_checking](
                          const PrivilegedRunner::ValidationResult& result) mutable {
                          finishCheck(check, account, std::exchange(password, {}), result);
                      });
}

void Authorization::finishCheck(quint64 check, const QString& account, QByteArray password,
                                const PrivilegedRunner::ValidationResult& result)
{
    if (check != m_checking) {
        // Its request was cancelled meanwhile: it authorizes nothing.
        wipe(password);
        return;
    }
    m_checking = 0;
    if (result.validation != PrivilegedRunner::Validation::Ok) {
        m_status = statusOf(result.validation);
        qCInfo(lcAuth).noquote() << "authorization refused:" << validationName(result.validation)
                                 << result.detail;
        wipe(password);
        emit passwordNeeded(account, refusalOf(result.validation));
        return;
    }
    m_status = 0;
    m_asking = false;
    m_settings.setObject(key::AuthUser, account);
    keepPassword(std::move(password));
    if (m_settings.boolForKey(key::keychain))
        m_keychain.save(account, m_authpw);
    // The manual speeds are asked for first, so that a write of the same key
    // that waited gives way to them rather than running twice.
    emit panelAccepted();
    runWaiting();
}

void Authorization::cancel(Canceller canceller)
{
    // A check still running is answered by this cancel: it authorizes nothing.
    m_checking = 0;
    m_asking = false;
    ++m_cancels;
    if (canceller == Canceller::Application) {
        dropWaiting();
        return;
    }
    m_cancelling = true;
    dropWaiting();
    emit panelCancelled();
    m_cancelling = false;
}

std::optional<QByteArray> Authorization::passwordForQuit(QDeadlineTimer deadline, QString& whyNot)
{
    if (m_runsAsRoot)
        return QByteArray();
    if (m_status == 0)
        return m_authpw;
    if (!m_settings.boolForKey(key::keychain)) {
        whyNot = QStringLiteral("no authorization is held, and the password is not kept in "
                                "the keyring");
        return std::nullopt;
    }
    const QString account = m_settings.stringForKey(key::AuthUser);
    if (account.isEmpty()) {
        whyNot = QStringLiteral("no authorization is held, and no account is stored");
        return std::nullopt;
    }
    // Checked by the writes themselves: sudo refuses them when it no longer works.
    std::optional<QByteArray> password = m_keychain.loadNow(account, deadline);
    if (!password)
        whyNot = QStringLiteral("no authorization is held, and the keyring gave no password "
                                "of %1 in time")
                     .arg(account);
    return password;
}

void Authorization::release()
{
    if (!m_runsAsRoot)
        m_status = kNotHeld;
    forgetPassword();
}

void Authorization::refused()
{
    // Taken from the keyring, it would be tried again at the next write.
    if (!m_runsAsRoot && m_settings.boolForKey(key::keychain) && !m_authpw.isEmpty())
        storedPasswordRefused(m_settings.stringForKey(key::AuthUser), m_authpw,
                              "a write was refused");
    release();
}

} // namespace ventaro
