#include "Authorization.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

#include "KeyChain.h"
#include "Logging.h"
#include "Outlets.h"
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

} // namespace

Authorization::Authorization(const Outlets& outlets, Settings& settings, PrivilegedRunner& runner,
                             KeyChain& keychain, std::function<void()> openMainWindow,
                             bool runsAsRoot, QObject* parent)
    : QObject(parent), m_outlets(outlets), m_settings(settings), m_runner(runner),
      m_keychain(keychain), m_openMainWindow(std::move(openMainWindow)), m_runsAsRoot(runsAsRoot)
{
    if (m_runsAsRoot)
        m_status = 0;
    m_outlets.authpanel.whenLoaded(this, [this](QDialog* panel) { wirePanel(panel); });
}

void Authorization::wirePanel(QDialog* panel)
{
    if (auto* box = panel->findChild<QDialogButtonBox*>(QStringLiteral("authButtons"))) {
        disconnect(box, nullptr, panel, nullptr);
        connect(box, &QDialogButtonBox::accepted, this, &Authorization::authpanel_ok);
        connect(box, &QDialogButtonBox::rejected, this, &Authorization::authpanel_abort);
    }
    // Escape and the window's close button cancel like the cancelling button.
    connect(panel, &QDialog::rejected, this, [this] {
        if (!m_checkingPanel)
            emit panelCancelled();
    });
}

Authorization::~Authorization()
{
    forgetPassword();
}

void Authorization::forgetPassword()
{
    m_authpw.fill('\0');
    m_authpw.clear();
}

void Authorization::whenAuthorized(Action action)
{
    if (m_runsAsRoot) {
        action({});
        return;
    }
    if (m_settings.boolForKey(key::keychain) && m_status != 0) {
        m_waiting.push_back(std::move(action));
        preauth();
        return;
    }
    if (m_status != 0) {
        authWindow();
        return;
    }
    action(m_authpw);
}

void Authorization::preauth()
{
    if (m_preauthRunning)
        return;
    const QString account = m_settings.stringForKey(key::AuthUser);
    if (account.isEmpty()) {
        finishPreauth(false);
        return;
    }
    m_preauthRunning = true;
    m_keychain.load(account, [this, account](const std::optional<QByteArray>& password) {
        if (!password) {
            qCInfo(lcAuth) << "no stored password for" << account;
            finishPreauth(false);
            return;
        }
        m_authpw = *password;
        m_runner.validate(
            account, m_authpw, [this](const PrivilegedRunner::ValidationResult& result) {
                const bool ok = result.validation == PrivilegedRunner::Validation::Ok;
                if (!ok)
                    qCInfo(lcAuth).noquote() << "the stored password did not authorize:"
                                             << validationName(result.validation);
                finishPreauth(ok);
            });
    });
}

void Authorization::finishPreauth(bool authorized)
{
    m_preauthRunning = false;
    std::vector<Action> waiting;
    waiting.swap(m_waiting);
    if (!authorized) {
        // The writes that waited are dropped: the panel asks instead.
        authWindow();
        return;
    }
    m_status = 0;
    for (Action& action : waiting)
        action(m_authpw);
}

void Authorization::authWindow()
{
    QDialog* panel = m_outlets.authpanel;
    if (panel->isVisible())
        return;
    if (!m_outlets.mainwindow->isVisible() && m_openMainWindow)
        m_openMainWindow();
    if (m_outlets.authpanel_user->text().isEmpty())
        m_outlets.authpanel_user->setText(SudoRunner::currentAccount());
    panel->open();
}

void Authorization::authpanel_ok()
{
    if (m_checkingPanel)
        return;
    const QString account = m_outlets.authpanel_user->text();
    if (account.isEmpty()) {
        m_outlets.authpanel_invalid->show();
        return;
    }
    QByteArray password = m_outlets.authpanel_pw->text().toUtf8();
    m_checkingPanel = true;
    m_outlets.authpanel->setEnabled(false);
    m_runner.validate(
        account, password,
        [this, account, password](const PrivilegedRunner::ValidationResult& result) mutable {
            if (!m_checkingPanel) {
                // The panel was cancelled meanwhile.
                password.fill('\0');
                return;
            }
            m_checkingPanel = false;
            m_outlets.authpanel->setEnabled(true);
            if (result.validation != PrivilegedRunner::Validation::Ok) {
                m_status = statusOf(result.validation);
                qCInfo(lcAuth).noquote()
                    << "authorization refused:" << validationName(result.validation)
                    << result.detail;
                m_outlets.authpanel_invalid->show();
                password.fill('\0');
                return;
            }
            m_status = 0;
            m_outlets.authpanel->accept();
            m_settings.setObject(key::AuthUser, account);
            forgetPassword();
            m_authpw = password;
            password.fill('\0');
            m_outlets.authpanel_pw->clear();
            if (m_settings.boolForKey(key::keychain))
                m_keychain.save(account, m_authpw);
            emit panelAccepted();
        });
}

void Authorization::authpanel_abort()
{
    m_checkingPanel = false;
    if (!m_outlets.authpanel.isLoaded())
        return;
    m_outlets.authpanel->setEnabled(true);
    m_outlets.authpanel->reject();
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
}

void Authorization::refused()
{
    release();
}

} // namespace ventaro
