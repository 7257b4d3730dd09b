// SPDX-License-Identifier: GPL-3.0-or-later
// One status item: an icon with a tool tip and the status menu, put into
// whatever tray the desktop has.
//
// The item lives while the user keeps it on; its place on screen follows the
// tray hosts. With a StatusNotifier host it is a StatusNotifierItem, with only
// an XEmbed tray a QSystemTrayIcon, and with no host nothing at all: Qt picks
// its own tray protocol once per process, when its first tray icon is made, so
// no QSystemTrayIcon is made before a host is there to say which.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include "TrayHosts.h"

class QSystemTrayIcon;

namespace ventaro {

class StatusNotifierItem;

class StatusItem : public QObject
{
    Q_OBJECT

public:
    // `id` names the item for the desktop from session to session; `title`
    // says what it shows, for the panels that let the user hide items one by
    // one and list them by title. A click on the item opens `menu`.
    StatusItem(const QString& id, const QString& title, QMenu* menu, QObject* parent = nullptr);
    ~StatusItem() override;

    QString id() const { return m_id; }
    QString title() const { return m_title; }
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon& icon);
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString& toolTip);
    QMenu* contextMenu() const { return m_menu; }
    // True while the item is up; it is seen whenever a tray host is there.
    bool isVisible() const { return true; }

    // Moves the item to a tray of `protocol` (out of every tray with None).
    void showIn(TrayHosts::Protocol protocol);
    TrayHosts::Protocol shownIn() const { return m_shownIn; }
    // Docks the item in the XEmbed tray afresh (it shows there already).
    void dockAgain();
    StatusNotifierItem* statusNotifierItem() const { return m_statusNotifier; }
    QSystemTrayIcon* xembedItem() const { return m_xembed; }

signals:
    // A click asked for the menu at `position` (screen coordinates).
    void menuRequested(const QPoint& position);

private:
    void showInXEmbedTray();
    void leaveTray();

    QString m_id;
    QString m_title;
    QPointer<QMenu> m_menu;
    QIcon m_icon;
    QString m_toolTip;
    TrayHosts::Protocol m_shownIn = TrayHosts::Protocol::None;
    StatusNotifierItem* m_statusNotifier = nullptr;
    QSystemTrayIcon* m_xembed = nullptr;
};

} // namespace ventaro
