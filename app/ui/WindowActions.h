// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and closing the application's windows, the preferences' tab view,
// and the answer to the user starting the running application again.
#pragma once

#include "FormWidgets.h"

class QDialog;
class QMainWindow;
class QPushButton;
class QTabWidget;
class QWidget;
class QWindow;

namespace ventaro {

class WindowActions
{
public:
    struct Widgets
    {
        QMainWindow* mainWindow = nullptr;
        Deferred<QDialog> about;
        Deferred<QDialog> preferences;
        // The manual view's Apply button, which the preferences' tabs enable.
        QPushButton* apply = nullptr;
    };

    explicit WindowActions(Widgets widgets);

    void openMonitor();
    void openAbout();
    void openPrefWindow();
    void closePrefWindow();
    // Tab "1" enables the apply button, tab "2" disables it.
    void tabViewDidSelectTabViewItem(QTabWidget* tabView, int index);
    // Shows the main window when nothing is on screen. Always false: nothing
    // further is to be done.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // Every window of the application that is open is minimised (and at least
    // one is). Closed windows do not count: closing them leaves the
    // application working in the tray.
    static bool isApplicationHidden();
    // A window of the application is on screen.
    static bool hasVisibleWindows();
    // `window` is shown and not minimised. A minimised window is still open,
    // but nobody sees it: whatever asks whether a window is visible means this.
    static bool isOnScreen(const QWidget* window);
    static bool isOnScreen(const QWindow* window);

private:
    Widgets m_widgets;
};

} // namespace ventaro
