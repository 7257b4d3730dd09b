// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogindPowerEvents.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <unistd.h>

#include "Logging.h"

namespace ventaro {

// Delegates with the system bus, where logind is reached.
LogindPowerEvents::LogindPowerEvents(QObject* parent)
    : LogindPowerEvents(QDBusConnection::systemBus(), parent)
{}

LogindPowerEvents::LogindPowerEvents(const QDBusConnection& bus, QObject* parent)
    : PowerEvents(parent), m_bus(bus)
{}

LogindPowerEvents::~LogindPowerEvents()
{
    // Releases the inhibitor and the signal subscription if start() ran.
    stop();
}

void LogindPowerEvents::start()
{
    if (m_started)
        return;
    // Set before the bus check, so start() without a bus still counts as started and a second
    // start() returns at once.
    m_started = true;
    if (!m_bus.isConnected()) {
        qCWarning(lcPower).noquote()
            << "No system bus: sleep and wake are not followed" << m_bus.lastError().name();
        return;
    }
    // Delivers logind's PrepareForSleep(bool) to onPrepareForSleep through the slot signature.
    m_subscribed = m_bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                 QString::fromLatin1(kInterface), QStringLiteral("PrepareForSleep"),
                                 this, SLOT(onPrepareForSleep(bool)));
    if (!m_subscribed)
        qCWarning(lcPower).noquote()
            << "Cannot follow logind's PrepareForSleep:" << m_bus.lastError().name();
    // The inhibitor is asked for even when the subscription failed.
    takeInhibitor();
}

void LogindPowerEvents::stop()
{
    if (!m_started)
        return;
    m_started = false;
    // A reply to an Inhibit call still on its way is dropped by onInhibitReply once m_started is
    // false.
    m_sleeping = false;
    if (m_subscribed) {
        m_bus.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                         QString::fromLatin1(kInterface), QStringLiteral("PrepareForSleep"), this,
                         SLOT(onPrepareForSleep(bool)));
        m_subscribed = false;
    }
    releaseInhibitor();
}

void LogindPowerEvents::allowPowerChange()
{
    // A stray call while awake leaves the awake inhibitor in place.
    if (!m_sleeping) {
        qCDebug(lcPower) << "No sleep pending: nothing to allow";
        return;
    }
    // Closing the descriptor lets logind's sleep go ahead; no new inhibitor is taken until
    // PrepareForSleep(false).
    releaseInhibitor();
}

void LogindPowerEvents::onPrepareForSleep(bool start)
{
    // Signals that arrive after stop() are ignored.
    if (!m_started)
        return;
    if (start) {
        m_sleeping = true;
        emit systemWillSleep();
        return;
    }
    m_sleeping = false;
    // A will-sleep that was never allowed leaves the old inhibitor behind; it must
    // not pile up beside the new one.
    releaseInhibitor();
    emit systemHasPoweredOn();
    takeInhibitor();
}

void LogindPowerEvents::takeInhibitor()
{
    // At most one inhibitor is held or asked for at a time.
    if (m_inhibitorFd >= 0 || m_inhibitPending)
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Inhibit"));
    // logind's Inhibit arguments: what is inhibited, who, why, and the mode; "delay" only
    // postpones the sleep.
    call << QStringLiteral("sleep") << QStringLiteral("Ventaro")
         << QStringLiteral("Stops fan monitoring and control before the system sleeps")
         << QStringLiteral("delay");
    // Set before the asynchronous call so that a second takeInhibitor() before the reply returns
    // early.
    m_inhibitPending = true;
    // The watcher is a child of this object, so it goes with it; onInhibitReply deletes it once it
    // finishes.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &LogindPowerEvents::onInhibitReply);
}

void LogindPowerEvents::onInhibitReply(QDBusPendingCallWatcher* watcher)
{
    watcher->deleteLater();
    m_inhibitPending = false;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
    if (reply.isError()) {
        qCWarning(lcPower).noquote()
            << "No sleep inhibitor from logind, sleep and wake are not followed:"
            << reply.error().name() << reply.error().message();
        return;
    }
    if (!reply.value().isValid()) {
        qCWarning(lcPower) << "logind answered Inhibit without a descriptor: sleep and wake are "
                              "not followed";
        return;
    }
    // m_sleeping guards the case where the reply arrives after PrepareForSleep(true) already ran.
    if (!m_started || m_sleeping) {
        // Stopped, or the sleep began while the call was on its way: the lock is no
        // longer wanted. Its descriptor closes with the reply.
        qCDebug(lcPower) << "Sleep inhibitor arrived too late; dropped";
        return;
    }
    // Our own close-on-exec copy: the privileged tool and every other child must
    // not inherit the lock and keep the system awake.
    const int fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        qCWarning(lcPower) << "Cannot keep the sleep inhibitor:" << qt_error_string(errno);
        return;
    }
    // From here the inhibitor is held until releaseInhibitor() closes this copy.
    m_inhibitorFd = fd;
    qCDebug(lcPower) << "Sleep inhibitor taken, fd" << fd;
    emit inhibitorChanged(true);
}

void LogindPowerEvents::releaseInhibitor()
{
    // Nothing to release when no descriptor is held, so inhibitorChanged(false) is only emitted
    // after a true.
    if (m_inhibitorFd < 0)
        return;
    ::close(m_inhibitorFd);
    qCDebug(lcPower) << "Sleep inhibitor released, fd" << m_inhibitorFd;
    m_inhibitorFd = -1;
    emit inhibitorChanged(false);
}

std::unique_ptr<PowerEvents> createPowerEvents(QObject* parent)
{
    // The platform factory returns the logind implementation, owned by the caller.
    return std::make_unique<LogindPowerEvents>(parent);
}

} // namespace ventaro
