// SPDX-License-Identifier: GPL-3.0-or-later
#include "PolishedWindow.h"

#include "PngImages.h"
#include "WidgetResources.h"

#include <QChildEvent>
#include <QLayout>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QToolBar>

#include <algorithm>

namespace ventaro {

namespace {

// A toolbar style that draws no panel: no background, no baseline. The
// window's own background shows through the toolbar.
class NoBaselineToolBarStyle final : public QProxyStyle
{
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_PanelToolBar)
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_ToolBar)
            return;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

QImage tile(const char* name)
{
    return readPng(QStringLiteral(":/ventaro/images/%1.png").arg(QLatin1String(name)));
}

} // namespace

PolishedWindow::PolishedWindow(QWidget* parent, bool flat) : QMainWindow(parent), m_flat(flat)
{
    initWidgetResources();
    setMinSize(QSize(0, 0));
}

PolishedWindow::~PolishedWindow() = default;

// --- variant, size, frame -------------------------------------------------

void PolishedWindow::setFlat(bool flat)
{
    m_forceDisplay = true;
    m_flat = flat;
    windowDidResize();
    m_forceDisplay = false;
}

QSize PolishedWindow::clampedMinSize(const QSize& size)
{
    return {std::max(size.width(), kMinimumSide), std::max(size.height(), kMinimumSide)};
}

void PolishedWindow::setMinSize(const QSize& size)
{
    m_minSize = clampedMinSize(size);
    followContentMinimum();
}

void PolishedWindow::followContentMinimum()
{
    // A window with a minimum size of its own no longer gets its layout's: Qt
    // would let it become smaller than its content, which is then drawn over
    // itself. The content's minimum is kept on top of the window's own.
    const QSize content = layout() ? layout()->totalMinimumSize() : QSize(0, 0);
    const QSize wanted = m_minSize.expandedTo(content);
    if (minimumSize() != wanted)
        setMinimumSize(wanted);
}

bool PolishedWindow::event(QEvent* event)
{
    // The layout has already taken the request: its minimum is up to date.
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::LayoutRequest)
        followContentMinimum();
    return handled;
}

void PolishedWindow::setVisible(bool visible)
{
    if (visible && layout()) {
        layout()->activate();
        followContentMinimum();
    }
    QMainWindow::setVisible(visible);
}

void PolishedWindow::setFrame(const QRect& frame, bool display, bool animate)
{
    // Qt moves a window in one step; the animation flag has nothing to drive.
    (void)animate;
    m_forceDisplay = true;
    const unsigned rebuildsBefore = m_backgroundRebuilds;
    setGeometry(frame);
    // A visible top-level window may learn its new size only later from the
    // window system (the background follows then, through resizeEvent); the
    // caller asked to see the frame now all the same.
    if (display && m_backgroundRebuilds == rebuildsBefore)
        windowDidResize();
    m_forceDisplay = false;
}

void PolishedWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    windowDidResize();
}

void PolishedWindow::windowDidResize()
{
    ++m_backgroundRebuilds;
    if (m_forceDisplay)
        displayNow();
    else
        update();
}

void PolishedWindow::displayNow()
{
    if (isVisible())
        repaint();
}

void PolishedWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The artwork is laid over the palette's window colour: a theme change
    // needs a new background.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        windowDidResize();
}

void PolishedWindow::paintEvent(QPaintEvent* event)
{
    {
        // Painted from the tiles where the window needs it, rather than kept
        // as an image of the whole window: that image would be the largest
        // thing the application holds.
        QPainter painter(this);
        paintBackground(painter, size(), tiles(), m_flat, palette().color(QPalette::Window));
    }
    QMainWindow::paintEvent(event);
}

// --- toolbar --------------------------------------------------------------

void PolishedWindow::setToolbar(QToolBar* toolbar)
{
    if (!toolbar)
        return;
    hideBaselineSeparator(toolbar);
    toolbar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, toolbar);
}

void PolishedWindow::hideBaselineSeparator(QToolBar* toolbar)
{
    if (!showsBaselineSeparator(toolbar))
        return;
    // QWidget::setStyle takes no ownership: the toolbar frees its style.
    auto* style = new NoBaselineToolBarStyle;
    style->setParent(toolbar);
    toolbar->setStyle(style);
}

bool PolishedWindow::showsBaselineSeparator(const QToolBar* toolbar)
{
    return !dynamic_cast<const NoBaselineToolBarStyle*>(toolbar->style());
}

