// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusItem.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "StatusNotifierItem.h"

namespace ventaro {

// No tray object is made here. Nothing shows until showIn() names a protocol.
StatusItem::StatusItem(const QString& id, const QString& title, QMenu* menu, QObject* parent)
    : QObject(parent), m_id(id), m_title(title), m_menu(menu)
{}

StatusItem::~StatusItem()
{
    // Any tray object is deleted here, so the item leaves the tray with its owner.
    leaveTray();
}

void StatusItem::setIcon(const QIcon& icon)
{
    // The icon is kept so that a tray object made later by showIn() or dockAgain() starts with it.
    m_icon = icon;
    if (m_statusNotifier)
        m_statusNotifier->setIcon(icon);
    if (m_xembed)
        m_xembed->setIcon(icon);
}

void StatusItem::setToolTip(const QString& toolTip)
{
    m_toolTip = toolTip;
    if (m_statusNotifier)
        m_statusNotifier->setToolTip(toolTip);
    if (m_xembed)
        m_xembed->setToolTip(toolTip);
}

void StatusItem::showIn(TrayHosts::Protocol protocol)
{
    // Asking again for the current protocol does nothing, so repeated host signals do not remake
    // the item.
    if (protocol == m_shownIn)
        return;
    // The old tray object goes first, so at most one of the two exists at a time.
    leaveTray();
    m_shownIn = protocol;
    switch (protocol) {
    case TrayHosts::Protocol::StatusNotifier:
        m_statusNotifier = new StatusNotifierItem(m_id, m_title, m_menu, this);
        m_statusNotifier->setIcon(m_icon);
        m_statusNotifier->setToolTip(m_toolTip);
        connect(m_statusNotifier, &StatusNotifierItem::activated, this,
                [this](const QPoint& position) {
                    // A host that sends a null position gets the menu at the mouse pointer
                    // instead.
                    emit menuRequested(position.isNull() ? QCursor::pos() : position);
                });
        break;
    case TrayHosts::Protocol::XEmbed:
        showInXEmbedTray();
        break;
    case TrayHosts::Protocol::None:
        break;
    }
}

void StatusItem::showInXEmbedTray()
{
    // Qt's XEmbed window: the tray lists it by its window title, which is the
    // application's name unless it is given one.
    const QWidgetList before = QApplication::topLevelWidgets();
    // The list of top-level windows is taken before the icon is made. The loop below then finds
    // the window Qt made for it.
    m_xembed = new QSystemTrayIcon(m_icon, this);
    m_xembed->setToolTip(m_toolTip);
    m_xembed->setContextMenu(m_menu);
    connect(m_xembed, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a plain click (Trigger) asks for the menu here. The context click is served
                // by setContextMenu.
                if (reason == QSystemTrayIcon::Trigger)
                    emit menuRequested(QCursor::pos());
            });
    m_xembed->show();
    // A window that is new since the snapshot and carries Qt's tray object name is this icon's,
    // and it takes the item's title.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!before.contains(window) && window->objectName() == QLatin1String("QSystemTrayIconSys"))
            window->setWindowTitle(m_title);
    }
}

void StatusItem::dockAgain()
{
    if (!m_xembed)
        return;
    // The icon is made anew rather than shown again, so that Qt makes a new window and
    // showInXEmbedTray can title it.
    delete m_xembed;
    m_xembed = nullptr;
    showInXEmbedTray();
}

void StatusItem::leaveTray()
{
    delete m_statusNotifier;
    m_statusNotifier = nullptr;
    delete m_xembed;
    m_xembed = nullptr;
    // After leaving the tray the item shows in no protocol, which lets a later showIn() with any
    // other protocol proceed.
    m_shownIn = TrayHosts::Protocol::None;
}

} // namespace ventaro
