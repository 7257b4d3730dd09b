// SPDX-License-Identifier: GPL-3.0-or-later
// A main window whose background is composed from tiles at the window's exact
// size, painted from them where the window needs drawing: a body pattern, a bottom border
// with two corner pieces and, in the flat variant, a left and a right edge.
//
// The tiles are translucent artwork laid over the palette's window colour, so
// one set serves light and dark themes. Layout coordinates are the widget's
// own (y down); the bottom border sits along the bottom edge.
#pragma once

#include <QBrush>
#include <QImage>
#include <QMainWindow>

#include <optional>

class QPainter;
class QToolBar;

namespace ventaro {

class PolishedWindow : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(bool flat READ flat WRITE setFlat)

public:
    static constexpr int kMinimumSide = 150;
    // The bottom strip is never made narrower than this.
    static constexpr int kMinimumStripWidth = 300;

    struct Tiles
    {
        QImage body;
        QImage bottomLeft;
        QImage bottomMiddle;
        QImage bottomRight;
        QImage middleLeft;  // flat variant only
        QImage middleRight; // flat variant only
    };

    // Where each piece of the background goes for a window of a given size.
    struct Layout
    {
        QSize stripSize;    // the bottom-border strip image
        QRect stripSource;  // the part of the strip that is drawn...
        QPoint stripTarget; // ...and where, at the same size
        QPoint bottomLeft;  // corner tiles, at their own size
        QPoint bottomRight;
        bool edges = false; // flat variant: the two stretched edge tiles
        QRect leftEdge;
        QRect rightEdge;
    };

    explicit PolishedWindow(QWidget* parent = nullptr, bool flat = false);
    ~PolishedWindow() override;

    bool flat() const { return m_flat; }
    void setFlat(bool flat);

    // Minimum sizes below 150 by 150 are raised to it, side by side; the
    // window is never made smaller than its content's minimum either.
    void setMinSize(const QSize& size);
    static QSize clampedMinSize(const QSize& size);
    void setVisible(bool visible) override;

    // Moves and resizes the window; resizes it causes are drawn at once.
    void setFrame(const QRect& frame, bool display, bool animate = false);

    // Installs a toolbar along the top, without the line under it. Toolbars
    // added any other way lose the line too.
    void setToolbar(QToolBar* toolbar);
    static bool showsBaselineSeparator(const QToolBar* toolbar);

    // A brush holding one image of the window's current size, as it is drawn.
    QBrush sizedPolishedBackground() const;
    QBrush background() const { return sizedPolishedBackground(); }

    static Tiles tilesFor(bool flat);
    static Layout backgroundLayout(const QSize& size, const Tiles& tiles, bool flat);
    static QImage composeBackground(const QSize& size, const Tiles& tiles, bool flat,
                                    const QColor& base, qreal devicePixelRatio = 1.0);
    static void paintBackground(QPainter& painter, const QSize& size, const Tiles& tiles, bool flat,
                                const QColor& base);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    // Redraws the whole window now rather than at the next scheduled paint.
    virtual void displayNow();

private:
    void windowDidResize();
    void followContentMinimum();
    static void hideBaselineSeparator(QToolBar* toolbar);

    bool m_flat = false;
    QSize m_minSize;
    bool m_forceDisplay = false;
    unsigned m_backgroundRebuilds = 0;
    const Tiles& tiles() const;

    mutable std::optional<Tiles> m_tiles; // of the variant m_tilesFlat, read once
    mutable bool m_tilesFlat = false;
};

} // namespace ventaro
