// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusIconPainter.h"

#include <QFont>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ventaro {

namespace {

// Letters narrower than this share of their natural width stop reading as the
// font; past it a line is made smaller instead.
constexpr qreal kMostCondensed = 0.72;
// Digits keep their shapes further down: a condensed face's digits are half
// as wide as they are tall.
constexpr qreal kMostCondensedDigits = 0.5;
// A number is at most this share of the icon's height: a two-digit number
// would otherwise stand from edge to edge.
constexpr qreal kTallestNumber = 0.75;

QFont boldFont()
{
    // The mode text is bold Arial; fontconfig gives its metric twin or the
    // desktop's sans where Arial itself is absent.
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(64); // the outline is scaled to fit, so any large size will do
    font.setBold(true);
    return font;
}

// The text's outline placed in box: as tall as the box allows, condensed up
// to kMostCondensed to fit its width, shrunk beyond that; centred.
QPainterPath fittedText(const QString& text, const QRectF& box)
{
    QPainterPath path;
    path.addText(0, 0, boldFont(), text);
    const QRectF ink = path.boundingRect();
    if (ink.isEmpty())
        return {};
    qreal sy = box.height() / ink.height();
    qreal sx = std::min(sy, box.width() / ink.width());
    if (sx < sy * kMostCondensed)
        sy = sx / kMostCondensed;
    QTransform fit;
    fit.translate(box.center().x(), box.center().y());
    fit.scale(sx, sy);
    fit.translate(-ink.center().x(), -ink.center().y());
    return fit.map(path);
}

// `text` one character after another, each `gap` apart, as large as `box`
// allows up to `tallest` pixels (condensed up to kMostCondensedDigits first).
// The height is a whole number of pixels, and the top lies on a pixel.
QPainterPath fittedNumber(const QString& text, const QRectF& box, qreal gap, qreal tallest)
{
    const QFont font = boldFont();
    QList<QPainterPath> glyphs;
    qreal inkWidth = 0;
    for (const QChar c : text) {
        QPainterPath glyph;
        glyph.addText(0, 0, font, QString(c));
        glyphs.append(glyph);
        inkWidth += glyph.boundingRect().width();
    }
    // The height is a digit's: a dash or a degree sign keeps its place on it.
    QPainterPath digit;
    digit.addText(0, 0, font, QStringLiteral("0"));
    const QRectF ink = digit.boundingRect();
    if (ink.isEmpty() || inkWidth <= 0)
        return {};
    const qreal gaps = gap * qreal(glyphs.size() - 1);
    qreal sx = std::max<qreal>(0.1, box.width() - gaps) / inkWidth;
    qreal sy = std::min(tallest, box.height()) / ink.height();
    if (sx < sy * kMostCondensedDigits)
        sy = sx / kMostCondensedDigits;
    sx = std::min(sx, sy);
    const qreal height = std::max<qreal>(1.0, std::floor(ink.height() * sy));
    sy = height / ink.height();
    const qreal top = std::floor(box.center().y() - height / 2);

    qreal width = gaps;
    for (const QPainterPath& glyph : std::as_const(glyphs))
        width += glyph.boundingRect().width() * sx;
    qreal x = std::round(box.center().x() - width / 2);
    QPainterPath path;
    for (const QPainterPath& glyph : std::as_const(glyphs)) {
        const QRectF bounds = glyph.boundingRect();
        QTransform place;
        place.translate(x, top);
        place.scale(sx, sy);
        place.translate(-bounds.left(), -ink.top());
        path.addPath(place.map(glyph));
        x += bounds.width() * sx + gap;
    }
    return path;
}

// The digits of a segment display: bit 0 is the top bar, then clockwise
// (upper right, lower right, bottom, lower left, upper left), bit 6 the middle
// bar.
int segmentsOf(QChar c)
{
    static constexpr int kDigits[] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return kDigits[c.unicode() - '0'];
    if (c == QChar(0x2014) || c == QLatin1Char('-') || c == QChar(0x2212))
        return 0x40;
    if (c == QChar(0xb0)) // the degree sign: the upper half of an 8
        return 0x63;
    return -1;
}

// The bars of a segment number, in whole pixels: cells of `cell` (width and
// height), bars `stroke` thick, the cells `gap` apart, centred in a square of
// `side`. Empty when a character has no segments.
QPainterPath segmentNumber(const QString& text, int side, QSize cell, int stroke, int gap)
{
    const int count = static_cast<int>(text.size());
    const int w = cell.width();
    const int h = cell.height();
    const int middle = (h - stroke) / 2; // the middle bar's top
    int x = (side - (count * w + (count - 1) * gap)) / 2;
    const int top = (side - h) / 2;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QChar c : text) {
        const int segments = segmentsOf(c);
        if (segments < 0)
            return {};
        const QRect bars[] = {
            {x, top, w, stroke},
            {x + w - stroke, top, stroke, middle + stroke},
            {x + w - stroke, top + middle, stroke, h - middle},
            {x, top + h - stroke, w, stroke},
            {x, top + middle, stroke, h - middle},
            {x, top, stroke, middle + stroke},
            {x, top + middle, w, stroke},
        };
        for (int bar = 0; bar < 7; ++bar) {
            if (segments & (1 << bar))
                path.addRect(bars[bar]);
        }
        x += w + gap;
    }
    return path;
}

