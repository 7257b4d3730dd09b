/*
 * Holds the administrator password that privileged writes need, and holds back writes until it is
 * available. whenAuthorized() runs an action at once while the status is 0; otherwise it queues
 * the action in m_waiting and either tries the keyring through preauth() or opens the panel. A
 * successful check on either path ends in runWaiting(), while a cancel or an outside close ends in
 * dropWaiting(). wirePanel() and eventFilter() route the panel's buttons, Escape and close events
 * here. m_cancels and m_checkingPanel let the asynchronous keyring and validation callbacks tell
 * whether a cancel came in between.
 */
#include "Authorization.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

#include <cstring>
#include <sys/prctl.h>
#include <utility>

#include "KeyChain.h"
#include "Logging.h"
#include "Outlets.h"
#include "PrivilegedRunner.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SudoRunner.h"
#include "WindowActions.h"

namespace ventaro {

namespace {

// A refused validation keeps its reason as the status, so the log and a
// debugger tell which it was.
int statusOf(PrivilegedRunner::Validation validation)
{
    // Refusals map to kNotHeld + 1 plus the validation's underlying value, so with kNotHeld at 1
    // an enumerator of value 3 gives status 5. Only refusals are passed here, never Ok.
    return Authorization::kNotHeld + 1 + static_cast<int>(validation);
}

// Every copy of the password this class gives up passes through here: the kept one, a refused one,
// and one whose check a cancel overtook.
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
    // A failure is only logged. The password is still kept and used.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        qCWarning(lcAuth) << "cannot keep the process out of core dumps:" << ::strerror(errno);
}

} // namespace

// As root the status starts at 0, so neither whenAuthorized() nor passwordForQuit() ever asks for
// a password. The panel is wired only once its form is loaded.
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
        // The box's own links to the panel are cut so that OK cannot close the panel before the
        // password is checked. authpanel_ok() accepts it only on success.
        disconnect(box, nullptr, panel, nullptr);
        connect(box, &QDialogButtonBox::accepted, this, &Authorization::authpanel_ok);
        connect(box, &QDialogButtonBox::rejected, this, &Authorization::authpanel_abort);
    }
    // The form's original refusal text is saved once, because showRefusal() overwrites the label
    // and falls back to it for unlisted refusals.
    m_invalidText = m_outlets.authpanel_invalid->text();
    m_outlets.authpanel_invalid->setWordWrap(true);
    // Escape and the window's close button are the user's cancel; the event
    // filter routes them to authpanel_abort(). Any other closing (the
    // application ends) only answers the writes that wait.
    panel->installEventFilter(this);
    // m_closingPanel is true while authpanel_abort() calls reject() itself, so only a rejection
    // from elsewhere counts as closing from outside.
    connect(panel, &QDialog::rejected, this, [this] {
        if (!m_closingPanel)
            panelClosedFromOutside();
    });
}

