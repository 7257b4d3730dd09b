// SPDX-License-Identifier: GPL-3.0-or-later
// One running Ventaro per user. Two instances would fight over the fans, so a
// second start only asks the running one to show itself, and ends.
//
// On a session bus the guard is the bus name org.ventaro.Ventaro, which only
// the user's own processes can own. Without one it is a local socket in a
// folder that must belong to the user and be closed to everyone else: the
// runtime directory, or "ventaro-UID" in the temporary folder. A folder that
// fails the check is not used, so another local user can neither answer in
// this instance's place nor keep it from starting.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace ventaro {

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The guard on `bus` when it is connected, otherwise the socket.
    explicit SingleInstance(QDBusConnection bus, QObject* parent = nullptr);
    // The socket at `socketPath`; empty: "ventaro.socket" in the user's
    // private folder (see above).
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Tells a running instance to reopen. True when one runs: this process
    // should end.
    bool notifyRunningInstance(int timeoutMs = 1000);
    // Claims the name or the socket so that later starts find this instance. A
    // socket left behind by an instance that died is replaced. False when it
    // cannot be claimed: another instance took the name meanwhile (then
    // notifyRunningInstance() says so), or the guard is unavailable (the
    // application still runs, only without it).
    bool listen();

    // Empty when the bus name is the guard, or when no private folder was found.
    QString socketPath() const { return m_socketPath; }

    // `path` as a folder only the current user can use: created with mode 0700
    // when absent (with `create`), then checked to be a real folder (not a
    // link) owned by the user with no access for group or others. False, with
    // the reason in `error`, otherwise.
    static bool isPrivateFolder(const QString& path, bool create, QString* error);

signals:
    // Another start of the application asked this one to show itself (socket
    // only; on the bus it calls ShowMainWindow).
    void reopenRequested();

private:
    void acceptRequests();
    void stopListening();

    QDBusConnection m_bus{QString()};
    bool m_usesBus = false;
    bool m_ownsName = false;
    QString m_socketPath;
    QSocketNotifier* m_server = nullptr; // listening on m_socketPath
};

} // namespace ventaro
