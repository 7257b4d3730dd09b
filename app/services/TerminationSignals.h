// SPDX-License-Identifier: GPL-3.0-or-later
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

#include <functional>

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

// The end the event loop never sees: Qt ends the process with exit() when the
// display goes away (the X server, the Wayland compositor), as at many
// log-outs. While an UnexpectedExit lives, its `lastWords` run once from such
// an exit() on the main thread, before the process's static objects go. They
// must touch no widget (the display is gone) and run no event loop (it would
// meet the broken connection again and exit once more). A return from main()
// ends the object first, so the ordinary way out does not run them.
class UnexpectedExit
{
public:
    // One instance at a time.
    explicit UnexpectedExit(std::function<void()> lastWords);
    ~UnexpectedExit();
    UnexpectedExit(const UnexpectedExit&) = delete;
    UnexpectedExit& operator=(const UnexpectedExit&) = delete;

private:
    std::function<void()> m_lastWords;
};

} // namespace ventaro
