// The administrator authorization every SMC write needs: the account name and
// password the user typed into the authorization panel (or that the keyring
// kept), checked by running the privileged runner's validation.
//
// status() is 0 while an authorization is held, anything else when it is not.
// Everything is asynchronous: checking a password runs a process, looking it up
// in the keyring asks a D-Bus service.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QDialog;

namespace ventaro {

class KeyChain;
class PrivilegedRunner;
class Settings;
struct Outlets;

class Authorization : public QObject
{
    Q_OBJECT

public:
    // Codes held by status() besides 0.
    static constexpr int kNotHeld = 1;

    using Action = std::function<void(const QByteArray& password)>;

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
    // is dropped.
    void whenAuthorized(Action action);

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

    // Gives the authorization up (before sleep, at quit): the next write needs
    // a new one.
    void release();
    // A write was refused by the system: the password no longer works.
    void refused();

signals:
    // The panel made an authorization: the manual speeds are to be written now.
    void panelAccepted();
    // The panel was cancelled.
    void panelCancelled();

private:
    void wirePanel(QDialog* panel);
    void finishPreauth(bool authorized);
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
    std::vector<Action> m_waiting;
};

} // namespace ventaro
