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

QIcon StatusIconPainter::iconFrom(const QString& text, std::function<QPixmap(int side)> draw) const
{
    return QIcon(new DrawnIconEngine(std::move(draw), text, m_drawn));
}

QIcon StatusIconPainter::valueIcon(const QString& value, const QString& unit) const
{
    return iconFrom(QStringLiteral("value\n") + value + QLatin1Char('\n') + unit,
                    [painter = *this, value, unit](int side) {
                        return painter.valuePixmap(value, unit, side, 1.0);
                    });
}

QIcon StatusIconPainter::linesIcon(const QStringList& lines) const
{
    return iconFrom(
        QStringLiteral("lines\n") + lines.join(QLatin1Char('\n')),
        [painter = *this, lines](int side) { return painter.linesPixmap(lines, side, 1.0); });
}

QIcon StatusIconPainter::modeIcon(const QIcon& appIcon, const QString& modeText) const
{
    // The application's icon is not part of the text: not kept.
    return iconFrom(QString(), [painter = *this, appIcon, modeText](int side) {
        return painter.modePixmap(appIcon, modeText, side, 1.0);
    });
}

} // namespace ventaro
