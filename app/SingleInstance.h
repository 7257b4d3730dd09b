// One running Ventaro per user. Two instances would fight over the fans, so a
// second start only asks the running one to show itself, and ends.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace ventaro {

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // `socketPath` empty: "ventaro.socket" in the user's runtime directory
    // (private to the user).
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Tells a running instance to reopen. True when one answered: this process
    // should end.
    bool notifyRunningInstance(int timeoutMs = 1000);
    // Claims the socket so that later starts find this instance. A socket left
    // behind by an instance that died is replaced. False when it cannot be
    // claimed (the application still runs, only without the guard).
    bool listen();

    QString socketPath() const { return m_socketPath; }

signals:
    // Another start of the application asked this one to show itself.
    void reopenRequested();

private:
    void readRequest();

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};

} // namespace ventaro
