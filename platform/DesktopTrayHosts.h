// SPDX-License-Identifier: GPL-3.0-or-later
// TrayHosts on a freedesktop desktop.
//
// - StatusNotifier: the name org.kde.StatusNotifierWatcher is watched on the
//   session bus; while it has an owner, its IsStatusNotifierHostRegistered
//   property (asked once when the name appears, then again on each
//   StatusNotifierHostRegistered or ...Unregistered signal) says whether a
//   panel shows the items.
// - XEmbed (xcb platform only): the owner of _NET_SYSTEM_TRAY_S0. A new tray
//   announces itself with a MANAGER client message on the root window; the
//   owner's window is watched for its destruction, and for its
//   _NET_SYSTEM_TRAY_COLORS, the panel's colours where the tray publishes them.
// The first answer is asked synchronously at construction, so that a caller
// knows at once whether there is a tray; later changes arrive as signals.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>

#include <cstdint>

#include "TrayHosts.h"

class QDBusServiceWatcher;

namespace ventaro {

class DesktopTrayHosts : public TrayHosts, private QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    static constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";
    static constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
    static constexpr char kWatcherInterface[] = "org.kde.StatusNotifierWatcher";

    explicit DesktopTrayHosts(QObject* parent = nullptr);
    // Watches `bus` instead of the session bus (tests).
    explicit DesktopTrayHosts(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DesktopTrayHosts() override;

    Protocol protocol() const override;
    QColor textColor() const override;

private slots:
    // The watcher's hosts changed.
    void watcherHostsChanged();

private:
    void watchStatusNotifier();
    void askWatcher(bool wait);
    void setStatusNotifierHost(bool registered);
    void watchXEmbed();
    void findXEmbedTray();
    void readTrayColors();
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void announce(Protocol before, std::uint32_t trayBefore);

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_statusNotifierHost = false;

    // XEmbed; all zero off X11.
    void* m_xcb = nullptr;
    std::uint32_t m_trayAtom = 0;
    std::uint32_t m_managerAtom = 0;
    std::uint32_t m_trayOwner = 0;
    std::uint32_t m_colorsAtom = 0;
    QColor m_trayText;
};

} // namespace ventaro
