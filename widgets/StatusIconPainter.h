// Renders what the status items show into tray-icon images.
//
// A tray icon holds an image and nothing else, so the mode text and the fan
// speed and temperature readings are drawn into its pixmaps. Tray hosts give
// every item a square slot and scale a wider image down to fit it (the XEmbed
// tray paints the icon into its square window; the StatusNotifier hosts draw
// the pixmaps into square cells), so every image here is square: text is
// stacked in lines, each line fitted to the width (condensed a little, then
// shrunk, when it is long). A reading is its number above its unit ("2000"
// over "rpm", "47" over "°C"); the mode text lies on a plate across the lower
// part of the application icon.
//
// An icon draws its image when a tray host asks for it, at the size asked
// (one of the panel heights in use, at device-pixel ratios 1 and 2, for a
// host that picks from a list), and keeps what it drew. The readings change
// every few seconds: drawing every size up front, or while no tray shows the
// item at all, would cost more than the rest of the application's idle time.
#pragma once

#include <QCache>
#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QPixmap>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

namespace ventaro {

class StatusIconPainter
{
public:
    // Panel heights in device-independent pixels.
    static constexpr std::array<int, 3> kPanelHeights = {22, 24, 32};
    static constexpr std::array<qreal, 2> kDevicePixelRatios = {1.0, 2.0};

    // textColor: the panel's text colour (QPalette::WindowText of the panel).
    // An invalid colour means the panel is not known: the text is then drawn
    // light with a dark outline, which reads on any panel.
    explicit StatusIconPainter(const QColor& textColor = QColor());

    QColor textColor() const { return m_text; }
    // The outline drawn round the text: dark under light text, light under dark.
    QColor outlineColor() const { return m_outline; }
    bool drawsOutline() const { return m_drawsOutline; }

    // A reading: the value above its unit ("2000", "rpm"). All text is bold:
    // thinner strokes vanish at these sizes.
    QPixmap valuePixmap(const QString& value, const QString& unit, int height, qreal dpr) const;
    QIcon valueIcon(const QString& value, const QString& unit) const;

    // How many images this painter's icons have drawn so far.
    int iconRenders() const { return m_drawn->renders; }

    // Lines of equal height; for two fans' speeds at once.
    QPixmap linesPixmap(const QStringList& lines, int height, qreal dpr) const;
    QIcon linesIcon(const QStringList& lines) const;

    // The main item: the application icon, with the mode text ("MANUAL",
    // "AUTO") in bold on a plate across its lower part. An empty text gives
    // the icon alone.
    QPixmap modePixmap(const QIcon& appIcon, const QString& modeText, int height, qreal dpr) const;
    QIcon modeIcon(const QIcon& appIcon, const QString& modeText) const;

private:
    struct Line
    {
        QString text;
        qreal share; // of the height
    };
    struct Shape
    {
        QPainterPath path;
        qreal outlineRadius;
    };
    QPixmap render(const QList<Line>& lines, int height, qreal dpr) const;
    void drawOutline(QPainter& painter, int side, const QList<Shape>& shapes) const;
    // `text`: what the icon shows, to find an image drawn before; empty when
    // the image is not to be kept.
    QIcon iconFrom(const QString& text, std::function<QPixmap(int side)> draw) const;

    QColor m_text;
    QColor m_outline;
    bool m_drawsOutline;

public:
    // What the icons drew, shared with them (they outlive a copy of the
    // painter). Readings come back to the same few texts, a fan's speed
    // wandering by a few rpm, so a text once drawn is drawn again only when
    // it has dropped out of the images kept.
    struct Drawn
    {
        static constexpr int kKeptBytes = 256 * 1024;
        int renders = 0;
        QCache<QString, QPixmap> images{kKeptBytes};
    };

private:
    std::shared_ptr<Drawn> m_drawn = std::make_shared<Drawn>();
};

} // namespace ventaro
