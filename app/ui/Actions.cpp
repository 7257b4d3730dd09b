// SPDX-License-Identifier: GPL-3.0-or-later
#include "Actions.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>

#include "AutomaticControl.h"
#include "WindowActions.h"

namespace ventaro {

Actions::Actions(const Commands& commands, const AutomaticControl& automatic,
                 QMainWindow* mainWindow, Deferred<QDialog> prefWindow, QObject* parent)
    : QObject(parent), m_commands(commands), m_automatic(automatic), m_mainWindow(mainWindow),
      m_prefWindow(std::move(prefWindow))
{
    // Show, Hide and window-state events of this window reach eventFilter, which recomputes the
    // commands.
    m_mainWindow->installEventFilter(this);
    // The preferences window may not exist yet, so its filter is installed once it is loaded.
    m_prefWindow.whenLoaded(this, [this](QDialog* prefs) { prefs->installEventFilter(this); });
    // A mode selection announces its display before it records the new mode:
    // look once it has finished.
    connect(&automatic, &AutomaticControl::displayChanged, this, &Actions::update,
            Qt::QueuedConnection);
    // Sets the starting states before any window event arrives.
    update();
}

bool Actions::allows(const QAction* command) const
{
    if (!command)
        return false;
    // Each mode command is enabled only when VALIDATE() reports the other mode, so the command for
    // the current mode is greyed out.
    if (command == m_commands.manual)
        return m_automatic.VALIDATE() == Mode::Automatic;
    if (command == m_commands.automatic)
        return m_automatic.VALIDATE() == Mode::Manual;
    if (command == m_commands.monitor)
        return !WindowActions::isOnScreen(m_mainWindow);
    // A preferences window that is not loaded counts as not shown, so its command stays enabled.
    if (command == m_commands.preferences)
        return !(m_prefWindow.isLoaded() && WindowActions::isOnScreen(m_prefWindow.get()));
    return true;
}

QAction* Actions::entry(QAction* command, const QString& title, QObject* parent) const
{
    auto* entry = new QAction(title, parent);
    // A null command gives an entry that is always disabled and triggers nothing.
    if (!command) {
        entry->setEnabled(false);
        return entry;
    }
    entry->setEnabled(command->isEnabled());
    // From now on the entry follows the command's enabled state, and triggering the entry triggers
    // the command.
    connect(command, &QAction::enabledChanged, entry, &QAction::setEnabled);
    connect(entry, &QAction::triggered, command, &QAction::trigger);
    return entry;
}

void Actions::update()
{
    for (QAction* command :
         {m_commands.manual, m_commands.automatic, m_commands.monitor, m_commands.preferences}) {
        if (command)
            command->setEnabled(allows(command));
    }
}

bool Actions::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange: // minimised or restored
        update();
        break;
    default:
        break;
    }
    // Events are only observed, never consumed, so the windows still handle them.
    return QObject::eventFilter(watched, event);
}

} // namespace ventaro
