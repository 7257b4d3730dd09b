// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewSwitcher.h"

#include <QMainWindow>
#include <QPropertyAnimation>

#include "Logging.h"
#include "WindowActions.h"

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
    if (!current) {
        // The first view: the window takes the height it needs.
        m_mainwindow->setCentralWidget(view);
        view->show();
        m_mainwindow->resize(m_mainwindow->width(), m_mainwindow->sizeHint().height());
        qCDebug(lcWindows) << "main window shows" << view->objectName();
        return;
    }
    // The view already shown keeps the frame it has: its hint may differ from
    // the height the user gave the window.
    const int change =
        current == view ? 0 : heightChange(view->sizeHint().height(), current->height());
    if (current != view) {
        m_mainwindow->takeCentralWidget();
        current->hide();
        current->setParent(m_shelf);
        view->hide();
        m_mainwindow->setCentralWidget(view);
    }
    QRect frame = m_mainwindow->geometry();
    frame.setHeight(frame.height() + change);
    if (WindowActions::isOnScreen(m_mainwindow) && frame != m_mainwindow->geometry()) {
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

int ViewSwitcher::heightChange(double newHeight, double currentHeight)
{
    return static_cast<int>(newHeight - currentHeight);
}

} // namespace ventaro
