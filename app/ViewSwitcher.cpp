#include "ViewSwitcher.h"

#include <QMainWindow>

#include "Logging.h"

namespace ventaro {

ViewSwitcher::ViewSwitcher(QMainWindow* mainwindow, QWidget* shelf)
    : m_mainwindow(mainwindow), m_shelf(shelf)
{}

void ViewSwitcher::setDynamicView(QWidget* view)
{
    if (!view)
        return;
    QWidget* current = m_mainwindow->centralWidget();
    if (current != view) {
        if (current) {
            m_mainwindow->takeCentralWidget();
            current->hide();
            current->setParent(m_shelf);
        }
        view->hide();
        m_mainwindow->setCentralWidget(view);
    }
    view->show();
    m_mainwindow->resize(m_mainwindow->width(), m_mainwindow->sizeHint().height());
    qCDebug(lcWindows) << "main window shows" << view->objectName();
}

} // namespace ventaro
