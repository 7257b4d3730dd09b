// SPDX-License-Identifier: GPL-3.0-or-later
// A QMenu on the session bus as com.canonical.dbusmenu, for a StatusNotifier
// host to draw with its own menus.
//
// Entries get ids as they are first exported (the menu itself is 0). The
// exporter follows the menu and its submenus through the events they receive
// when entries are added, removed or changed, and tells the host with one
// LayoutUpdated per turn of the event loop; the host asks for the layout
// again. Nothing is sent while nothing changes. A click the host reports
// triggers the entry after the D-Bus call has returned; a menu the host opens
// emits its aboutToShow() first, so that its entries are enabled as in a menu
// Qt draws.
#pragma once

#include <QDBusArgument>
#include <QDBusVariant>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

class QAction;

namespace ventaro {

// One entry and its entries: (ia{sv}av).
struct DBusMenuLayout
{
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayout> children;
};

// (ia{sv})
struct DBusMenuItem
{
    int id = 0;
    QVariantMap properties;
};

// (isvu)
struct DBusMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

class DBusMenuExporter : public QObject
{
    Q_OBJECT

public:
    static constexpr char kInterface[] = "com.canonical.dbusmenu";

    DBusMenuExporter(QMenu* menu, QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    uint revision() const { return m_revision; }
    // The entry `parentId` and its entries `depth` levels down (-1: all).
    DBusMenuLayout layout(int parentId, int depth);
    QVariantMap properties(int id);
    // A host's event on an entry: "clicked", "opened" and "closed" are known.
    // False for an id that is not (or no longer) in the menu.
    bool event(int id, const QString& eventId);
    // A host is about to show the entry's submenu; true when its layout changed
    // in doing so.
    bool aboutToShow(int id);

signals:
    void layoutUpdated(uint revision, int parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int idOf(QAction* action);
    QMenu* menuOf(int id) const;
    void follow(QMenu* menu);
    void changed();
    void sendLayoutUpdated();

    QPointer<QMenu> m_menu;
    QHash<QAction*, int> m_ids;
    QHash<int, QPointer<QAction>> m_actions;
    QList<QPointer<QMenu>> m_followed;
    int m_nextId = 1;
    uint m_revision = 1;
    bool m_updatePending = false;
};

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

} // namespace ventaro

Q_DECLARE_METATYPE(ventaro::DBusMenuLayout)
Q_DECLARE_METATYPE(ventaro::DBusMenuItem)
Q_DECLARE_METATYPE(ventaro::DBusMenuEvent)
