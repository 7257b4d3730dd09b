// SPDX-License-Identifier: GPL-3.0-or-later
// Switches the main window's content between the manual and the automatic view.
#pragma once

#include <QPointer>

class QMainWindow;
class QWidget;

namespace ventaro {

class ViewSwitcher
{
public:
    // `shelf` keeps the view that is not shown.
    ViewSwitcher(QMainWindow* mainwindow, QWidget* shelf);

    // Makes `view` the main window's content. The window keeps its top edge and
    // width and grows or shrinks at the bottom by the difference between the
    // views' heights, animated while it is on screen.
    void setDynamicView(QWidget* view);

    // The whole-point change of height from a content view of `currentHeight` to
    // one of `newHeight`, truncated toward zero.
    static int heightChange(double newHeight, double currentHeight);

private:
    QMainWindow* m_mainwindow;
    QPointer<QWidget> m_shelf;
};

} // namespace ventaro
