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

    // Makes `view` the main window's content; the window keeps its width and
    // takes the height the new view needs.
    void setDynamicView(QWidget* view);

private:
    QMainWindow* m_mainwindow;
    QPointer<QWidget> m_shelf;
};

} // namespace ventaro
