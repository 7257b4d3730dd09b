// SIGTERM, SIGINT and SIGHUP (log-out without a session manager, systemd, a
// terminal's Ctrl+C) become an ordinary quit through the event loop, so that
// the application's way out runs on them too.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace ventaro {

class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers for the life of this object; one instance at a time.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    // A termination signal arrived; `signalNumber` says which.
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace ventaro