// QIcon::paint never enlarges: a 16-pixel icon would stay 16 pixels in a
// 32-pixel slot. Take the largest the icon has and scale it.
void drawIcon(QPainter& painter, const QIcon& icon, const QRect& target)
{
    const QPixmap source = icon.pixmap(QSize(target.width(), target.height()) * 2);
    if (!source.isNull())
        painter.drawPixmap(target, source);
}

// Draws a square image of `side` device pixels on demand and keeps it: the
// fit is computed in device pixels, so a 24-pixel icon at ratio 2 is the
// 48-pixel image. A host that paints the icon asks for the one size of its
// slot; one that wants a list (the StatusNotifier hosts) asks for the
// available sizes. An image of the same text drawn for an earlier icon is
// taken as it is.
class DrawnIconEngine : public QIconEngine
{
public:
    using Draw = std::function<QPixmap(int side)>;

    DrawnIconEngine(Draw draw, QString text, std::shared_ptr<StatusIconPainter::Drawn> drawn)
        : m_draw(std::move(draw)), m_text(std::move(text)), m_shared(std::move(drawn))
    {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return image(std::min(size.width(), size.height()));
    }

    // Qt hands the size in device pixels already.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        QPixmap drawn = image(std::min(size.width(), size.height()));
        drawn.setDevicePixelRatio(std::max<qreal>(scale, 1.0));
        return drawn;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        QPixmap drawn = image(static_cast<int>(std::lround(side * dpr)));
        drawn.setDevicePixelRatio(dpr);
        QRect target(0, 0, side, side);
        target.moveCenter(rect.center());
        painter->drawPixmap(target, drawn);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const qreal dpr : StatusIconPainter::kDevicePixelRatios) {
            for (const int height : StatusIconPainter::kPanelHeights) {
                const int side = static_cast<int>(std::lround(height * dpr));
                sizes.append(QSize(side, side));
            }
        }
        return sizes;
    }

    QString key() const override { return QStringLiteral("ventaro-drawn"); }
    QIconEngine* clone() const override { return new DrawnIconEngine(*this); }

