#include "StatusIconPainter.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ventaro {

namespace {

// Letters narrower than this share of their natural width stop reading as the
// font; past it a line is made smaller instead.
constexpr qreal kMostCondensed = 0.72;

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

// QIcon::paint never enlarges: a 16-pixel icon would stay 16 pixels in a
// 32-pixel slot. Take the largest the icon has and scale it.
void drawIcon(QPainter& painter, const QIcon& icon, const QRect& target)
{
    const QPixmap source = icon.pixmap(QSize(target.width(), target.height()) * 2);
    if (!source.isNull())
        painter.drawPixmap(target, source);
}

} // namespace

StatusIconPainter::StatusIconPainter(const QColor& textColor)
    : m_text(textColor.isValid() ? textColor : QColor(Qt::white)),
      m_drawsOutline(!textColor.isValid())
{
    m_outline = m_text.lightness() >= 128 ? QColor(0, 0, 0, 200) : QColor(255, 255, 255, 200);
}

void StatusIconPainter::drawLine(QPainter& painter, const Line& line, const QRectF& box) const
{
    const QPainterPath path = fittedText(line.text, box);
    if (m_drawsOutline) {
        const qreal width = std::max<qreal>(1.5, box.height() * 0.16);
        painter.strokePath(path,
                           QPen(m_outline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    painter.fillPath(path, m_text);
}

QPixmap StatusIconPainter::render(const QList<Line>& lines, int height, qreal dpr) const
{
    const int side = static_cast<int>(std::lround(height * dpr));
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Device pixels throughout: the fit is computed for the pixels drawn.
    const qreal margin = std::max<qreal>(1.0, side * 0.04);
    const qreal gap = side * 0.08;
    const qreal usable = side - 2 * margin - gap * qreal(lines.size() - 1);
    qreal y = margin;
    for (const Line& line : lines) {
        const qreal h = usable * line.share;
        drawLine(painter, line, QRectF(margin, y, side - 2 * margin, h));
        y += h + gap;
    }
    painter.end();
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QPixmap StatusIconPainter::valuePixmap(const QString& value, const QString& unit, int height,
                                       qreal dpr) const
{
    return render({{value, 0.6}, {unit, 0.4}}, height, dpr);
}

QPixmap StatusIconPainter::linesPixmap(const QStringList& lines, int height, qreal dpr) const
{
    QList<Line> parts;
    for (const QString& text : lines)
        parts.append({text, 1.0 / qreal(lines.size())});
    return render(parts, height, dpr);
}

QPixmap StatusIconPainter::modePixmap(const QIcon& appIcon, const QString& modeText, int height,
                                      qreal dpr) const
{
    const int side = static_cast<int>(std::lround(height * dpr));
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (modeText.isEmpty()) {
        drawIcon(painter, appIcon, QRect(0, 0, side, side));
    } else {
        // The icon above, the text on a plate below: a plate over the icon
        // would hide the fan, and text over the icon's busy middle would not
        // read. The plate is the outline colour, so the panel's text colour
        // reads on it whatever the icon or the panel.
        const int iconSide = static_cast<int>(std::lround(side * 0.5));
        drawIcon(painter, appIcon, QRect((side - iconSide) / 2, 0, iconSide, iconSide));
        const QRectF plate(0, iconSide, side, side - iconSide);
        QColor plateColor = m_outline;
        plateColor.setAlpha(220);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plateColor);
        painter.drawRoundedRect(plate, side * 0.1, side * 0.1);
        const qreal inset = std::max<qreal>(1.0, side * 0.05);
        painter.fillPath(fittedText(modeText, plate.adjusted(inset, inset, -inset, -inset)),
                         m_text);
    }
    painter.end();
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

template <typename Draw> QIcon StatusIconPainter::iconFrom(Draw draw)
{
    QIcon icon;
    for (int height : kPanelHeights) {
        for (qreal dpr : kDevicePixelRatios)
            icon.addPixmap(draw(height, dpr));
    }
    return icon;
}

QIcon StatusIconPainter::valueIcon(const QString& value, const QString& unit) const
{
    return iconFrom([&](int h, qreal dpr) { return valuePixmap(value, unit, h, dpr); });
}

QIcon StatusIconPainter::linesIcon(const QStringList& lines) const
{
    return iconFrom([&](int h, qreal dpr) { return linesPixmap(lines, h, dpr); });
}

QIcon StatusIconPainter::modeIcon(const QIcon& appIcon, const QString& modeText) const
{
    return iconFrom([&](int h, qreal dpr) { return modePixmap(appIcon, modeText, h, dpr); });
}

} // namespace ventaro
