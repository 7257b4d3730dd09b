// Every request to quit that comes from outside the application becomes one
// signal, handled in the event loop, so that the application's way out runs on
// each of them:
// - SIGTERM, SIGINT and SIGHUP (log-out without a session manager, systemd, a
//   terminal's Ctrl+C);
// - the quit the desktop sends to the application object: the session manager
//   ending the session, the platform's own termination request. The event is
//   taken over, not passed on: the application decides how it ends, so that an
//   open window cannot veto it.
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
    // A termination signal arrived; `signalNumber` says which, 0 for the
    // desktop's quit request.
    void terminationRequested(int signalNumber);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace ventaro
