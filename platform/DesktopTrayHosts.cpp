// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopTrayHosts.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

#include "Logging.h"

namespace ventaro {

namespace {

// How long, in milliseconds, the constructor's blocking question to the StatusNotifier watcher may
// wait; with no answer in time, no host is assumed.
constexpr int kFirstAnswerMs = 500;

// Asks the X server for the atom of `name` and waits for the reply; only_if_exists is 0, so the
// atom is created if needed, and a failed request yields XCB_ATOM_NONE (0). The reply is allocated
// by xcb, hence std::free, which also accepts null.
xcb_atom_t internAtom(xcb_connection_t* xcb, const char* name)
{
    const auto cookie = xcb_intern_atom(xcb, 0, static_cast<uint16_t>(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(xcb, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

DesktopTrayHosts::DesktopTrayHosts(QObject* parent)
    : DesktopTrayHosts(QDBusConnection::sessionBus(), parent)
{}

// Both watches finish before the log line, so it reports the first answers rather than an empty
// state.
DesktopTrayHosts::DesktopTrayHosts(const QDBusConnection& bus, QObject* parent)
    : TrayHosts(parent), m_bus(bus)
{
    watchStatusNotifier();
    watchXEmbed();
    qCInfo(lcTray).noquote() << "tray hosts:"
                             << (m_statusNotifierHost ? "a StatusNotifier host"
                                                      : "no StatusNotifier host")
                             << "and" << (m_trayOwner ? "an XEmbed tray" : "no XEmbed tray");
}

DesktopTrayHosts::~DesktopTrayHosts()
{
    // The filter was installed only once an xcb connection was found, so it is removed only then.
    if (m_xcb)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// StatusNotifier wins when both exist: a panel with a host and an XEmbed tray reports
// StatusNotifier.
TrayHosts::Protocol DesktopTrayHosts::protocol() const
{
    if (m_statusNotifierHost)
        return Protocol::StatusNotifier;
    if (m_trayOwner)
        return Protocol::XEmbed;
    return Protocol::None;
}

void DesktopTrayHosts::announce(Protocol before, std::uint32_t trayBefore)
{
    // Emits changed() when the protocol differs from `before`, or when XEmbed stays the protocol
    // but the tray owner's window changed. A tray that comes or goes while StatusNotifier is in
    // use changes nothing here.
    if (protocol() != before || (protocol() == Protocol::XEmbed && m_trayOwner != trayBefore))
        emit changed();
}

void DesktopTrayHosts::watchStatusNotifier()
{
    // Without a bus connection nothing is watched and the host stays false.
    if (!m_bus.isConnected())
        return;
    const QString service = QLatin1String(kWatcherService);
    m_watcher =
        new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    // A new owner is asked asynchronously; when the name loses its owner there is no host, and no
    // question is needed.
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this,
            [this] { askWatcher(false); });
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { setStatusNotifierHost(false); });
    // Both signals lead to the same question, since only the property's current value matters;
    // they are connected by name, so watcherHostsChanged must stay a slot.
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        m_bus.connect(service, QLatin1String(kWatcherPath), QLatin1String(kWatcherInterface),
                      QLatin1String(signal), this, SLOT(watcherHostsChanged()));
    }
    // The first answer is waited for, so protocol() is right as soon as the constructor returns.
    askWatcher(true);
}

void DesktopTrayHosts::watcherHostsChanged()
{
    askWatcher(false);
}

void DesktopTrayHosts::askWatcher(bool wait)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QLatin1String(kWatcherService), QLatin1String(kWatcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QLatin1String(kWatcherInterface) << QStringLiteral("IsStatusNotifierHostRegistered");
    // A watcher is the panel's: one started for this question would have no host.
    get.setAutoStartService(false);
    // An error, a timeout or an empty reply all mean no host; the field is set directly, so no
    // changed() is emitted.
    if (wait) {
        const QDBusMessage reply = m_bus.call(get, QDBus::Block, kFirstAnswerMs);
        m_statusNotifierHost =
            reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
            reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
        return;
    }
    // Later questions do not block the event loop; the pending-call watcher is deleted once its
    // answer arrives.
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // A reply whose signature is not a variant also shows as an error, and counts as
                // no host.
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (reply.isError()) {
                    qCWarning(lcTray).noquote()
                        << "the StatusNotifier watcher did not answer:" << reply.error().name()
                        << reply.error().message();
                    setStatusNotifierHost(false);
                    return;
                }
                setStatusNotifierHost(reply.value().variant().toBool());
            });
}

void DesktopTrayHosts::setStatusNotifierHost(bool registered)
{
    // The protocol is saved before the change so that announce() can compare; the tray owner is
    // passed unchanged because only the host changes here.
    const Protocol before = protocol();
    m_statusNotifierHost = registered;
    announce(before, m_trayOwner);
}

void DesktopTrayHosts::watchXEmbed()
{
    // The offscreen platform answers for X11 too, without a connection.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // Either a missing interface or a missing connection returns with every XEmbed member left at
    // zero.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    auto* xcb = x11 ? x11->connection() : nullptr;
    if (!xcb)
        return;
    // A non-null m_xcb is what the destructor checks before removing the filter.
    m_xcb = xcb;
    m_trayAtom = internAtom(xcb, "_NET_SYSTEM_TRAY_S0");
    m_managerAtom = internAtom(xcb, "MANAGER");
    m_colorsAtom = internAtom(xcb, "_NET_SYSTEM_TRAY_COLORS");
    // The root window's structure events, MANAGER among them, are selected by
    // the xcb platform already.
    QCoreApplication::instance()->installNativeEventFilter(this);
    findXEmbedTray();
}

void DesktopTrayHosts::findXEmbedTray()
{
    auto* xcb = static_cast<xcb_connection_t*>(m_xcb);
    // Waits for the selection's owner; no reply, or no owner, gives 0, meaning no tray.
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(xcb, xcb_get_selection_owner(xcb, m_trayAtom), nullptr);
    m_trayOwner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    if (m_trayOwner) {
        // Its destruction is the tray's end; its properties hold its colours.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        // The mask is set on the owner's window for this client, so its destruction and property
        // changes reach nativeEventFilter.
        xcb_change_window_attributes(xcb, m_trayOwner, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(xcb);
    }
    // Colours are re-read on every look-up, so losing the tray also clears them.
    readTrayColors();
}

void DesktopTrayHosts::readTrayColors()
{
    // Cleared first, so that a missing, short or wrongly typed property leaves an invalid QColor.
    m_trayText = QColor();
    if (!m_trayOwner)
        return;
    auto* xcb = static_cast<xcb_connection_t*>(m_xcb);
    // Twelve cardinals: foreground, error, warning and success, each as 16-bit
    // red, green and blue.
    const auto cookie =
        xcb_get_property(xcb, 0, m_trayOwner, m_colorsAtom, XCB_ATOM_CARDINAL, 0, 12);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(xcb, cookie, nullptr);
    // Only the first three values, the foreground's red, green and blue, are used; each is cut to
    // 16 bits and the alpha is opaque, so 0xffff, 0, 0 gives opaque red.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 12) {
        const auto* rgb = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        m_trayText = QColor::fromRgba64(static_cast<quint16>(rgb[0]), static_cast<quint16>(rgb[1]),
                                        static_cast<quint16>(rgb[2]));
    }
    std::free(reply);
}

QColor DesktopTrayHosts::textColor() const
{
    return m_trayText;
}

bool DesktopTrayHosts::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // Every branch returns false, so Qt still handles each event it sees here.
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client, as MANAGER messages are; masking it lets
    // them match.
    const uint8_t type = event->response_type & 0x7f;
    const Protocol before = protocol();
    const std::uint32_t trayBefore = m_trayOwner;
    if (type == XCB_CLIENT_MESSAGE) {
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        // data32[1] carries the selection atom; MANAGER messages for other selections are ignored.
        if (client->type != m_managerAtom || client->data.data32[1] != m_trayAtom)
            return false;
        findXEmbedTray();
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (!m_trayOwner || property->window != m_trayOwner || property->atom != m_colorsAtom)
            return false;
        // A colour change is announced on its own, without the tray log line or the protocol
        // comparison.
        const QColor colorBefore = m_trayText;
        readTrayColors();
        if (m_trayText != colorBefore)
            emit changed();
        return false;
    } else if (type == XCB_DESTROY_NOTIFY) {
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        // Only the current owner's destruction matters; the new look-up then finds a successor or
        // no tray.
        if (!m_trayOwner || destroyed->window != m_trayOwner)
            return false;
        findXEmbedTray();
    } else {
        return false;
    }
    qCInfo(lcTray).noquote() << (m_trayOwner ? "an XEmbed tray appeared"
                                             : "the XEmbed tray went away");
    // Compares with the protocol and owner saved before the branches above.
    announce(before, trayBefore);
    return false;
}

std::unique_ptr<TrayHosts> createTrayHosts(QObject* parent)
{
    // Returns the freedesktop implementation on the session bus.
    return std::make_unique<DesktopTrayHosts>(parent);
}

} // namespace ventaro
