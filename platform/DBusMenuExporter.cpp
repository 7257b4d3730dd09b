// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMenuExporter.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QDBusAbstractAdaptor>
#include <QDBusMetaType>
#include <QMenu>
#include <QTimer>

namespace ventaro {

namespace {

// Qt's mnemonic marker is '&', the protocol's '_'.
QString label(const QString& text)
{
    QString result;
    result.reserve(text.size());
    // Underscores are doubled so that the host shows them literally, "&&" becomes a literal '&',
    // and a single '&' (even a trailing one) becomes the '_' marker. For example, "Fan_1 && &Sync"
    // gives "Fan__1 & _Sync".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('_')) {
            result += QLatin1String("__");
        } else if (c == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
                result += text.at(++i);
            else
                result += QLatin1Char('_');
        } else {
            result += c;
        }
    }
    return result;
}

void registerTypes()
{
    // The static initializer registers the types once per process, however many exporters are
    // built, before any adaptor marshals layouts, items or events.
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusMenuLayout>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<QList<DBusMenuItem>>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<QList<DBusMenuEvent>>();
        qDBusRegisterMetaType<QList<int>>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// The D-Bus face of the exporter.
class DBusMenuAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    // The adaptor is parented to the exporter, so it lives as long as the exporter and is exported
    // with it; every call is forwarded to the exporter.
    explicit DBusMenuAdaptor(DBusMenuExporter* exporter)
        : QDBusAbstractAdaptor(exporter), m_exporter(exporter)
    {
        // Relaying the exporter's signal makes it a D-Bus signal on this interface.
        connect(exporter, &DBusMenuExporter::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
    }

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    // The property-name filter is ignored, so full property maps are always sent. The returned
    // revision lets a host match the layout against later LayoutUpdated signals.
    uint GetLayout(int parentId, int recursionDepth, const QStringList&,
                   ventaro::DBusMenuLayout& layout)
    {
        layout = m_exporter->layout(parentId, recursionDepth);
        return m_exporter->revision();
    }

    // An unknown id yields an empty property map, not an error.
    QList<ventaro::DBusMenuItem> GetGroupProperties(const QList<int>& ids, const QStringList&)
    {
        QList<DBusMenuItem> items;
        for (const int id : ids)
            items.append({id, m_exporter->properties(id)});
        return items;
    }

    QDBusVariant GetProperty(int id, const QString& name)
    {
        return QDBusVariant(m_exporter->properties(id).value(name));
    }

    void Event(int id, const QString& eventId, const QDBusVariant&, uint)
    {
        m_exporter->event(id, eventId);
    }

    // Returns the ids whose event failed, which are ids other than 0 that name no known action.
    QList<int> EventGroup(const QList<ventaro::DBusMenuEvent>& events)
    {
        QList<int> errors;
        for (const DBusMenuEvent& e : events) {
            if (!m_exporter->event(e.id, e.eventId))
                errors.append(e.id);
        }
        return errors;
    }

    bool AboutToShow(int id) { return m_exporter->aboutToShow(id); }

    // idErrors always comes back empty; an id without a menu is simply left out of the updates.
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
    {
        QList<int> updates;
        idErrors.clear();
        for (const int id : ids) {
            if (m_exporter->aboutToShow(id))
                updates.append(id);
        }
        return updates;
    }

signals:
    // Every change is sent as a new layout: the menu changes seldom, and a
    // host asks for the layout again anyway.
    void LayoutUpdated(uint revision, int parent);

private:
    DBusMenuExporter* m_exporter;
};

// Types are registered before the adaptor is created, and the root menu is followed so that its
// action changes schedule layout updates.
DBusMenuExporter::DBusMenuExporter(QMenu* menu, QObject* parent) : QObject(parent), m_menu(menu)
{
    registerTypes();
    new DBusMenuAdaptor(this);
    follow(menu);
}

DBusMenuExporter::~DBusMenuExporter()
{
    // The QPointer skips followed menus that were already destroyed.
    for (const QPointer<QMenu>& menu : std::as_const(m_followed)) {
        if (menu)
            menu->removeEventFilter(this);
    }
}

// Submenus are followed when layout() first walks into them; following a menu twice is refused.
void DBusMenuExporter::follow(QMenu* menu)
{
    if (!menu || m_followed.contains(menu))
        return;
    m_followed.append(menu);
    menu->installEventFilter(this);
}

int DBusMenuExporter::idOf(QAction* action)
{
    auto found = m_ids.constFind(action);
    // A stored id is reused only while m_actions still maps it back to this same action; otherwise
    // a fresh id is issued and both maps are updated, so ids are never handed out twice.
    if (found != m_ids.constEnd() && m_actions.value(*found) == action)
        return *found;
    const int id = m_nextId++;
    m_ids.insert(action, id);
    m_actions.insert(id, action);
    return id;
}

QMenu* DBusMenuExporter::menuOf(int id) const
{
    // Id 0 is the root menu; other ids resolve to their action's submenu, or nullptr for plain
    // actions and unknown ids.
    if (id == 0)
        return m_menu;
    const QAction* action = m_actions.value(id);
    return action ? action->menu() : nullptr;
}

QVariantMap DBusMenuExporter::properties(int id)
{
    QVariantMap map;
    if (id == 0) {
        map.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        return map;
    }
    QAction* action = m_actions.value(id);
    if (!action)
        return map;
    // A separator gets a type instead of a label; enabled and visible are sent for every action.
    if (action->isSeparator()) {
        map.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        map.insert(QStringLiteral("label"), label(action->text()));
    }
    map.insert(QStringLiteral("enabled"), action->isEnabled());
    map.insert(QStringLiteral("visible"), action->isVisible());
    if (action->isCheckable()) {
        // A checkable action in an exclusive group shows as a radio item and any other as a
        // checkmark; its state is sent as 1 or 0.
        map.insert(QStringLiteral("toggle-type"),
                   action->actionGroup() && action->actionGroup()->isExclusive()
                       ? QStringLiteral("radio")
                       : QStringLiteral("checkmark"));
        map.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
    }
    if (action->menu())
        map.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    return map;
}

DBusMenuLayout DBusMenuExporter::layout(int parentId, int depth)
{
    // depth counts levels below parentId: 0 returns the node alone and a negative depth is
    // unlimited. For example, depth 1 from the root lists the root's actions with their properties
    // but no grandchildren.
    DBusMenuLayout node{parentId, properties(parentId), {}};
    QMenu* menu = menuOf(parentId);
    if (!menu || depth == 0)
        return node;
    // Following the menu here makes later changes in a submenu a host has seen produce
    // LayoutUpdated.
    follow(menu);
    for (QAction* action : menu->actions())
        node.children.append(layout(idOf(action), depth < 0 ? -1 : depth - 1));
    return node;
}

bool DBusMenuExporter::event(int id, const QString& eventId)
{
    QPointer<QAction> action = m_actions.value(id);
    // Returns false only for an unknown non-root id; event ids it does not handle still return
    // true.
    if (id != 0 && !action)
        return false;
    if (eventId == QLatin1String("clicked") && action && !action->menu()) {
        // Not inside the D-Bus call: the action may open a window or a dialog.
        QTimer::singleShot(0, this, [action] {
            if (action && action->isEnabled())
                action->trigger();
        });
    } else if (eventId == QLatin1String("opened")) {
        aboutToShow(id);
    }
    return true;
}

bool DBusMenuExporter::aboutToShow(int id)
{
    QMenu* menu = menuOf(id);
    if (!menu)
        return false;
    // Adding the pending flag counts an update scheduled during the emit, not only one already
    // sent. For example, revision 4 with nothing pending gives before = 4; a handler that adds an
    // action sets the flag, so after = 5 and the result is true.
    const uint before = m_revision + (m_updatePending ? 1 : 0);
    // Emitting aboutToShow lets its handlers fill or change the menu just before the host shows
    // it.
    emit menu->aboutToShow();
    const uint after = m_revision + (m_updatePending ? 1 : 0);
    return after != before;
}

bool DBusMenuExporter::eventFilter(QObject* watched, QEvent* event)
{
    // Any action added, removed or changed in a followed menu schedules an update; the event is
    // still passed on, never filtered out.
    switch (event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
    case QEvent::ActionChanged:
        changed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void DBusMenuExporter::changed()
{
    // A burst of changes becomes one queued LayoutUpdated, because the flag stays set until the
    // queued call runs.
    if (m_updatePending)
        return;
    m_updatePending = true;
    QMetaObject::invokeMethod(this, &DBusMenuExporter::sendLayoutUpdated, Qt::QueuedConnection);
}

void DBusMenuExporter::sendLayoutUpdated()
{
    // The flag is cleared first, so changes made by slots of layoutUpdated can schedule another
    // update; parent 0 means the whole menu.
    m_updatePending = false;
    ++m_revision;
    emit layoutUpdated(m_revision, 0);
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout)
{
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // Each child is wrapped in a QDBusVariant and nested recursively in the same id, properties,
    // children structure.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayout& child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout)
{
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    argument.beginArray();
    layout.children.clear();
    // Reads the children back the same way, unwrapping each variant into a layout recursively.
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        layout.children.append(qdbus_cast<DBusMenuLayout>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event)
{
    argument.beginStructure();
    // The field order (id, event id, data, timestamp) must match the reader below.
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

} // namespace ventaro

#include "DBusMenuExporter.moc"
