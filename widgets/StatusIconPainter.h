// SPDX-License-Identifier: GPL-3.0-or-later
// Renders what the status items show into tray-icon images.
//
// A tray icon holds an image and nothing else, so the readings and the mode
// are drawn into its pixmaps. Tray hosts give every item a square slot of the
// panel's icon size (16 to 24 pixels at 1x) and scale a wider image down to
// fit it, so every image here is square, and a reading is its number alone,
// as tall as the slot's width lets four digits be: the unit and the full
// reading are in the tool tip. The digits are laid out one by one a pixel
// apart and condensed before they are made smaller, and their height is a
// whole number of pixels from a whole pixel down, so that their edges are
// sharp. The mode is a coloured badge on the application icon: a round one
// for automatic mode, a square one for manual mode, with the mode's letter.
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
    static constexpr std::array<int, 4> kPanelHeights = {16, 22, 24, 32};
    static constexpr std::array<qreal, 2> kDevicePixelRatios = {1.0, 2.0};

    // textColor: the panel's text colour (QPalette::WindowText of the panel).
    // An invalid colour means the panel is not known: the text is then drawn
    // light with a dark outline, which reads on any panel.
    explicit StatusIconPainter(const QColor& textColor = QColor());

    QColor textColor() const { return m_text; }
    // The outline drawn round the text: dark under light text, light under dark.
    QColor outlineColor() const { return m_outline; }
    bool drawsOutline() const { return m_drawsOutline; }

    // A reading's number ("2163", "47°"), bold: thinner strokes vanish at
    // these sizes.
    QPixmap numberPixmap(const QString& number, int height, qreal dpr) const;
    QIcon numberIcon(const QString& number) const;

    // How many images this painter's icons have drawn so far.
    int iconRenders() const { return m_drawn->renders; }

    // Lines of equal height; for two fans' speeds at once.
    QPixmap linesPixmap(const QStringList& lines, int height, qreal dpr) const;
    QIcon linesIcon(const QStringList& lines) const;

    // The mode's badge: its letter, and whether the mode is automatic (a
    // round badge) or manual (a square one). No letter, no badge.
    struct Badge
    {
        QString letter;
        bool automatic = false;
    };
    static QColor badgeColor(bool automatic);

    // The main item: the application icon, with the badge at its lower right.
    QPixmap modePixmap(const QIcon& appIcon, const Badge& badge, int height, qreal dpr) const;
    QIcon modeIcon(const QIcon& appIcon, const Badge& badge) const;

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
