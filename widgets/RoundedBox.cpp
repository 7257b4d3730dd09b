// SPDX-License-Identifier: GPL-3.0-or-later
#include "RoundedBox.h"

#include "CTGradient.h"
#include "TangentArc.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ventaro {

namespace {

// An opaque grey with all three channels at `level`: 0 is black and 1 is white.
QColor white(float level)
{
    return QColor::fromRgbF(level, level, level, 1.0f);
}

float truncated(double value)
{
    // Rounds toward zero, so 3.7 gives 3 and -3.7 gives -3.
    return static_cast<float>(std::trunc(value));
}

// Maps the y-up frame of a box of this height onto widget coordinates.
QTransform flipped(int height)
{
    // y becomes height - y: in a box 100 high, y 10 (near the bottom of the y-up frame) lands on
    // widget row 90.
    return QTransform(1.0, 0.0, 0.0, -1.0, 0.0, static_cast<double>(height));
}

} // namespace

RoundedBox::RoundedBox(QWidget* parent) : QGroupBox(parent)
{
    setDefaults();
}

RoundedBox::RoundedBox(const QString& title, QWidget* parent) : QGroupBox(title, parent)
{
    setDefaults();
}

void RoundedBox::setDefaults()
{
    m_borderWidth = 2.0f;
    const Colours defaults = defaultColours(palette(), true);
    setBorderColor(defaults.border);
    setTitleColor(defaults.title);
    setGradientStartColor(defaults.gradientStart);
    setGradientEndColor(defaults.gradientEnd);
    setBackgroundColor(defaults.background);

    // Bold, a step below the regular text size, like the small control size.
    QFont titleFont = font();
    titleFont.setBold(true);
    // Pixel-sized fonts report a point size of -1 and are left as they are; otherwise 13 pt
    // becomes 12, and 7.5 pt is held at 7.
    if (titleFont.pointSizeF() > 0.0)
        titleFont.setPointSizeF(std::max(titleFont.pointSizeF() - 1.0, 7.0));
    m_titleAttrs.font = titleFont;
    m_titleAttrs.foregroundColor = m_titleColor;
    m_titleAttrs.alignment = Qt::AlignLeft;
    m_titleAttrs.truncation = Qt::ElideRight;

    setDrawsFullTitleBar(false);
    // Every colour setter above has cleared m_followsPalette, so the followPalette() this calls
    // returns at once and the colours just set stay.
    setSelected(true);
    setDrawsGradientBackground(false);
    // Raised last, after every setter that lowers it, so later palette changes bring new defaults.
    m_followsPalette = true;
}

RoundedBox::Colours RoundedBox::defaultColours(const QPalette& palette, bool selected)
{
    Colours c;
    c.border = white(0.5f);
    const QColor window = palette.color(QPalette::Active, QPalette::Window).toRgb();
    if (window.lightnessF() >= 0.5f) {
        c.gradientStart = white(0.52f);
        c.gradientEnd = white(0.82f);
        c.background = white(0.70f);
    } else {
        // The light grey box would glare on a dark desktop: a shade lighter
        // than the windows instead. (Not toward the palette's text: the box
        // sets that itself, for the widgets inside.)
        const auto lighter = [&](float share) {
            // Each channel moves `share` of the way to 1: a red of 0.2 with share 0.10 becomes 0.2
            // + 0.8 × 0.10 = 0.28.
            return QColor::fromRgbF(window.redF() + (1.0f - window.redF()) * share,
                                    window.greenF() + (1.0f - window.greenF()) * share,
                                    window.blueF() + (1.0f - window.blueF()) * share);
        };
        c.gradientStart = lighter(0.04f);
        c.gradientEnd = lighter(0.20f);
        c.background = lighter(0.10f);
    }
    // Black as a rule; on a title bar too dark for it, the palette's text for
    // selections, or white.
    const QColor bar = selected ? palette.color(QPalette::Active, QPalette::Highlight) : c.border;
    // The bar above is the one titleBarColor() picks, so the title is judged against what it is
    // drawn on.
    const QColor candidates[] = {
        QColor(Qt::black),
        palette.color(QPalette::Active, QPalette::HighlightedText),
        QColor(Qt::white),
    };
    constexpr double kReadable = 4.5;
    c.title = candidates[0];
    // The first candidate in the listed order that reaches 4.5 wins; until then the best ratio so
    // far is kept. On a black bar, black gives 1 and white gives 21.
    for (const QColor& candidate : candidates) {
        if (contrastRatio(candidate, bar) >= kReadable) {
            c.title = candidate;
            break;
        }
        if (contrastRatio(candidate, bar) > contrastRatio(c.title, bar))
            c.title = candidate;
    }
    return c;
}