void PolishedWindow::childEvent(QChildEvent* event)
{
    QMainWindow::childEvent(event);
    // On ChildAdded a child under construction is not yet a QToolBar; it is
    // caught again when polished.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        if (auto* toolbar = qobject_cast<QToolBar*>(event->child()))
            hideBaselineSeparator(toolbar);
    }
}

// --- background -----------------------------------------------------------

PolishedWindow::Tiles PolishedWindow::tilesFor(bool flat)
{
    initWidgetResources();
    Tiles t;
    t.body = tile("bottom_middle");
    t.bottomLeft = tile(flat ? "flat_bottom_left" : "bottom_left");
    t.bottomMiddle = tile(flat ? "flat_bottom_middle" : "bottom_middle");
    t.bottomRight = tile(flat ? "flat_bottom_right" : "bottom_right");
    if (flat) {
        t.middleLeft = tile("middle_left");
        t.middleRight = tile("middle_right");
    }
    return t;
}

PolishedWindow::Layout PolishedWindow::backgroundLayout(const QSize& size, const Tiles& tiles,
                                                        bool flat)
{
    const int w = size.width(), h = size.height();
    const int bl = tiles.bottomLeft.width(), br = tiles.bottomRight.width();
    const int hb = tiles.bottomLeft.height();

    Layout l;
    l.stripSize = QSize(std::max(w, kMinimumStripWidth), tiles.bottomMiddle.height());
    // The strip's bottom rows, as high as the corner tiles.
    l.stripSource = QRect(0, std::max(l.stripSize.height() - hb, 0), std::max(w - bl - br, 0), hb);
    l.stripTarget = QPoint(bl, h - hb);
    l.bottomLeft = QPoint(0, h - tiles.bottomLeft.height());
    l.bottomRight = QPoint(w - br, h - tiles.bottomRight.height());
    l.edges = flat;
    if (flat) {
        l.leftEdge = QRect(0, 0, tiles.middleLeft.width(), h);
        // One pixel past flush right: the tile's outermost column falls outside.
        l.rightEdge = QRect(w - tiles.middleRight.width() + 1, 0, tiles.middleRight.width(), h);
    }
    return l;
}

QImage PolishedWindow::composeBackground(const QSize& size, const Tiles& tiles, bool flat,
                                         const QColor& base, qreal devicePixelRatio)
{
    const QSize imageSize(std::max(size.width(), 1), std::max(size.height(), 1));
    // On a high-density screen the image has device pixels; everything below
    // still draws in the window's own units.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QImage image(imageSize * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    paintBackground(painter, imageSize, tiles, flat, base);
    return image;
}

void PolishedWindow::paintBackground(QPainter& painter, const QSize& size, const Tiles& tiles,
                                     bool flat, const QColor& base)
{
    const QRect area(QPoint(0, 0), size);
    const Layout l = backgroundLayout(size, tiles, flat);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, base);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!tiles.body.isNull()) {
        // The body pattern runs up from the bottom edge, in step with the border.
        QBrush body(tiles.body);
        body.setTransform(QTransform::fromTranslate(0, size.height() % tiles.body.height()));
        painter.fillRect(area, body);
    }
    if (l.edges) {
        if (!tiles.middleLeft.isNull())
            painter.drawImage(QRectF(l.leftEdge), tiles.middleLeft);
        if (!tiles.middleRight.isNull())
            painter.drawImage(QRectF(l.rightEdge), tiles.middleRight);
    }
    if (!tiles.bottomMiddle.isNull() && l.stripSource.width() > 0) {
        // The strip's tile repeated from the corner on, its bottom rows showing.
        QBrush strip(tiles.bottomMiddle);
        strip.setTransform(
            QTransform::fromTranslate(l.stripTarget.x(), l.stripTarget.y() - l.stripSource.y()));
        painter.fillRect(QRect(l.stripTarget, l.stripSource.size()), strip);
    }
    if (!tiles.bottomLeft.isNull())
        painter.drawImage(l.bottomLeft, tiles.bottomLeft);
    if (!tiles.bottomRight.isNull())
        painter.drawImage(l.bottomRight, tiles.bottomRight);
}

const PolishedWindow::Tiles& PolishedWindow::tiles() const
{
    if (!m_tiles || m_tilesFlat != m_flat) {
        m_tiles = tilesFor(m_flat);
        m_tilesFlat = m_flat;
    }
    return *m_tiles;
}

QBrush PolishedWindow::sizedPolishedBackground() const
{
    return QBrush(composeBackground(size(), tiles(), m_flat, palette().color(QPalette::Window),
                                    devicePixelRatio()));
}

} // namespace ventaro
