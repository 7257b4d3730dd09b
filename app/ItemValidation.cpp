/*
 * Decides whether each toolbar and menu item is enabled. Toolbar items are judged by their object
 * name, and menu items by the operation stored on them through setAction(). The rules are applied
 * again in several cases: when a watched menu is about to show, after each displayChanged signal
 * through a queued connection, and from the event filter on the main and preferences windows.
 * Toolbar items and menus are held as QPointers, so items that have been deleted are simply
 * skipped.
 */
#include "ItemValidation.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>

#include "AutomaticControl.h"
#include "Outlets.h"
#include "WindowActions.h"

namespace ventaro {

namespace {

constexpr char kActionProperty[] = "action";

} // namespace

void ItemValidation::setAction(QAction* item, const char* operation)
{
    if (item)
        item->setProperty(kActionProperty, QByteArray(operation));
}

ItemValidation::ItemValidation(const Outlets& outlets, const AutomaticControl& automatic,
                               QObject* parent)
    : QObject(parent), m_outlets(outlets), m_automatic(automatic)
{
    m_outlets.mainwindow->installEventFilter(this);
    // The preferences dialog may not exist yet, so the filter is installed through the callback
    // that whenLoaded runs with the dialog.
    m_outlets.prefwindow.whenLoaded(this,
                                    [this](QDialog* prefs) { prefs->installEventFilter(this); });
    // A mode selection announces its display before it records the new mode:
    // check once it has finished.
    connect(&automatic, &AutomaticControl::displayChanged, this, &ItemValidation::revalidate,
            Qt::QueuedConnection);
}

bool ItemValidation::validateToolbarItem(const QAction* item) const
{
    const QString identifier = item->objectName();
    if (identifier == QLatin1String("Toolbar Manual"))
        return m_automatic.VALIDATE() == Mode::Automatic;
    if (identifier == QLatin1String("Toolbar Automatic"))
        return m_automatic.VALIDATE() == Mode::Manual;
    return true;
}

bool ItemValidation::validateMenuItem(const QAction* item) const
{
    const QByteArray action = item->property(kActionProperty).toByteArray();
    if (action == "selectManual")
        return m_automatic.VALIDATE() == Mode::Automatic;
    if (action == "selectAuto")
        return m_automatic.VALIDATE() == Mode::Manual;
    // A minimised window is brought back by the same item that opens it.
    if (action == "openMonitor")
        return !WindowActions::isOnScreen(m_outlets.mainwindow);
    if (action == "openPrefWindow")
        return !(m_outlets.prefwindow.isLoaded() &&
                 WindowActions::isOnScreen(m_outlets.prefwindow.get()));
    return true;
}

void ItemValidation::addToolbarItem(QAction* item)
{
    m_toolbarItems << item;
    item->setEnabled(validateToolbarItem(item));
}

void ItemValidation::watch(QMenu* menu)
{
    m_menus << menu;
    // Menu items are checked as the menu opens, and also once at once, so their state is right
    // even before the first opening.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
    validateMenu(menu);
}

void ItemValidation::validateMenu(QMenu* menu) const
{
    // Items without a rule (titles, the status lines) keep their state.
    for (QAction* item : menu->actions()) {
        // Only items given an operation through setAction() carry the property; the null check
        // leaves all the others alone.
        if (!item->property(kActionProperty).isNull())
            item->setEnabled(validateMenuItem(item));
    }
}

void ItemValidation::revalidate()
{
    // Deleted items leave null QPointers in the list. They are skipped here and the list is never
    // pruned.
    for (QAction* item : std::as_const(m_toolbarItems)) {
        if (item)
            item->setEnabled(validateToolbarItem(item));
    }
    for (QMenu* menu : std::as_const(m_menus)) {
        if (menu)
            validateMenu(menu);
    }
}

bool ItemValidation::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange: // minimised or restored
        revalidate();
        break;
    default:
        break;
    }
    // The event is always passed on to the base class, so the windows still receive their show,
    // hide and state events.
    return QObject::eventFilter(watched, event);
}

} // namespace ventaro