// Each colour's channels are linearised and weighted into a luminance from 0 to 1; the ratio then
// runs from 1 for equal luminances to 21 for black against white, (1 + 0.05) / (0 + 0.05).
double RoundedBox::contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& colour) {
        const QColor rgb = colour.toRgb();
        const auto linear = [](double v) {
            // Dark values stay linear; brighter ones follow the 2.4 power curve, so 0.5 becomes
            // about 0.21.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
               0.0722 * linear(rgb.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Lighter over darker, so the order of a and b does not matter and the result is never below
    // 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

RoundedBox::Colours RoundedBox::colours() const
{
    return {m_borderColor, m_titleColor, m_gradientStartColor, m_gradientEndColor,
            m_backgroundColor};
}

void RoundedBox::followPalette()
{
    // Stays off once any colour is set directly: only setDefaults turns it back on, because each
    // setter clears it.
    if (!m_followsPalette)
        return;
    // m_selected decides the bar colour the title is judged against.
    const Colours defaults = defaultColours(palette(), m_selected);
    // The box sets its own palette for the text inside: that change, like any
    // other that leaves the colours as they are, costs nothing.
    if (defaults == colours())
        return;
    setBorderColor(defaults.border);
    setTitleColor(defaults.title);
    setGradientStartColor(defaults.gradientStart);
    setGradientEndColor(defaults.gradientEnd);
    setBackgroundColor(defaults.background);
    m_followsPalette = true;
}

void RoundedBox::changeEvent(QEvent* event)
{
    // The base class runs first, so palette() already holds the new palette here.
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        followPalette();
}

void RoundedBox::markNeedsDisplay()
{
    // Only schedules a paint; Qt merges calls made in one pass into a single paint.
    update();
}

void RoundedBox::setTitle(const QString& title)
{
    QGroupBox::setTitle(title);
    markNeedsDisplay();
}

void RoundedBox::setTitleFont(const QFont& font)
{
    m_titleAttrs.font = font;
    markNeedsDisplay();
}

void RoundedBox::setBorderColor(const QColor& color)
{
    m_followsPalette = false;
    m_borderColor = color;
    markNeedsDisplay();
}

void RoundedBox::setTitleColor(const QColor& color)
{
    m_followsPalette = false;
    m_titleColor = color;
    m_titleAttrs.foregroundColor = color;
    markNeedsDisplay();
}

void RoundedBox::setGradientStartColor(const QColor& color)
{
    m_followsPalette = false;
    m_gradientStartColor = color.toRgb();
    // The text inside follows the gradient even while it is not drawn; the box repaints only if it
    // is.
    updateContentPalette();
    if (m_drawsGradientBackground)
        markNeedsDisplay();
}

void RoundedBox::setGradientEndColor(const QColor& color)
{
    m_followsPalette = false;
    m_gradientEndColor = color.toRgb();
    updateContentPalette();
    if (m_drawsGradientBackground)
        markNeedsDisplay();
}

void RoundedBox::setBackgroundColor(const QColor& color)
{
    m_followsPalette = false;
    m_backgroundColor = color;
    updateContentPalette();
    if (!m_drawsGradientBackground)
        markNeedsDisplay();
}

void RoundedBox::setDrawsFullTitleBar(bool value)
{
    m_drawsFullTitleBar = value;
    markNeedsDisplay();
}

void RoundedBox::setSelected(bool value)
{
    // Set before followPalette, which reads it to pick the bar colour.
    m_selected = value;
    // The title bar changes colour, and the default title with it.
    followPalette();
    markNeedsDisplay();
}

void RoundedBox::setDrawsGradientBackground(bool value)
{
    m_drawsGradientBackground = value;
    updateContentPalette();
    markNeedsDisplay();
}

void RoundedBox::updateContentPalette()
{
    // The box paints its own fixed background whatever the desktop theme, so
    // the text of the widgets inside follows the box, not the theme: dark
    // text on a light box, light text on a dark one.
    const QColor fill =
        m_drawsGradientBackground
            ? QColor::fromRgbF((m_gradientStartColor.redF() + m_gradientEndColor.redF()) / 2,
                               (m_gradientStartColor.greenF() + m_gradientEndColor.greenF()) / 2,
                               (m_gradientStartColor.blueF() + m_gradientEndColor.blueF()) / 2)
            : m_backgroundColor.toRgb();
    if (!fill.isValid())
        return;
    // For a gradient the fill is the mean of its ends: greys 0.52 and 0.82 give 0.67, a light
    // fill, so dark text.
    const bool light = fill.lightnessF() >= 0.5f;
    const QColor text = light ? QColor(0x1a, 0x1a, 0x1a) : QColor(0xf2, 0xf2, 0xf2);
    const QColor dimmed = light ? QColor(0x5c, 0x5c, 0x5c) : QColor(0xb0, 0xb0, 0xb0);
    // Only a real change touches the palette: that repaints the contents.
    if (palette().color(QPalette::Active, QPalette::WindowText) == text &&
        palette().isBrushSet(QPalette::Active, QPalette::WindowText))
        return;
    // Also reached when the colour matches but is only inherited: setting it on the box keeps it
    // through later changes of the parent's palette.
    QPalette p = palette();
    // Active and inactive windows show the same text; disabled widgets get the dimmer grey.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::WindowText, text);
    p.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
    setPalette(p);
}

QColor RoundedBox::contentTextColor() const
{
    return palette().color(QPalette::Active, QPalette::WindowText);
}

QColor RoundedBox::titleBarColor() const
{
    return m_selected ? palette().color(QPalette::Active, QPalette::Highlight) : m_borderColor;
}

// --- geometry -------------------------------------------------------------

QRectF RoundedBox::outlineRect(const QRectF& bounds, float borderWidth)
{
    // Moving half the border inward keeps a stroke that wide within bounds. With bounds 0,0 100×50
    // and border 2 the result is 1.5, 1.5, 98 × 48.
    const double inset = static_cast<double>(borderWidth) / 2.0;
    const QRectF r = bounds.adjusted(inset, inset, -inset, -inset);
    // Smallest whole-number rectangle holding the inset one.
    const double left = std::floor(r.left()), bottom = std::floor(r.top());
    // `top` is QRectF's bottom(): the names follow the y-up frame the box is drawn in.
    const double right = std::ceil(r.right()), top = std::ceil(r.bottom());
    return {left + 0.5, bottom + 0.5, right - left, top - bottom};
}

QPainterPath RoundedBox::outlinePath(const QRectF& bounds, float borderWidth)
{
    const QRectF r = outlineRect(bounds, borderWidth);
    const double x0 = r.x(), y0 = r.y(), w = r.width(), h = r.height();
    // Continuing the example: corners at x 1 and 99 and y 1 and 49, with middles at 50 and 25.
    const QPointF bl(truncated(x0), truncated(y0));
    const float xr = truncated(x0 + w), yt = truncated(y0 + h);
    const float xm = truncated(x0 + w * 0.5), ym = truncated(y0 + h * 0.5);
    const double radius = static_cast<double>(kCornerRadius);

    QPainterPath path;
    // Starts at the middle of the bottom edge and goes anticlockwise in the y-up frame through the
    // bottom-right, top-right, top-left and bottom-left corners, each rounded with kCornerRadius.
    path.moveTo(xm, bl.y());
    addArcToPoint(path, QPointF(xr, bl.y()), QPointF(xr, ym), radius);
    addArcToPoint(path, QPointF(xr, yt), QPointF(xm, yt), radius);
    addArcToPoint(path, QPointF(bl.x(), yt), QPointF(bl.x(), ym), radius);
    addArcToPoint(path, bl, QPointF(xm, bl.y()), radius);
    path.closeSubpath();
    return path;
}

QRectF RoundedBox::titleRect(const QRectF& bounds, float borderWidth, const QSizeF& titleSize)
{
    const float bW = borderWidth;
    // With border 2, bounds 100 × 50 and a title 60 × 14: margin 6, width min(62, 88) = 62, x 6,
    // and y 50 - 14 - 4 = 32, the title's lower edge in the y-up frame.
    const float margin = bW + 4.0f;
    const float bw = static_cast<float>(bounds.width());
    const float width = std::min(static_cast<float>(titleSize.width()) + bW, bw - 2.0f * margin);
    return {static_cast<double>(static_cast<float>(bounds.x()) + margin),
            static_cast<double>(
                static_cast<float>(bounds.y() + bounds.height() - titleSize.height()) - 2.0f * bW),
            static_cast<double>(width), titleSize.height()};
}

QPainterPath RoundedBox::titlePathWithinRect(const QRectF& rect, float radius,
                                             const QRectF& title) const
{
    const double r = static_cast<double>(radius);
    const float left = truncated(rect.x());
    const float top = truncated(rect.y() + rect.height());
    // The gap above the title is mirrored below it: with the outline top at 49 and the title top
    // at 46, bottom is 32 - 3 = 29.
    const float bottom =
        truncated(title.y() - (static_cast<double>(top) - (title.y() + title.height())));
    // The tab reaches past the title by twice its inset from the outline: 1 + 62 + 2 × 4.5 = 72.
    const float tabEnd =
        truncated(static_cast<double>(left) + title.width() + 2.0 * (title.x() - rect.x()));

    QPainterPath path;
    path.moveTo(left, bottom);
    // A short tab only when the outline exceeds the title by kShortTabMargin and no full bar was
    // asked for; otherwise the bar spans the whole width.
    if (rect.width() - title.width() >= static_cast<double>(kShortTabMargin) &&
        !m_drawsFullTitleBar) {
        addArcToPoint(path, QPointF(tabEnd, bottom), QPointF(tabEnd, top), r);
        path.lineTo(tabEnd, top);
    } else {
        const double right = rect.x() + rect.width();
        path.lineTo(right, bottom);
        addArcToPoint(path, QPointF(right, top), QPointF(right - rect.width() * 0.5, top), r);
    }
    addArcToPoint(path, QPointF(left, top), QPointF(left, bottom), r);
    path.closeSubpath();
    return path;
}

QSizeF RoundedBox::titleSize() const
{
    // This is the whole title's width; it is shortened to fit only when painted.
    const QFontMetricsF metrics(m_titleAttrs.font);
    return {metrics.horizontalAdvance(title()), metrics.height()};
}

// --- drawing --------------------------------------------------------------

QRect RoundedBox::plainInside() const
{
    // The outline and its corners stay within border + radius of the edges, and
    // the title bar ends 3.5 borders below the title; one pixel more for the
    // antialiasing.
    const int edge = static_cast<int>(std::ceil(m_borderWidth + kCornerRadius)) + 1;
    // With a 14-pixel line and border 2: ceil(14 + 8) + 1 = 23 rows from the top.
    const int top = static_cast<int>(std::ceil(QFontMetricsF(m_titleAttrs.font).height() +
                                               4.0 * static_cast<double>(m_borderWidth))) +
                    1;
    // QRect's corner points are inclusive, so the last column inside is width() - 1 - edge.
    return QRect(QPoint(edge, top), QPoint(width() - 1 - edge, height() - 1 - edge));
}

void RoundedBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The readings inside change on every pass: where only the plain inside
    // needs painting, it is filled without the outline, title bar and title.
    if (!m_drawsGradientBackground && plainInside().contains(event->rect())) {
        // Only a plain background can be filled this way; a gradient varies across the box and
        // needs the full paint.
        painter.fillRect(event->rect(), m_backgroundColor);
        return;
    }

    const QRectF bounds(0.0, 0.0, width(), height());
    const float bW = m_borderWidth;
    const QTransform toWidget = flipped(height());
    painter.setRenderHint(QPainter::Antialiasing, true);

    const QPainterPath outline = toWidget.map(outlinePath(bounds, bW));
    if (m_drawsGradientBackground) {
        painter.save();
        // The clip keeps the gradient, which is filled over the outline's bounding box, inside the
        // rounded shape.
        painter.setClipPath(outline);
        CTGradient::gradientWithBeginningColor(m_gradientStartColor, m_gradientEndColor)
            .fillRect(painter, outline.boundingRect(), 270.0f);
        painter.restore();
    } else {
        painter.fillPath(outline, m_backgroundColor);
    }

    const QRectF titleArea = titleRect(bounds, bW, titleSize());
    const QColor barColor = titleBarColor();
    painter.fillPath(
        toWidget.map(titlePathWithinRect(outlineRect(bounds, bW), kCornerRadius, titleArea)),
        barColor);
    // A zero border draws no stroke; the stroke takes the bar's colour, which is the highlight on
    // a selected box.
    if (bW > 0.0f)
        painter.strokePath(outline, QPen(barColor, static_cast<double>(bW)));

    const QRectF textRect = toWidget.mapRect(titleArea);
    // With the ElideRight set in setDefaults, a long title ends in an ellipsis at the area's
    // width.
    const QString shown = QFontMetricsF(m_titleAttrs.font)
                              .elidedText(title(), m_titleAttrs.truncation, textRect.width());
    painter.setFont(m_titleAttrs.font);
    painter.setPen(m_titleAttrs.foregroundColor);
    painter.drawText(
        textRect, static_cast<int>(m_titleAttrs.alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
        shown);
}

} // namespace ventaro
