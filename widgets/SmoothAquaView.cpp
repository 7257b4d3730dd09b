// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmoothAquaView.h"

#include "PngImages.h"
#include "WidgetResources.h"

#include <QPainter>
#include <QPixmap>

namespace ventaro {

SmoothAquaView::SmoothAquaView(QWidget* parent) : QWidget(parent)
{
    initWidgetResources();
    m_backgroundColor =
        QBrush(QPixmap::fromImage(readPng(QStringLiteral(":/ventaro/images/fondo.png"))));
}

SmoothAquaView::~SmoothAquaView() = default;

QPoint SmoothAquaView::patternPhase() const
{
    // The view's offset within its window, negated: a view at (30, 10) gets (-30, -10), so the
    // pattern starts at the window's corner.
    return -mapTo(window(), QPoint(0, 0));
}

void SmoothAquaView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The window colour goes down first so that it shows through the pattern's transparent parts.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // Set before the pattern fill, which reads the origin.
    painter.setBrushOrigin(patternPhase());
    painter.fillRect(rect(), m_backgroundColor);
}

} // namespace ventaro
