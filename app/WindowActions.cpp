/*
 * Brings the application's windows to the front, closes the preferences window, and answers
 * window-state questions by scanning the top-level widgets. All windows and the apply button are
 * reached through a shared Outlets object, which the constructor keeps by reference. Tab selection
 * enables or disables the apply button.
 */
#include "WindowActions.h"

#include <QApplication>

#include <QDialog>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>

#include "Outlets.h"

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

// Keeps a reference to the outlets, so they must outlive this object.
WindowActions::WindowActions(const Outlets& outlets) : m_outlets(outlets) {}

void WindowActions::openMonitor()
{
    bringToFront(m_outlets.mainwindow);
}

void WindowActions::openAbout()
{
    bringToFront(m_outlets.aboutPanel);
}

void WindowActions::openPrefWindow()
{
    bringToFront(m_outlets.prefwindow);
}

void WindowActions::closePrefWindow()
{
    // The window is closed only when isLoaded() reports that it exists.
    if (m_outlets.prefwindow.isLoaded())
        m_outlets.prefwindow->close();
}

void WindowActions::tabViewDidSelectTabViewItem(QTabWidget* tabView, int index)
{
    const QWidget* tab = tabView ? tabView->widget(index) : nullptr;
    if (!tab)
        return;
    const QString identifier = tab->property("identifier").toString();
    // The identifier "1" enables apply and "2" disables it. Any other value, a null tab view, or
    // an index without a tab leaves the button as it was.
    if (identifier == QLatin1String("1"))
        m_outlets.applybutton->setEnabled(true);
    else if (identifier == QLatin1String("2"))
        m_outlets.applybutton->setEnabled(false);
}

bool WindowActions::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    // The monitor opens only when no window is visible, and the answer is always false.
    if (!hasVisibleWindows)
        openMonitor();
    return false;
}

bool WindowActions::hasVisibleWindows()
{
    const auto windows = QApplication::topLevelWidgets();
    // Popups, tooltips and splash screens are ignored. The result is true as soon as any other
    // window is visible and not minimised.
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
        const Qt::WindowType type = window->windowType();
        return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen &&
               window->isVisible() && !window->isMinimized();
    });
}

// The scan stops with false at the first visible window that is not minimised. The result is true
// only when at least one window is visible and every visible one is minimised, so no visible
// window at all gives false.
bool WindowActions::isApplicationHidden()
{
    // Hidden means minimised: a tray application whose windows are closed is
    // still at work, and keeps monitoring.
    bool minimised = false;
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows) {
        const Qt::WindowType type = window->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
            continue;
        if (!window->isVisible())
            continue;
        if (!window->isMinimized())
            return false;
        minimised = true;
    }
    return minimised;
}

} // namespace ventaro
