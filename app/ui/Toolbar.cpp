// SPDX-License-Identifier: GPL-3.0-or-later
#include "Toolbar.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QToolBar>
#include <QWidgetAction>

#include "Actions.h"
#include "Bundle.h"
#include "PolishedWindow.h"

namespace ventaro {

// The one identifier that insert builds itself: it never reaches itemForItemIdentifier, which
// returns nullptr for it, and becomes a blank widget with an expanding size policy.
const QString Toolbar::kFlexibleSpace = QStringLiteral("FlexibleSpace");

namespace {

const QString kManual = QStringLiteral("Toolbar Manual");
const QString kAutomatic = QStringLiteral("Toolbar Automatic");
const QString kMonitor = QStringLiteral("Monitor");
const QString kPreferences = QStringLiteral("Preferences");

} // namespace

// The items are created in the order of toolbarDefaultItemIdentifiers, so the flexible space,
// fourth of five, takes the leftover width and leaves the preferences button at the far end.
Toolbar::Toolbar(QMainWindow* window, QWidget* statusBarView, const Bundle& bundle,
                 const Actions& actions, std::function<void()> openPreferences, QObject* parent)
    : QObject(parent), m_toolbar(new QToolBar(QStringLiteral("Beta Toolbar"), window)),
      m_statusBarView(statusBarView), m_bundle(bundle), m_actions(actions),
      m_openPreferences(std::move(openPreferences))
{
    m_toolbar->setObjectName(QStringLiteral("Beta Toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    // Not offered in the window's context menu either: the toolbar stays.
    m_toolbar->toggleViewAction()->setVisible(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const QString& identifier : toolbarDefaultItemIdentifiers())
        insert(identifier);
    // A PolishedWindow places the toolbar itself; any other main window gets it in its top area.
    if (auto* polished = qobject_cast<PolishedWindow*>(window))
        polished->setToolbar(m_toolbar);
    else
        window->addToolBar(Qt::TopToolBarArea, m_toolbar);
}

QStringList Toolbar::toolbarDefaultItemIdentifiers()
{
    // Separator, Space and CustomizeToolbar appear only in the allowed list; itemForItemIdentifier
    // returns nullptr for them, so insert would add nothing for them.
    return {kManual, kAutomatic, kMonitor, kFlexibleSpace, kPreferences};
}

QStringList Toolbar::toolbarAllowedItemIdentifiers()
{
    return {kManual,        kAutomatic,
            kPreferences,   QStringLiteral("Separator"),
            kMonitor,       QStringLiteral("Space"),
            kFlexibleSpace, QStringLiteral("CustomizeToolbar")};
}

// Manual and Automatic return the shared menu commands, so each call returns the same action.
// Preferences and Monitor build a new action owned by the toolbar on each call.
QAction* Toolbar::itemForItemIdentifier(const QString& identifier)
{
    QAction* item = nullptr;
    if (identifier == kManual) {
        item = commandItem(m_actions.manual(), tr("Swith to manual mode"),
                           QStringLiteral("manualM.png"));
    } else if (identifier == kAutomatic) {
        item = commandItem(m_actions.automatic(), tr("Swith to automatic mode"),
                           QStringLiteral("automaticA.png"));
    } else if (identifier == kPreferences) {
        item = imageItem(identifier, tr("Preferences"), tr("Open Preferences Panel"),
                         QStringLiteral("pref.png"));
        // `this` is the connection's context, so the connection ends when this Toolbar is
        // destroyed.
        connect(item, &QAction::triggered, this, [this] { m_openPreferences(); });
    } else if (identifier == kMonitor) {
        auto* monitor = new QWidgetAction(m_toolbar);
        monitor->setObjectName(identifier);
        monitor->setText(tr("Monitor"));
        monitor->setToolTip(tr("Show the Fans Speed"));
        // The toolbar shows the view and not the action, so the view carries the tooltip too.
        m_statusBarView->setToolTip(monitor->toolTip());
        // Fixed at the size hint it has now, so the toolbar neither stretches nor squeezes it.
        m_statusBarView->setFixedSize(m_statusBarView->sizeHint());
        // The widget action takes ownership of the view.
        monitor->setDefaultWidget(m_statusBarView);
        item = monitor;
    }
    return item;
}

QAction* Toolbar::imageItem(const QString& identifier, const QString& label, const QString& toolTip,
                            const QString& image)
{
    auto* item = new QAction(m_bundle.imageNamed(image), label, m_toolbar);
    item->setObjectName(identifier);
    item->setToolTip(toolTip);
    return item;
}

// The menu bar's command, drawn in the toolbar as an image: its text
// without the mnemonic is the toolbar's label ("&Manual": "Manual"). The
// image stays out of the menus, which show none.
QAction* Toolbar::commandItem(QAction* command, const QString& toolTip, const QString& image)
{
    // A null command gives nullptr, so insert neither adds nor records anything for that
    // identifier.
    if (!command)
        return nullptr;
    command->setIcon(m_bundle.imageNamed(image));
    command->setIconVisibleInMenu(false);
    command->setToolTip(toolTip);
    return command;
}

void Toolbar::insert(const QString& identifier)
{
    QAction* item = nullptr;
    if (identifier == kFlexibleSpace) {
        auto* space = new QWidget(m_toolbar);
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // addWidget returns the action that stands for the widget; recording it lets
        // item(kFlexibleSpace) find the space.
        item = m_toolbar->addWidget(space);
        item->setObjectName(kFlexibleSpace);
    } else if ((item = itemForItemIdentifier(identifier))) {
        m_toolbar->addAction(item);
    }
    // Only items that were added are recorded. If an identifier is inserted twice, both pairs are
    // kept, and item() finds the first.
    if (item)
        m_items.emplace_back(identifier, item);
}

QAction* Toolbar::item(const QString& identifier) const
{
    // A linear search in insertion order: the first matching pair wins.
    for (const auto& [id, item] : m_items) {
        if (id == identifier)
            return item;
    }
    return nullptr;
}

QString Toolbar::identifierOf(const QAction* item) const
{
    for (const auto& [id, held] : m_items) {
        if (held == item)
            return id;
    }
    // An empty string for nullptr or for any action this toolbar did not insert.
    return {};
}

} // namespace ventaro
