// SPDX-License-Identifier: GPL-3.0-or-later
#include "InfoBar.h"

#include <QCoreApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>

#include <algorithm>

namespace ventaro {

void showInfoBar(QMainWindow* window, QWidget* notice)
{
    QStatusBar* bar = window->statusBar();
    bar->setSizeGripEnabled(false);
    // The notice's text lines up with the content's, and keeps as far from
    // the window's bottom edge as the content from its sides.
    const QStyle* style = window->style();
    notice->setContentsMargins(style->pixelMetric(QStyle::PM_LayoutLeftMargin), 0,
                               style->pixelMetric(QStyle::PM_LayoutRightMargin),
                               style->pixelMetric(QStyle::PM_LayoutBottomMargin));
    const int heightBefore = bar->isHidden() ? 0 : bar->height();
    bar->addPermanentWidget(notice, 1);
    // The bar is as tall as its wrapped text needs in the narrowest window
    // the content allows: the window's minimum height then holds both the
    // content and the whole notice, and neither is ever squeezed.
    const int narrowest = std::min(window->width(), window->layout()->totalMinimumSize().width());
    const int forWidth = bar->heightForWidth(narrowest);
    bar->setFixedHeight(forWidth >= 0 ? forWidth : bar->sizeHint().height());
    const int added = bar->height() - heightBefore;
    // The window grows first: a bar shown in a visible window is laid out at
    // once, in the window's size of that moment.
    window->resize(window->width(), window->height() + added);
    bar->show();

    QObject::connect(notice, &QObject::destroyed, window, [window, bar = QPointer(bar), added] {
        // The notice is still being taken apart: the bar is left for later.
        QMetaObject::invokeMethod(
            window,
            [window, bar, added] {
                if (bar && bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
                    bar->hide();
                // The window's minimum follows its layout before the window
                // gives the height back.
                QCoreApplication::sendPostedEvents(window, QEvent::LayoutRequest);
                window->resize(window->width(), window->height() - added);
            },
            Qt::QueuedConnection);
    });
}

} // namespace ventaro