private:
    QPixmap image(int side)
    {
        if (side <= 0)
            return {};
        for (const QPixmap& drawn : std::as_const(m_drawn)) {
            if (drawn.width() == side)
                return drawn;
        }
        const QString key = m_text + QLatin1Char('@') + QString::number(side);
        if (const QPixmap* kept = m_text.isEmpty() ? nullptr : m_shared->images.object(key)) {
            m_drawn.append(*kept);
        } else {
            m_drawn.append(m_draw(side));
            ++m_shared->renders;
            if (!m_text.isEmpty()) {
                const qsizetype bytes = qsizetype(side) * side * 4;
                m_shared->images.insert(key, new QPixmap(m_drawn.last()), bytes);
            }
        }
        return m_drawn.last();
    }

    Draw m_draw;
    QString m_text;
    std::shared_ptr<StatusIconPainter::Drawn> m_shared;
    QList<QPixmap> m_drawn;
};

} // namespace

StatusIconPainter::StatusIconPainter(const QColor& textColor)
    : m_text(textColor.isValid() ? textColor : QColor(Qt::white)),
      m_drawsOutline(!textColor.isValid())
{
    m_outline = m_text.lightness() >= 128 ? QColor(0, 0, 0, 200) : QColor(255, 255, 255, 200);
}

// The outline is the text's shape widened all round by half the width of the
// pen that would stroke it. A stroke of that width has so many spans that the
// raster engine hands it to its thread pool, which at a tray icon's size costs
// more in waking threads than the drawing itself; eight copies of the shape,
// moved by the radius, cover the same band to within a fifth of a pixel. They
// are drawn opaque on a layer of their own, laid under the text at the
// outline's opacity, so that their overlaps do not show.
void StatusIconPainter::drawOutline(QPainter& painter, int side, const QList<Shape>& shapes) const
{
    QImage layer(side, side, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter outline(&layer);
        outline.setRenderHint(QPainter::Antialiasing);
        QColor opaque = m_outline;
        opaque.setAlpha(255);
        for (const Shape& shape : shapes) {
            for (int step = 0; step < 8; ++step) {
                const qreal angle = step * M_PI / 4;
                outline.fillPath(shape.path.translated(shape.outlineRadius * std::cos(angle),
                                                       shape.outlineRadius * std::sin(angle)),
                                 opaque);
            }
        }
    }
    painter.save();
    painter.setOpacity(m_outline.alphaF());
    painter.drawImage(0, 0, layer);
    painter.restore();
}

QPixmap StatusIconPainter::render(const QList<Line>& lines, int height, qreal dpr) const
{
    const int side = static_cast<int>(std::lround(height * dpr));
    // Device pixels throughout: the fit is computed for the pixels drawn.
    const qreal margin = std::max<qreal>(1.0, side * 0.04);
    const qreal gap = side * 0.08;
    const qreal usable = side - 2 * margin - gap * qreal(lines.size() - 1);
    QList<Shape> shapes;
    qreal y = margin;
    for (const Line& line : lines) {
        const qreal h = usable * line.share;
        shapes.append({fittedText(line.text, QRectF(margin, y, side - 2 * margin, h)),
                       std::max<qreal>(1.5, h * 0.16) / 2});
        y += h + gap;
    }

    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_drawsOutline)
        drawOutline(painter, side, shapes);
    for (const Shape& shape : shapes)
        painter.fillPath(shape.path, m_text);
    painter.end();
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QPixmap StatusIconPainter::numberPixmap(const QString& number, int height, qreal dpr) const
{
    const int side = static_cast<int>(std::lround(height * dpr));
    // Device pixels throughout: the digits are laid out on the pixels drawn.
    // Bars a third of a digit's width thick (a pixel for four digits on a
    // 16-24 pixel panel), as far apart; a pixel's margin from 20 pixels up,
    // where there is room for it.
    const int cells = std::max(1, static_cast<int>(number.size()));
    const int margin = side >= 20 ? 1 : 0;
    auto cellWidth = [&](int gap) {
        return std::max(2, (side - 2 * margin - (cells - 1) * gap) / cells);
    };
    const int stroke = std::max(1, cellWidth(1) / 3);
    const int width = cellWidth(stroke);
    int cellHeight = std::min(2 * width + 3, static_cast<int>(std::lround(side * kTallestNumber)));
    cellHeight -= (cellHeight - stroke) % 2; // the middle bar in the middle
    QPainterPath path = segmentNumber(number, side, {width, cellHeight}, stroke, stroke);
    const bool sharp = !path.isEmpty();
    if (!sharp) {
        const qreal gap = std::max<qreal>(1.0, std::round(side / 24.0));
        path = fittedNumber(number, QRectF(margin, 0, side - 2 * margin, side), gap,
                            std::round(side * kTallestNumber));
    }

    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, !sharp);
    if (m_drawsOutline)
        drawOutline(painter, side, {{path, std::max<qreal>(0.75, side * 0.03)}});
    painter.fillPath(path, m_text);
    painter.end();
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QPixmap StatusIconPainter::linesPixmap(const QStringList& lines, int height, qreal dpr) const
{
    QList<Line> parts;
    for (const QString& text : lines)
        parts.append({text, 1.0 / qreal(lines.size())});
    return render(parts, height, dpr);
}

