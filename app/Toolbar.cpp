/*
 * Builds the main window's toolbar from a list of identifier strings. The constructor fixes the
 * bar in place and icon-only, then turns each default identifier into an item through insert(),
 * which makes the flexible space itself and asks itemForItemIdentifier() for every other
 * identifier. Every resulting action is then handed to the validation object, and the bar is
 * installed through PolishedWindow when the window is one, otherwise in the window's top area.
 */
#include "Toolbar.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QToolBar>
#include <QWidgetAction>

#include "Bundle.h"
#include "ItemValidation.h"
#include "PolishedWindow.h"
#include "Ventaro.h"

namespace ventaro {

const QString Toolbar::kFlexibleSpace = QStringLiteral("FlexibleSpace");

namespace {

const QString kManual = QStringLiteral("Toolbar Manual");
const QString kAutomatic = QStringLiteral("Toolbar Automatic");
const QString kMonitor = QStringLiteral("Monitor");
const QString kPreferences = QStringLiteral("Preferences");

} // namespace

Toolbar::Toolbar(QMainWindow* window, QWidget* statusBarView, const Bundle& bundle,
                 Ventaro& controller, ItemValidation& validation, QObject* parent)
    : QObject(parent), m_toolbar(new QToolBar(QStringLiteral("Beta Toolbar"), window)),
      m_statusBarView(statusBarView), m_bundle(bundle), m_controller(controller)
{
    m_toolbar->setObjectName(QStringLiteral("Beta Toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    // Not offered in the window's context menu either: the toolbar stays.
    m_toolbar->toggleViewAction()->setVisible(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The default order is Manual, Automatic, Monitor, flexible space, Preferences, so the
    // expanding space pushes Preferences to the right end of the bar.
    for (const QString& identifier : toolbarDefaultItemIdentifiers())
        insert(identifier);
    // This runs after all insertions, so every action is registered, including the one QToolBar
    // made to hold the flexible space's widget.
    for (QAction* item : m_toolbar->actions())
        validation.addToolbarItem(item);
    if (auto* polished = qobject_cast<PolishedWindow*>(window))
        polished->setToolbar(m_toolbar);
    else
        window->addToolBar(Qt::TopToolBarArea, m_toolbar);
}

QStringList Toolbar::toolbarDefaultItemIdentifiers()
{
    return {kManual, kAutomatic, kMonitor, kFlexibleSpace, kPreferences};
}

QStringList Toolbar::toolbarAllowedItemIdentifiers()
{
    // Separator, Space and CustomizeToolbar are allowed here, but itemForItemIdentifier() builds
    // nothing for them, so insert() would drop them.
    return {kManual,        kAutomatic,
            kPreferences,   QStringLiteral("Separator"),
            kMonitor,       QStringLiteral("Space"),
            kFlexibleSpace, QStringLiteral("CustomizeToolbar")};
}

QAction* Toolbar::itemForItemIdentifier(const QString& identifier)
{
    QAction* item = nullptr;
    if (identifier == kManual) {
        item = imageItem(identifier, tr("Manual"), tr("Swith to manual mode"),
                         QStringLiteral("manualM.png"));
        connect(item, &QAction::triggered, &m_controller, &Ventaro::selectManual);
    } else if (identifier == kAutomatic) {
        item = imageItem(identifier, tr("Automatic"), tr("Swith to automatic mode"),
                         QStringLiteral("automaticA.png"));
        connect(item, &QAction::triggered, &m_controller, &Ventaro::selectAuto);
    } else if (identifier == kPreferences) {
        item = imageItem(identifier, tr("Preferences"), tr("Open Preferences Panel"),
                         QStringLiteral("pref.png"));
        connect(item, &QAction::triggered, &m_controller, &Ventaro::openPrefWindow);
    } else if (identifier == kMonitor) {
        auto* monitor = new QWidgetAction(m_toolbar);
        monitor->setObjectName(identifier);
        monitor->setText(tr("Monitor"));
        monitor->setToolTip(tr("Show the Fans Speed"));
        // The view takes the action's tool tip, and its size is fixed at the hint it has now, so
        // later changes to its content do not resize it in the bar.
        m_statusBarView->setToolTip(monitor->toolTip());
        m_statusBarView->setFixedSize(m_statusBarView->sizeHint());
        // QWidgetAction takes ownership of its default widget, so the status bar view now belongs
        // to this action.
        monitor->setDefaultWidget(m_statusBarView);
        item = monitor;
    }
    return item;
}

QAction* Toolbar::imageItem(const QString& identifier, const QString& label, const QString& toolTip,
                            const QString& image)
{
    // Parented to the toolbar, so the action is deleted with it.
    auto* item = new QAction(m_bundle.imageNamed(image), label, m_toolbar);
    item->setObjectName(identifier);
    item->setToolTip(toolTip);
    return item;
}

void Toolbar::insert(const QString& identifier)
{
    if (identifier == kFlexibleSpace) {
        auto* space = new QWidget(m_toolbar);
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // addWidget() returns the action that holds the widget; it gets the identifier as its
        // object name, like every other item.
        m_toolbar->addWidget(space)->setObjectName(kFlexibleSpace);
        return;
    }
    // Identifiers for which no item is built return nullptr and are skipped without a trace.
    if (QAction* item = itemForItemIdentifier(identifier))
        m_toolbar->addAction(item);
}

} // namespace ventaro
