// Window actions: opening and closing the application's windows, the tab
// view's and the reopen answers, and the switch of the main window's content.
#include "Ventaro.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include "Logging.h"

namespace ventaro {

namespace {

// Restores a minimised window with showNormal(), or shows it otherwise, then raises and activates
// it so that it comes in front of other windows and takes keyboard focus.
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

void Ventaro::openMonitor()
{
    bringToFront(mainwindow);
}

void Ventaro::openAbout()
{
    bringToFront(aboutPanel);
}

void Ventaro::openPrefWindow()
{
    bringToFront(prefwindow);
}

void Ventaro::closePrefWindow()
{
    prefwindow->close();
}

// The tab's "identifier" property picks the case: "1" enables the apply button, "2" disables it,
// and any other value leaves it as it was. A null tab view or an index with no tab yields no
// widget and changes nothing.
void Ventaro::tabViewDidSelectTabViewItem(QTabWidget* tabView, int index)
{
    const QWidget* tab = tabView ? tabView->widget(index) : nullptr;
    if (!tab)
        return;
    const QString identifier = tab->property("identifier").toString();
    if (identifier == QLatin1String("1"))
        applybutton->setEnabled(true);
    else if (identifier == QLatin1String("2"))
        applybutton->setEnabled(false);
}

// Opens the monitor only when nothing is visible, and answers false in every case.
bool Ventaro::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        openMonitor();
    return false;
}

// Popups, tooltips and splash screens are not counted. The result is true when no other top-level
// widget is both visible and not minimised, which includes the case where every window is closed.
bool Ventaro::isApplicationHidden()
{
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows) {
        const Qt::WindowType type = window->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
            continue;
        if (window->isVisible() && !window->isMinimized())
            return false;
    }
    return true;
}

void Ventaro::setDynamicView(QWidget* view)
{
    if (!view)
        return;
    // takeCentralWidget() hands the old view back instead of letting setCentralWidget() delete it.
    // Reparenting it to m_viewShelf keeps it alive, so it can be shown again later.
    QWidget* current = mainwindow->centralWidget();
    if (current != view) {
        if (current) {
            mainwindow->takeCentralWidget();
            current->hide();
            current->setParent(m_viewShelf);
        }
        view->hide();
        mainwindow->setCentralWidget(view);
    }
    view->show();
    // The window keeps its width and takes the height the new view needs.
    mainwindow->resize(mainwindow->width(), mainwindow->sizeHint().height());
    qCDebug(lcWindows) << "main window shows" << view->objectName();
}

} // namespace ventaro