QColor StatusIconPainter::badgeColor(bool automatic)
{
    return automatic ? QColor(0x1e, 0x8e, 0x3e) : QColor(0xc2, 0x5e, 0x00);
}

QPixmap StatusIconPainter::modePixmap(const QIcon& appIcon, const Badge& badge, int height,
                                      qreal dpr) const
{
    const int side = static_cast<int>(std::lround(height * dpr));
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawIcon(painter, appIcon, QRect(0, 0, side, side));
    if (!badge.letter.isEmpty()) {
        // Over the icon's lower right quarter and a little more, ringed in
        // white so that it stands off the icon; the colour and the shape tell
        // the mode apart where the letter is too small to read.
        const qreal size = std::round(side * 0.6);
        const QRectF plate(side - size, side - size, size, size);
        const qreal ring = std::max<qreal>(1.0, std::round(side / 24.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        const qreal corner = size * 0.15;
        if (badge.automatic)
            painter.drawEllipse(plate);
        else
            painter.drawRoundedRect(plate, corner, corner);
        painter.setBrush(badgeColor(badge.automatic));
        const QRectF inner = plate.adjusted(ring, ring, -ring, -ring);
        if (badge.automatic)
            painter.drawEllipse(inner);
        else
            painter.drawRoundedRect(inner, corner - ring, corner - ring);
        // Below 20 pixels the letter would be a smudge: the badge's shape and
        // colour say it alone.
        if (side >= 20) {
            const qreal inset = std::round(size * 0.2);
            painter.fillPath(fittedNumber(badge.letter,
                                          inner.adjusted(inset, inset, -inset, -inset), 0,
                                          inner.height()),
                             Qt::white);
        }
    }
    painter.end();
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QIcon StatusIconPainter::iconFrom(const QString& text, std::function<QPixmap(int side)> draw) const
{
    return QIcon(new DrawnIconEngine(std::move(draw), text, m_drawn));
}

QIcon StatusIconPainter::numberIcon(const QString& number) const
{
    return iconFrom(QStringLiteral("number\n") + number, [painter = *this, number](int side) {
        return painter.numberPixmap(number, side, 1.0);
    });
}

QIcon StatusIconPainter::linesIcon(const QStringList& lines) const
{
    return iconFrom(
        QStringLiteral("lines\n") + lines.join(QLatin1Char('\n')),
        [painter = *this, lines](int side) { return painter.linesPixmap(lines, side, 1.0); });
}

QIcon StatusIconPainter::modeIcon(const QIcon& appIcon, const Badge& badge) const
{
    // The application's icon is not part of the text: not kept.
    return iconFrom(QString(), [painter = *this, appIcon, badge](int side) {
        return painter.modePixmap(appIcon, badge, side, 1.0);
    });
}

} // namespace ventaro
