// SPDX-License-Identifier: GPL-3.0-or-later
// A titled group box that draws itself: a rounded rectangle (corner radius 4)
// with a flat or vertical-gradient background, a border, and a title bar at the
// top left, either a tab just wide enough for the title or a bar across the
// whole width.
//
// The geometry helpers work in the box's own y-up frame (origin at the bottom
// left, as the outline is defined); paintEvent flips them onto the widget.
#pragma once

#include <QColor>
#include <QFont>
#include <QGroupBox>

class QPainterPath;

namespace ventaro {

class RoundedBox : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(bool drawsFullTitleBar READ drawsFullTitleBar WRITE setDrawsFullTitleBar)
    Q_PROPERTY(bool selected READ selected WRITE setSelected)
    Q_PROPERTY(
        bool drawsGradientBackground READ drawsGradientBackground WRITE setDrawsGradientBackground)

public:
    static constexpr float kCornerRadius = 4.0f;
    // A tab needs the box to be at least this much wider than the title.
    static constexpr float kShortTabMargin = 20.0f;

    // Text attributes used to measure and draw the title.
    struct TitleAttributes
    {
        QFont font;
        QColor foregroundColor;
        Qt::Alignment alignment = Qt::AlignLeft;
        Qt::TextElideMode truncation = Qt::ElideRight;
    };

    explicit RoundedBox(QWidget* parent = nullptr);
    explicit RoundedBox(const QString& title, QWidget* parent = nullptr);

    void setDefaults();
    // Loading from a user-interface file ends with the defaults.
    void awakeFromNib() { setDefaults(); }
    bool preservesContentDuringLiveResize() const { return false; }

    float borderWidth() const { return m_borderWidth; }
    QColor borderColor() const { return m_borderColor; }
    QColor titleColor() const { return m_titleColor; }
    QColor gradientStartColor() const { return m_gradientStartColor; }
    QColor gradientEndColor() const { return m_gradientEndColor; }
    QColor backgroundColor() const { return m_backgroundColor; }
    bool drawsFullTitleBar() const { return m_drawsFullTitleBar; }
    bool selected() const { return m_selected; }
    bool drawsGradientBackground() const { return m_drawsGradientBackground; }
    const TitleAttributes& titleAttrs() const { return m_titleAttrs; }
    QFont titleFont() const { return m_titleAttrs.font; }

    void setTitle(const QString& title);
    void setTitleFont(const QFont& font);
    void setBorderColor(const QColor& color);
    void setTitleColor(const QColor& color);
    void setGradientStartColor(const QColor& color);
    void setGradientEndColor(const QColor& color);
    void setBackgroundColor(const QColor& color);
    void setDrawsFullTitleBar(bool value);
    void setSelected(bool value);
    void setDrawsGradientBackground(bool value);

    // The colour of the title bar and the outline.
    QColor titleBarColor() const;
    // The text colour the widgets inside inherit: chosen to read on the box's
    // own background.
    QColor contentTextColor() const;

    // The colours setDefaults() gives a box with this palette, the title bar in
    // the selection colour or not. A light palette gets the classic light grey
    // box; a dark one a box a shade lighter than its windows. The title is
    // black wherever black reads on the title bar.
    struct Colours
    {
        QColor border, title, gradientStart, gradientEnd, background;
        bool operator==(const Colours&) const = default;
    };
    static Colours defaultColours(const QPalette& palette, bool selected);
    // How well two colours read on each other: 1 (none) to 21 (black on white).
    static double contrastRatio(const QColor& a, const QColor& b);

    // Geometry, y-up. The outline of a box with these bounds.
    static QPainterPath outlinePath(const QRectF& bounds, float borderWidth);
    // The rectangle the outline path is traced in: bounds inset by half the
    // border, enlarged to whole numbers, with the half-pixel origin shift.
    static QRectF outlineRect(const QRectF& bounds, float borderWidth);
    // Where the title goes, given the title's measured size.
    static QRectF titleRect(const QRectF& bounds, float borderWidth, const QSizeF& titleSize);
    QPainterPath titlePathWithinRect(const QRectF& rect, float radius,
                                     const QRectF& titleRect) const;
    // The title's measured size with the current title attributes.
    QSizeF titleSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Every "needs redisplay" goes through here.
    virtual void markNeedsDisplay();

private:
    void updateContentPalette();
    // Takes the default colours for the current palette, while no colour was
    // set otherwise.
    void followPalette();
    Colours colours() const;
    // Where the box shows nothing but its background, in widget coordinates.
    QRect plainInside() const;

    float m_borderWidth = 2.0f;
    QColor m_borderColor;
    QColor m_titleColor;
    QColor m_gradientStartColor;
    QColor m_gradientEndColor;
    QColor m_backgroundColor;
    TitleAttributes m_titleAttrs;
    bool m_drawsFullTitleBar = false;
    bool m_selected = true;
    bool m_drawsGradientBackground = false;
    // The colours are the defaults, and follow the palette.
    bool m_followsPalette = false;
};

} // namespace ventaro