bool Authorization::eventFilter(QObject* watched, QEvent* event)
{
    // Events are consumed only while the loaded panel is visible. Returning true stops the
    // dialog's own reject so that authpanel_abort() does the whole cancel.
    if (m_outlets.authpanel.isLoaded() && watched == m_outlets.authpanel.get() &&
        m_outlets.authpanel->isVisible()) {
        const bool escape = event->type() == QEvent::KeyPress &&
                            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel);
        if (escape || event->type() == QEvent::Close) {
            authpanel_abort();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

Authorization::~Authorization()
{
    forgetPassword();
}

void Authorization::keepPassword(QByteArray password)
{
    // The previous password is wiped before the new one is moved in, and core dumps are turned off
    // only once a non-empty password is held.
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
    // The order of the checks matters. While panelCancelled() is being handled, m_cancelling drops
    // a new write at once instead of queuing it and reopening the panel.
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
    // A write arriving while the panel is already up only joins the queue: authWindow() returns
    // early, and passwordRequested() is emitted again.
    const bool panelUp = m_outlets.authpanel.isLoaded() && m_outlets.authpanel->isVisible();
    if (m_settings.boolForKey(key::keychain) && !panelUp) {
        preauth();
        return;
    }
    askForPassword();
}

void Authorization::askForPassword()
{
    authWindow();
    emit passwordRequested();
}

void Authorization::preauth()
{
    // A second call during a look-up or check does nothing, because the running one answers the
    // whole queue.
    if (m_preauthRunning)
        return;
    // The cancel count at the start lets finishPreauth() tell whether the user cancelled while the
    // asynchronous look-up ran.
    const int cancelsBefore = m_cancels;
    const QString account = m_settings.stringForKey(key::AuthUser);
    if (account.isEmpty()) {
        finishPreauth(false, cancelsBefore);
        return;
    }
    m_preauthRunning = true;
    m_keychain.load(account, [this, account,
                              cancelsBefore](const std::optional<QByteArray>& password) {
        if (!password) {
            qCInfo(lcAuth) << "no stored password for" << account;
            finishPreauth(false, cancelsBefore);
            return;
        }
        // The loaded password is kept before it is checked, so runWaiting() passes on m_authpw
        // after success. finishPreauth(false) wipes it again.
        keepPassword(*password);
        m_runner.validate(
            account, m_authpw, [this, cancelsBefore](const PrivilegedRunner::ValidationResult& r) {
                const bool ok = r.validation == PrivilegedRunner::Validation::Ok;
                if (!ok)
                    qCInfo(lcAuth).noquote()
                        << "the stored password did not authorize:" << validationName(r.validation);
                finishPreauth(ok, cancelsBefore);
            });
    });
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
    askForPassword();
}

void Authorization::runWaiting()
{
    std::vector<Waiting> waiting;
    // The queue is swapped out first. Callbacks that queue new writes add them to the fresh
    // m_waiting, not to the vector being walked.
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

void Authorization::authWindow()
{
    QDialog* panel = m_outlets.authpanel;
    if (panel->isVisible())
        return;
    // The main window is brought on screen first, so the panel opens over a visible window.
    if (!WindowActions::isOnScreen(m_outlets.mainwindow) && m_openMainWindow)
        m_openMainWindow();
    // The account field is filled only when empty, so a name typed earlier stays.
    if (m_outlets.authpanel_user->text().isEmpty())
        m_outlets.authpanel_user->setText(SudoRunner::currentAccount());
    panel->open();
    // With the account filled in, what the user types first is the password.
    if (!m_outlets.authpanel_user->text().isEmpty())
        m_outlets.authpanel_pw->setFocus(Qt::OtherFocusReason);
}

void Authorization::authpanel_ok()
{
    // A second OK while a check runs is ignored.
    if (m_checkingPanel)
        return;
    const QString account = m_outlets.authpanel_user->text();
    if (account.isEmpty()) {
        m_outlets.authpanel_invalid->setText(m_invalidText);
        m_outlets.authpanel_invalid->show();
        return;
    }
    QByteArray password = m_outlets.authpanel_pw->text().toUtf8();
    m_checkingPanel = true;
    // The panel stays disabled during the check. Success, refusal, cancel and an outside close
    // each enable it again.
    m_outlets.authpanel->setEnabled(false);
    m_runner.validate(
        account, password,
        [this, account, password](const PrivilegedRunner::ValidationResult& result) mutable {
            // authpanel_abort() and panelClosedFromOutside() clear m_checkingPanel, which is how a
            // late result learns of the cancel.
            if (!m_checkingPanel) {
                // The panel was cancelled meanwhile: nothing is authorized.
                wipe(password);
                return;
            }
            m_checkingPanel = false;
            m_outlets.authpanel->setEnabled(true);
            if (result.validation != PrivilegedRunner::Validation::Ok) {
                m_status = statusOf(result.validation);
                qCInfo(lcAuth).noquote()
                    << "authorization refused:" << validationName(result.validation)
                    << result.detail;
                wipe(password);
                showRefusal(result.validation, account);
                return;
            }
            m_status = 0;
            m_outlets.authpanel->accept();
            m_settings.setObject(key::AuthUser, account);
            // std::exchange leaves the closure's copy empty, so only m_authpw holds the password
            // afterwards.
            keepPassword(std::exchange(password, {}));
            m_outlets.authpanel_pw->clear();
            if (m_settings.boolForKey(key::keychain))
                m_keychain.save(account, m_authpw);
            // The manual speeds are asked for first, so that a write of the same
            // key that waited gives way to them rather than running twice.
            emit panelAccepted();
            runWaiting();
        });
}

void Authorization::showRefusal(PrivilegedRunner::Validation validation, const QString& account)
{
    // Three refusals get their own text. Any other refusal shows the form's original text.
    QString text = m_invalidText;
    if (validation == PrivilegedRunner::Validation::NotPermitted)
        text = tr("The account \"%1\" may not run administrator commands. An administrator can "
                  "allow it, for example by adding it to the sudo group.")
                   .arg(account);
    else if (validation == PrivilegedRunner::Validation::WrongAccount)
        text = tr("Ventaro can only use the password of the account it runs as, \"%1\".")
                   .arg(SudoRunner::currentAccount());
    else if (validation == PrivilegedRunner::Validation::NoSudo)
        text = tr("Administrator commands cannot be run: sudo is not installed.");
    m_outlets.authpanel_invalid->setText(text);
    m_outlets.authpanel_invalid->show();
    // A refused password is typed again from the start.
    m_outlets.authpanel_pw->clear();
    m_outlets.authpanel_pw->setFocus(Qt::OtherFocusReason);
}

void Authorization::authpanel_abort()
{
    // A check still running is answered by this cancel: it authorizes nothing.
    m_checkingPanel = false;
    // The count rises even when the panel never loaded, so a running preauth() still sees the
    // cancel.
    ++m_cancels;
    if (!m_outlets.authpanel.isLoaded()) {
        dropWaiting();
        return;
    }
    // m_cancelling spans both dropWaiting() and panelCancelled(), so writes that those trigger are
    // dropped instead of reopening the panel.
    m_cancelling = true;
    dropWaiting();
    emit panelCancelled();
    m_cancelling = false;
    QDialog* panel = m_outlets.authpanel;
    panel->setEnabled(true);
    m_outlets.authpanel_pw->clear();
    // m_closingPanel keeps this reject() from also running panelClosedFromOutside().
    m_closingPanel = true;
    panel->reject();
    m_closingPanel = false;
}

// This does the same bookkeeping as a cancel but emits no panelCancelled(), since the user chose
// nothing.
void Authorization::panelClosedFromOutside()
{
    m_checkingPanel = false;
    ++m_cancels;
    m_outlets.authpanel->setEnabled(true);
    m_outlets.authpanel_pw->clear();
    dropWaiting();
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
    // As root the status stays 0, because no password was ever needed.
    if (!m_runsAsRoot)
        m_status = kNotHeld;
    forgetPassword();
}

void Authorization::refused()
{
    release();
}

} // namespace ventaro
