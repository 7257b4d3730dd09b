// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowActions.h"

#include <QApplication>

#include <QDialog>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace ventaro {

namespace {

void bringToFront(QWidget* window)
{
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

WindowActions::WindowActions(Widgets widgets) : m_widgets(std::move(widgets)) {}

void WindowActions::openMonitor()
{
    bringToFront(m_widgets.mainWindow);
}

void WindowActions::openAbout()
{
    bringToFront(m_widgets.about);
}

void WindowActions::openPrefWindow()
{
    bringToFront(m_widgets.preferences);
}

void WindowActions::closePrefWindow()
{
    if (m_widgets.preferences.isLoaded())
        m_widgets.preferences->close();
}

void WindowActions::tabViewDidSelectTabViewItem(QTabWidget* tabView, int index)
{
    const QWidget* tab = tabView ? tabView->widget(index) : nullptr;
    if (!tab)
        return;
    const QString identifier = tab->property("identifier").toString();
    if (identifier == QLatin1String("1"))
        m_widgets.apply->setEnabled(true);
    else if (identifier == QLatin1String("2"))
        m_widgets.apply->setEnabled(false);
}

bool WindowActions::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        openMonitor();
    return false;
}

namespace {

// The windows on screen that a user takes for the application's own: menus,
// tooltips and splash screens are not. The windows that exist natively, not
// every widget: this is asked on every monitor pass.
QList<QWindow*> openWindows()
{
    QList<QWindow*> open = QGuiApplication::topLevelWindows();
    open.removeIf([](const QWindow* window) {
        const Qt::WindowType type = window->type();
        return type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen ||
               !window->isVisible();
    });
    return open;
}

} // namespace

bool WindowActions::isOnScreen(const QWidget* window)
{
    return window && window->isVisible() && !window->isMinimized();
}

bool WindowActions::isOnScreen(const QWindow* window)
{
    return window && window->isVisible() && !window->windowStates().testFlag(Qt::WindowMinimized);
}

bool WindowActions::hasVisibleWindows()
{
    const QList<QWindow*> open = openWindows();
    return std::any_of(open.begin(), open.end(),
                       [](const QWindow* window) { return isOnScreen(window); });
}

bool WindowActions::isApplicationHidden()
{
    // Hidden means minimised: a tray application whose windows are closed is
    // still at work, and keeps monitoring.
    return !openWindows().isEmpty() && !hasVisibleWindows();
}

} // namespace ventaro
