// The administrator authorization every SMC write needs: the account name and
// password the user typed into the authorization panel (or that the keyring
// kept), checked by running the privileged runner's validation.
//
// status() is 0 while an authorization is held, anything else when it is not.
// Everything is asynchronous: checking a password runs a process, looking it up
// in the keyring asks a D-Bus service.
//
// A write asked for without an authorization waits for the panel's answer: it
// runs once the panel makes an authorization and is dropped when the user
// cancels. A cancel is final for the writes it answers, including those that
// its own toggling of automatic control asks for: they are dropped without
// opening the panel again.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include "PrivilegedRunner.h"

#include <functional>
#include <optional>
#include <vector>

class QDialog;

namespace ventaro {

class KeyChain;
class Settings;
struct Outlets;

class Authorization : public QObject
{
    Q_OBJECT

public:
    // Codes held by status() besides 0.
    static constexpr int kNotHeld = 1;

    using Action = std::function<void(const QByteArray& password)>;
    using Dropped = std::function<void()>;

    // `openMainWindow` brings the main window on screen for the panel. With
    // `runsAsRoot` no password is needed: the authorization is held from the start.
    Authorization(const Outlets& outlets, Settings& settings, PrivilegedRunner& runner,
                  KeyChain& keychain, std::function<void()> openMainWindow, bool runsAsRoot,
                  QObject* parent = nullptr);
    ~Authorization() override;

    int status() const { return m_status; }

    // Runs `action` with the password as soon as an authorization is held. With
    // "keychain" on, an authorization not held is first made from the stored
    // password; otherwise, or when that fails, the panel is shown and `action`
    // waits for its answer. When no authorization comes (the panel cancelled or
    // closed), `dropped` runs instead.
    void whenAuthorized(Action action, Dropped dropped = {});

    // Makes the authorization from the stored account and password, or shows
    // the panel.
    void preauth();
    // Shows the panel as a sheet of the main window, once however often asked.
    void authWindow();
    // The panel's confirming and cancelling buttons.
    void authpanel_ok();
    void authpanel_abort();

    // The way out, when no event loop may run any more: the password that
    // authorizes a write now (empty when none is needed), waiting for the
    // keyring until `deadline` at most. Never shows the panel. Nothing when no
    // authorization is held and none comes from the keyring; `whyNot` says why.
    std::optional<QByteArray> passwordForQuit(QDeadlineTimer deadline, QString& whyNot);

    // Gives the authorization up (before sleep, at quit): the stored copy of the
    // password is wiped, and the next write needs a new authorization.
    void release();
    // A write was refused by the system: the password no longer works.
    void refused();

signals:
    // The panel made an authorization: the manual speeds are to be written now.
    void panelAccepted();
    // The user cancelled the panel (its button, Escape or the window's close
    // button); writes asked for while this signal is handled are dropped.
    void panelCancelled();
    // A write waits for the password to be typed into the panel.
    void passwordRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Waiting
    {
        Action action;
        Dropped dropped;
    };

    void wirePanel(QDialog* panel);
    void finishPreauth(bool authorized, int cancelsBefore);
    void askForPassword();
    void runWaiting();
    void dropWaiting();
    void panelClosedFromOutside();
    void showRefusal(PrivilegedRunner::Validation validation, const QString& account);
    void keepPassword(QByteArray password);
    void forgetPassword();

    const Outlets& m_outlets;
    Settings& m_settings;
    PrivilegedRunner& m_runner;
    KeyChain& m_keychain;
    std::function<void()> m_openMainWindow;
    bool m_runsAsRoot;
    int m_status = kNotHeld;
    // The password last typed or loaded (authpw).
    QByteArray m_authpw;
    bool m_preauthRunning = false;
    bool m_checkingPanel = false;
    // While a cancel is handled, and while this object closes the panel itself.
    bool m_cancelling = false;
    bool m_closingPanel = false;
    // Counts the panel's cancels, so that a keyring look-up that ends after one
    // does not ask again for writes the cancel answered.
    int m_cancels = 0;
    // The refusal text of the panel's form.
    QString m_invalidText;
    std::vector<Waiting> m_waiting;
};

} // namespace ventaro
