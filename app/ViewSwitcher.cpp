/*
 * Swaps the widget shown as the main window's central widget and keeps the one it replaces on a
 * shelf widget. The window keeps its width. Its height changes by the difference between the new
 * view's size hint and the old view's current height, and the change is animated while the window
 * is visible.
 */
#include "ViewSwitcher.h"

#include <QMainWindow>
#include <QPropertyAnimation>

#include "Logging.h"

namespace ventaro {

namespace {

constexpr int kAnimationMs = 200;

} // namespace

ViewSwitcher::ViewSwitcher(QMainWindow* mainwindow, QWidget* shelf)
    : m_mainwindow(mainwindow), m_shelf(shelf)
{}

void ViewSwitcher::setDynamicView(QWidget* view)
{
    if (!view)
        return;
    QWidget* current = m_mainwindow->centralWidget();
    // Measured before the swap, while the old view still has its height: an old view 300 high and
    // a new hint of 420 give +120.
    const int change = current ? heightChange(view->sizeHint().height(), current->height()) : 0;
    if (current != view) {
        if (current) {
            m_mainwindow->takeCentralWidget();
            current->hide();
            current->setParent(m_shelf);
        }
        view->hide();
        m_mainwindow->setCentralWidget(view);
    }
    QRect frame = m_mainwindow->geometry();
    // Without a previous view there is no difference to apply, so the window's own size hint sets
    // the height.
    frame.setHeight(current ? frame.height() + change : m_mainwindow->sizeHint().height());
    if (m_mainwindow->isVisible() && frame != m_mainwindow->geometry()) {
        // The animation is parented to the window and deletes itself when it stops. When the
        // window is hidden or the frame is unchanged, the geometry is set directly.
        auto* animation = new QPropertyAnimation(m_mainwindow, "geometry", m_mainwindow);
        animation->setDuration(kAnimationMs);
        animation->setEndValue(frame);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        m_mainwindow->setGeometry(frame);
    }
    view->show();
    qCDebug(lcWindows) << "main window shows" << view->objectName();
}

// The cast truncates toward zero, so 120.7 gives 120.
int ViewSwitcher::heightChange(double newHeight, double currentHeight)
{
    return static_cast<int>(newHeight - currentHeight);
}

} // namespace ventaro
