// SPDX-License-Identifier: GPL-3.0-or-later
// One status item as a StatusNotifierItem on the session bus.
//
// Each item has a bus connection and a name of its own
// (org.kde.StatusNotifierItem-PID-N), its object at /StatusNotifierItem and its
// menu at /MenuBar, and registers with the watcher when made. The host lists
// the item by its id and title, so that a user can tell the items apart and
// hide one of them; it draws the menu itself, on any click (the item is a
// menu). A host that draws no menus asks for it with ContextMenu or Activate:
// activated() then says where.
//
// The icon is offered at the sizes panels use; the images are made when a
// host asks for them, and made again only after the icon changed.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPoint>
#include <QString>

#include <array>

class QMenu;

namespace ventaro {

class DBusMenuExporter;

// (iiay): ARGB32, network byte order.
struct StatusNotifierImage
{
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using StatusNotifierImages = QList<StatusNotifierImage>;

// (sa(iiay)ss)
struct StatusNotifierToolTip
{
    QString iconName;
    StatusNotifierImages images;
    QString title;
    QString description;
};

class StatusNotifierItem : public QObject
{
    Q_OBJECT

public:
    static constexpr char kInterface[] = "org.kde.StatusNotifierItem";
    static constexpr char kPath[] = "/StatusNotifierItem";
    static constexpr char kMenuPath[] = "/MenuBar";
    // Device pixels; 16 to 24 for the panels at 1x, the larger for 2x.
    static constexpr std::array<int, 6> kImageSides = {16, 22, 24, 32, 44, 48};

    // `id` stays the same from session to session; `title` says what the item
    // shows. Registers with the watcher on the session bus.
    StatusNotifierItem(const QString& id, const QString& title, QMenu* menu,
                       QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    QString service() const { return m_service; }
    QString id() const { return m_id; }
    QString title() const { return m_title; }
    void setIcon(const QIcon& icon);
    StatusNotifierImages images();
    void setToolTip(const QString& toolTip);
    StatusNotifierToolTip toolTip() const;
    DBusMenuExporter* menu() const { return m_menu; }

signals:
    // The host asked for the menu at `position` (screen coordinates; null when
    // it did not say).
    void activated(const QPoint& position);
    void newIcon();
    void newToolTip();

private:
    void registerWithWatcher();

    QString m_id;
    QString m_title;
    QString m_service;
    QDBusConnection m_bus;
    DBusMenuExporter* m_menu;
    QIcon m_icon;
    StatusNotifierImages m_images;
    bool m_imagesMade = false;
    QString m_toolTip;
};

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierImage& image);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierImage& image);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip);

} // namespace ventaro

Q_DECLARE_METATYPE(ventaro::StatusNotifierImage)
Q_DECLARE_METATYPE(ventaro::StatusNotifierToolTip)
