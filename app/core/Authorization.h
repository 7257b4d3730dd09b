// SPDX-License-Identifier: GPL-3.0-or-later
// The administrator authorization every SMC write needs: an account name and
// its password (given in answer to a request, or kept by the keyring), checked
// by running the privileged runner's validation.
//
// status() is 0 while an authorization is held, anything else when it is not.
// Everything is asynchronous: checking a password runs a process, looking it up
// in the keyring asks a D-Bus service.
//
// This class holds no window. When a password is needed it emits one request,
// passwordNeeded(); whoever asks the user (the authorization panel) answers
// with answer() or cancel(). A refused answer is followed by a new request
// that says why.
//
// A write asked for without an authorization waits for that answer: it runs
// once an authorization is made and is dropped when the request is cancelled.
// A cancel is final for the writes it answers, including those that its own
// toggling of automatic control asks for: they are dropped without asking
// again.
//
// A password from the keyring that sudo refuses is not tried again while the
// keyring holds it (each try is a failed login); the request for a password
// comes instead, and the log says so once.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include "PrivilegedRunner.h"
#include "RefusedPassword.h"

#include <functional>
#include <optional>
#include <vector>

namespace ventaro {

class KeyChain;
class Settings;

class Authorization : public QObject
{
    Q_OBJECT

public:
    // Codes held by status() besides 0.
    static constexpr int kNotHeld = 1;

    // Why a request comes again after an answer.
    enum class Refusal {
        None,          // the first request: nothing was answered yet
        NoAccount,     // the answer named no account; nothing was checked
        WrongPassword, // the password was refused
        WrongAccount,  // not the account the application runs as
        NotPermitted,  // the account may not run administrator commands
        NoSudo,        // administrator commands cannot be run at all
        Failed,        // the check failed otherwise
    };
    Q_ENUM(Refusal)

    // Who cancelled a request: the user (which automatic control answers by
    // toggling), or the application, closing what asks at quit.
    enum class Canceller { User, Application };
    Q_ENUM(Canceller)

    using Action = std::function<void(const QByteArray& password)>;
    using Dropped = std::function<void()>;

    // With `runsAsRoot` no password is needed: the authorization is held from
    // the start.
    Authorization(Settings& settings, PrivilegedRunner& runner, KeyChain& keychain, bool runsAsRoot,
                  QObject* parent = nullptr);
    ~Authorization() override;

    int status() const { return m_status; }

    // Runs `action` with the password as soon as an authorization is held. With
    // "keychain" on, an authorization not held is first made from the stored
    // password; otherwise, or when that fails, the password is asked for and
    // `action` waits for the answer. When no authorization comes (the request
    // is cancelled), `dropped` runs instead.
    void whenAuthorized(Action action, Dropped dropped = {});

    // Makes the authorization from the stored account and password, or asks
    // for the password.
    void preauth();
    // Asks for the password: emits the request.
    void askForPassword();

    // The answer to a request. A password arriving while another is checked
    // is ignored.
    void answer(const QString& account, QByteArray password);
    void cancel(Canceller canceller);

    // The way out, when no event loop may run any more: the password that
    // authorizes a write now (empty when none is needed), waiting for the
    // keyring until `deadline` at most. Never asks the user. Nothing when no
    // authorization is held and none comes from the keyring; `whyNot` says why.
    std::optional<QByteArray> passwordForQuit(QDeadlineTimer deadline, QString& whyNot);

    // Gives the authorization up (before sleep, at quit): the stored copy of the
    // password is wiped, and the next write needs a new authorization.
    void release();
    // A write was refused by the system: the password no longer works.
    void refused();

signals:
    // The request: a password is needed. `account` is the one to propose, or
    // after a refusal the one refused; `refusal` says why it comes again.
    void passwordNeeded(const QString& account, ventaro::Authorization::Refusal refusal);
    // An answered password made an authorization: the manual speeds are to be
    // written now.
    void panelAccepted();
    // The user cancelled the request; writes asked for while this signal is
    // handled are dropped.
    void panelCancelled();
    // A write waits for the password to be given.
    void passwordRequested();

private:
    struct Waiting
    {
        Action action;
        Dropped dropped;
    };

    void finishPreauth(bool authorized, int cancelsBefore);
    void storedPasswordFailed(const QString& account,
                              const PrivilegedRunner::ValidationResult& result);
    void storedPasswordRefused(const QString& account, const QByteArray& password, const char* why);
    void askForWaitingWrites();
    void finishCheck(quint64 check, const QString& account, QByteArray password,
                     const PrivilegedRunner::ValidationResult& result);
    void runWaiting();
    void dropWaiting();
    void keepPassword(QByteArray password);
    void forgetPassword();

    Settings& m_settings;
    PrivilegedRunner& m_runner;
    KeyChain& m_keychain;
    bool m_runsAsRoot;
    int m_status = kNotHeld;
    // The password last answered or loaded (authpw).
    QByteArray m_authpw;
    bool m_preauthRunning = false;
    // A request is out and not answered yet.
    bool m_asking = false;
    // The check of an answered password under way (0: none), numbered from
    // m_checks.
    quint64 m_checking = 0;
    quint64 m_checks = 0;
    // While a user's cancel is handled.
    bool m_cancelling = false;
    // Counts the cancels, so that a keyring look-up that ends after one does
    // not ask again for writes the cancel answered.
    int m_cancels = 0;
    std::vector<Waiting> m_waiting;
    // The keyring's password last refused: not tried again until it changes.
    RefusedPassword m_refusedStored;
};

} // namespace ventaro
