// SPDX-License-Identifier: GPL-3.0-or-later
#include "RoundedBox.h"
#include "TangentArc.h"

#include <QImage>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using ventaro::RoundedBox;

namespace {

// Counts the box's requests for redisplay.
class CountingBox : public RoundedBox
{
public:
    using RoundedBox::RoundedBox;
    // Counts calls to markNeedsDisplay. The tests zero it after setting up a box, so only the
    // setter under test is counted.
    int redisplays = 0;

protected:
    // Counts first, then forwards to RoundedBox, so the box still asks for its repaint exactly as
    // it would without the subclass.
    void markNeedsDisplay() override
    {
        ++redisplays;
        RoundedBox::markNeedsDisplay();
    }
};

// Path points come out of floating-point arc geometry, so each coordinate is compared within 1e-6
// rather than exactly; what labels the failing check.
void expectPoint(const QPointF& actual, const QPointF& expected, const char* what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6) << what;
}

} // namespace

// Worked example: from (0,0) to the corner (10,0) and on toward (10,10) with radius 4, the circle
// that touches both legs is centred at (6,4). The line therefore stops at (6,0) and the arc ends
// at (10,4) on the second leg.
TEST(TangentArc, LineThenArcTouchingBothLegs)
{
    QPainterPath path;
    path.moveTo(0, 0);
    ventaro::addArcToPoint(path, QPointF(10, 0), QPointF(10, 10), 4);
    // Element 0 is the moveTo; element 1 is the straight line added before the arc begins.
    expectPoint(path.elementAt(1), QPointF(6, 0), "the line stops where the circle touches");
    expectPoint(path.currentPosition(), QPointF(10, 4), "the arc ends on the second leg");
    // The arc bulges toward the corner but stays inside it.
    EXPECT_LT(path.pointAtPercent(0.8).x(), 10.0);
    // (9,1) lies between the arc's ends (6,0) and (10,4), close to the corner, so it falls inside
    // the path's bounds.
    EXPECT_TRUE(path.boundingRect().contains(QPointF(9.0, 1.0)));

    QPainterPath straight;
    straight.moveTo(0, 0);
    // The three points lie on one line, so no circle can touch both legs; the call must still
    // reach the corner instead of adding nothing.
    ventaro::addArcToPoint(straight, QPointF(5, 0), QPointF(10, 0), 4);
    expectPoint(straight.currentPosition(), QPointF(5, 0), "collinear: a line to the corner");
}

TEST(RoundedBoxGeometry, WorkedExample)
{
    const QRectF bounds(0, 0, 200, 100);
    // With border width 2 the outline runs half the border (1) inside the bounds, giving 198 by 98
    // from (1,1), so a stroke of width 2 stays within the 200 by 100 bounds.
    const QPainterPath outline = RoundedBox::outlinePath(bounds, 2.0f);
    expectPoint(outline.elementAt(0), QPointF(100, 1), "starts in the middle of the bottom edge");
    EXPECT_EQ(outline.boundingRect(), QRectF(1, 1, 198, 98));
    // Radius 4 at the corners: the corner point is outside, points within 4 of
    // the corner circle's centre inside.
    EXPECT_FALSE(outline.contains(QPointF(2, 2)));
    // The corner circle is centred at (5,5). (2.5,2.5) is about 3.54 from it, inside radius 4;
    // (2,2) above is about 4.24 away and outside; (198,98) mirrors (2,2) at the opposite corner.
    EXPECT_TRUE(outline.contains(QPointF(2.5, 2.5)));
    EXPECT_FALSE(outline.contains(QPointF(198, 98)));
    // (1.2,50) lies just inside the straight side at x 1, away from any corner.
    EXPECT_TRUE(outline.contains(QPointF(1.2, 50)));

    const QRectF title = RoundedBox::titleRect(bounds, 2.0f, QSizeF(50, 14));
    // A 50 by 14 title gets a rect 6 in from the left edge and 2 wider than the text. It spans y
    // 82 to 96, 4 short of the bounds' edge at 100.
    EXPECT_EQ(title, QRectF(6, 82, 52, 14));

    RoundedBox box;
    const QPainterPath tab =
        box.titlePathWithinRect(RoundedBox::outlineRect(bounds, 2.0f), 4.0f, title);
    // outlineRect sits half a unit further in than outlinePath's bounds, (1.5,1.5) against (1,1),
    // at the same 198 by 98 size.
    EXPECT_EQ(RoundedBox::outlineRect(bounds, 2.0f), QRectF(1.5, 1.5, 198, 98));
    EXPECT_EQ(tab.boundingRect(), QRectF(1, 79, 61, 20))
        << "a short tab from x 1 to 62, y 79 to 99";
    // The tab's path begins at its corner (1,79), and that corner stays square rather than
    // rounded.
    expectPoint(tab.elementAt(0), QPointF(1, 79), "square lower left corner");

    // A long title is cut to the box's width less the margins.
    EXPECT_EQ(RoundedBox::titleRect(QRectF(0, 0, 120, 60), 2.0f, QSizeF(500, 14)).width(),
              120 - 2 * 6);
}

// The cases fix the rule for a rectangle 100 wide. A tab is drawn while the title is at least 20
// narrower than the rectangle, with its right edge at the title width plus 12. Otherwise, or when
// the full bar is forced, a bar spans the whole width.
TEST(RoundedBoxGeometry, TabOrFullBar)
{
    struct Case
    {
        double titleWidth;
        bool forceFull;
        double right;
    };
    // Rectangle 100 wide from x 0; title 6 in from the left.
    const Case cases[] = {
        {60, false, 72},  // a tab: 0 + 60 + 2 * 6
        {80, false, 92},  // exactly 20 narrower: still a tab
        {81, false, 100}, // less than 20 narrower: the full bar
        {40, true, 100},  // asked for
    };
    for (const auto& c : cases) {
        // A fresh box per case, so a full bar forced in one case does not carry into the next.
        RoundedBox box;
        box.setDrawsFullTitleBar(c.forceFull);
        const QPainterPath path =
            box.titlePathWithinRect(QRectF(0, 0, 100, 50), 4.0f, QRectF(6, 30, c.titleWidth, 14));
        // The check below probes 0.3 in from the upper right corner, at y 49.7 against the rect's
        // far edge at 50. That point is inside a tab, whose corner is square, and outside the full
        // bar, whose corner is rounded.
        EXPECT_EQ(path.boundingRect().right(), c.right) << c.titleWidth;
        // The full bar rounds its upper right corner; the tab keeps it square.
        EXPECT_EQ(path.contains(QPointF(c.right - 0.3, 49.7)), c.right != 100) << c.titleWidth;
    }
}

TEST(RoundedBoxProperties, DefaultsAndRedisplayRules)
{
    CountingBox box;
    EXPECT_EQ(box.borderWidth(), 2.0f);
    EXPECT_TRUE(box.selected());
    EXPECT_FALSE(box.drawsFullTitleBar());
    EXPECT_FALSE(box.drawsGradientBackground());
    EXPECT_EQ(box.titleColor(), QColor(Qt::black));
    EXPECT_EQ(box.gradientStartColor(), QColor::fromRgbF(0.52f, 0.52f, 0.52f));
    EXPECT_EQ(box.gradientEndColor(), QColor::fromRgbF(0.82f, 0.82f, 0.82f));
    EXPECT_EQ(box.backgroundColor(), QColor::fromRgbF(0.70f, 0.70f, 0.70f));
    EXPECT_TRUE(box.titleAttrs().font.bold());
    EXPECT_EQ(box.titleAttrs().truncation, Qt::ElideRight);

    struct Case
    {
        const char* name;
        bool gradient;
        std::function<void(RoundedBox&)> set;
        int redisplays;
    };
    // Each colour setter redraws only when the colour it changes is on screen: the gradient
    // colours with a gradient background, and the background colour with a flat one. Border, title
    // colour, selection, full bar and title each redraw exactly once.
    const Case cases[] = {
        {"gradient start, flat background", false,
         [](RoundedBox& b) { b.setGradientStartColor(Qt::red); }, 0},
        {"gradient end, flat background", false,
         [](RoundedBox& b) { b.setGradientEndColor(Qt::red); }, 0},
        {"background, flat background", false, [](RoundedBox& b) { b.setBackgroundColor(Qt::red); },
         1},
        {"gradient start, gradient background", true,
         [](RoundedBox& b) { b.setGradientStartColor(Qt::red); }, 1},
        {"background, gradient background", true,
         [](RoundedBox& b) { b.setBackgroundColor(Qt::red); }, 0},
        {"border", false, [](RoundedBox& b) { b.setBorderColor(Qt::red); }, 1},
        {"title colour", false, [](RoundedBox& b) { b.setTitleColor(Qt::red); }, 1},
        {"selected", true, [](RoundedBox& b) { b.setSelected(false); }, 1},
        {"full bar", true, [](RoundedBox& b) { b.setDrawsFullTitleBar(true); }, 1},
        {"title", false, [](RoundedBox& b) { b.setTitle(QStringLiteral("Fans")); }, 1},
    };
    for (const auto& c : cases) {
        CountingBox b;
        // Switching the background kind may itself request a redisplay, so the counter is cleared
        // after it and before the setter under test.
        b.setDrawsGradientBackground(c.gradient);
        b.redisplays = 0;
        c.set(b);
        EXPECT_EQ(b.redisplays, c.redisplays) << c.name;
    }

    // The colour is stored even when nothing is redrawn; the title colour
    // reaches the attributes the title is drawn with.
    box.setGradientStartColor(QColor::fromHsv(120, 255, 255));
    // An HSV colour is stored converted to RGB: hue 120 at full saturation and value becomes
    // (0,255,0). It is stored even though, with the flat background, nothing is redrawn.
    EXPECT_EQ(box.gradientStartColor().spec(), QColor::Rgb);
    EXPECT_EQ(box.gradientStartColor(), QColor(0, 255, 0));
    box.setTitleColor(Qt::blue);
    // The title colour is copied into the attributes that the title text is drawn with.
    EXPECT_EQ(box.titleAttrs().foregroundColor, QColor(Qt::blue));
}

// The content text colour is chosen by the lightness of the box's background, not taken from the
// palette's window text.
TEST(RoundedBoxProperties, ContentTextReadsOnTheBoxWhateverTheTheme)
{
    RoundedBox box;
    QPalette dark = box.palette();
    // The palette's window text is made light, so a box that simply copied it onto its light
    // default background would fail the first check.
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    box.setPalette(dark);
    box.setDefaults(); // the default light grey background
    EXPECT_LT(box.contentTextColor().lightnessF(), 0.3f);

    box.setBackgroundColor(QColor(30, 30, 30));
    // A background of (30,30,30) is dark, so the text switches to a light colour.
    EXPECT_GT(box.contentTextColor().lightnessF(), 0.7f);
    box.setDrawsGradientBackground(true); // 0.52 to 0.82: light on average
    EXPECT_LT(box.contentTextColor().lightnessF(), 0.3f);
}

namespace {

// Renders the whole box at 200 by 100 into a fresh image, so the tests can compare individual
// pixels.
QImage renderBox(RoundedBox& box)
{
    box.resize(200, 100);
    QPalette palette = box.palette();
    // A pure blue highlight gives the selected outline an exact colour to compare against.
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    box.setPalette(palette);
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    // Starting transparent means pixels the box leaves unpainted keep alpha 0, which the corner
    // checks read.
    image.fill(Qt::transparent);
    box.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

TEST(RoundedBoxDrawing, OutlineCornersTitleBarAndBackground)
{
    RoundedBox box;
    box.setTitle(QStringLiteral("Fans"));
    const QImage selected = renderBox(box);
    EXPECT_EQ(selected.pixelColor(0, 0).alpha(), 0) << "rounded: the corner stays empty";
    EXPECT_EQ(selected.pixelColor(199, 99).alpha(), 0);
    // Columns 0 and 199 on the middle row lie on the outline's straight sides.
    EXPECT_EQ(selected.pixel(0, 50), QColor(0, 0, 255).rgba()) << "outline in the selection colour";
    EXPECT_EQ(selected.pixel(199, 50), QColor(0, 0, 255).rgba());
    EXPECT_EQ(selected.pixel(100, 60), QColor::fromRgbF(0.70f, 0.70f, 0.70f).rgba())
        << "flat background";
    // The short tab at the top left, left of the title, with nothing to its right.
    EXPECT_EQ(selected.pixel(3, 6), QColor(0, 0, 255).rgba());
    // (3,6) lies inside the short tab at the top left. (150,6), to its right, shows the flat
    // background.
    EXPECT_EQ(selected.pixel(150, 6), QColor::fromRgbF(0.70f, 0.70f, 0.70f).rgba());

    box.setSelected(false);
    box.setDrawsGradientBackground(true);
    const QImage plain = renderBox(box);
    // Not selected, the outline uses the border colour, 0.5 grey, instead of the highlight.
    EXPECT_EQ(plain.pixel(0, 50), QColor::fromRgbF(0.5f, 0.5f, 0.5f).rgba())
        << "outline in the border colour";
    EXPECT_EQ(plain.pixel(3, 6), QColor::fromRgbF(0.5f, 0.5f, 0.5f).rgba());
    // The gradient runs from the start colour at the top to the end colour at the bottom.
    const int top = plain.pixelColor(100, 23).red();
    const int bottom = plain.pixelColor(100, 96).red();
    // Worked numbers: row 23 is 23% of the way down the 100 rows, so red ≈ 0.52·255 +
    // 0.30·0.23·255 ≈ 150. Row 96 is nearly at the end colour, ≈ 209. The tolerance of 4 absorbs
    // rounding.
    EXPECT_NEAR(top, 0.52 * 255 + 0.3 * 0.23 * 255, 4);
    EXPECT_NEAR(bottom, 0.82 * 255, 4);

    box.setDrawsFullTitleBar(true);
    // With the full bar forced, the point right of the tab is covered by the bar in the border
    // colour.
    EXPECT_EQ(renderBox(box).pixel(150, 6), QColor::fromRgbF(0.5f, 0.5f, 0.5f).rgba())
        << "full bar";
}

TEST(RoundedBoxDrawing, APartPaintedAloneMatchesTheWholeBox)
{
    // A reading's repaint covers a small part of the box. Wherever that part
    // lies, against the title bar, an edge or a corner, it must come out as in
    // a paint of the whole box.
    RoundedBox box;
    box.setTitle(QStringLiteral("Fans"));
    for (const bool selected : {true, false}) {
        box.setSelected(selected);
        const QImage whole = renderBox(box);
        std::vector<QRect> parts;
        // Thirty-one steps slide each probe one unit per step. The sideways probes use step / 2,
        // so x runs 0 to 15 and each position is tried twice.
        for (int step = 0; step <= 30; ++step) {
            parts.emplace_back(10, step, 40, 8);                 // down from the title bar
            parts.emplace_back(step / 2, 40, 8, 8);              // in from the left
            parts.emplace_back(192 - step / 2, 40, 8, 8);        // in from the right
            parts.emplace_back(100, 92 - step, 8, 8);            // up from the bottom
            parts.emplace_back(192 - step / 2, 92 - step, 8, 8); // a corner
        }
        for (const QRect& part : parts) {
            QImage alone(part.size(), QImage::Format_ARGB32_Premultiplied);
            alone.fill(Qt::transparent);
            // Only the part is painted. The part's top-left lands at (0,0) of alone, so it lines
            // up with whole.copy(part).
            box.render(&alone, QPoint(), QRegion(part), QWidget::DrawChildren);
            // Exact equality: any clipping or anti-aliasing difference between a partial and a
            // full paint fails the check.
            EXPECT_EQ(alone, whole.copy(part))
                << "selected " << selected << ", part at " << part.x() << "," << part.y();
        }
    }
}

TEST(RoundedBoxProperties, DefaultColoursFollowTheLightnessOfThePalette)
{
    // The colours a light palette must yield, in Colours field order, with title, gradient start,
    // gradient end and background last. They match the flat defaults checked elsewhere.
    const RoundedBox::Colours classic{QColor::fromRgbF(0.5f, 0.5f, 0.5f), QColor(Qt::black),
                                      QColor::fromRgbF(0.52f, 0.52f, 0.52f),
                                      QColor::fromRgbF(0.82f, 0.82f, 0.82f),
                                      QColor::fromRgbF(0.70f, 0.70f, 0.70f)};
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    EXPECT_EQ(RoundedBox::defaultColours(light, true), classic);

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x31, 0x36, 0x3b));
    dark.setColor(QPalette::WindowText, QColor(0xef, 0xf0, 0xf1));
    dark.setColor(QPalette::Highlight, QColor(0x1d, 0x4f, 0x8a));
    dark.setColor(QPalette::HighlightedText, QColor(0xfc, 0xfc, 0xfc));
    // On a dark palette the background stays below 0.5 lightness yet lighter than the window. A
    // selected title takes the palette's highlighted text colour, and an unselected one takes
    // black.
    const RoundedBox::Colours night = RoundedBox::defaultColours(dark, true);
    EXPECT_LT(night.background.lightnessF(), 0.5f);
    EXPECT_GT(night.background.lightnessF(), dark.color(QPalette::Window).lightnessF())
        << "a shade lighter than the window";
    EXPECT_LT(night.gradientStart.lightnessF(), night.gradientEnd.lightnessF());
    // Black on dark blue does not read: the palette's text for the selection does.
    EXPECT_EQ(night.title, QColor(0xfc, 0xfc, 0xfc));
    // On the grey bar of a box not selected, black reads.
    EXPECT_EQ(RoundedBox::defaultColours(dark, false).title, QColor(Qt::black));

    // The ratio runs from 1, for identical colours, up to 21 for black against white.
    EXPECT_DOUBLE_EQ(RoundedBox::contrastRatio(Qt::black, Qt::white), 21.0);
    EXPECT_DOUBLE_EQ(RoundedBox::contrastRatio(Qt::red, Qt::red), 1.0);
}

TEST(RoundedBoxProperties, ADefaultBoxFollowsAChangeOfPaletteAndAColouredOneDoesNot)
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x31, 0x36, 0x3b));
    dark.setColor(QPalette::WindowText, QColor(0xef, 0xf0, 0xf1));
    dark.setColor(QPalette::Highlight, QColor(0x1d, 0x4f, 0x8a));
    dark.setColor(QPalette::HighlightedText, QColor(0xfc, 0xfc, 0xfc));

    QWidget desktop;
    // Both boxes are children of desktop, which deletes them, and they take their palette from it.
    auto* box = new RoundedBox(&desktop);
    auto* coloured = new RoundedBox(&desktop);
    // The explicit background is set before the palette changes, so it must survive that change.
    coloured->setBackgroundColor(Qt::yellow);
    const QColor classic = box->backgroundColor();
    desktop.setPalette(dark);
    // The box left at its defaults recomputes its colours from the palette it now inherits.
    EXPECT_EQ(box->backgroundColor(), RoundedBox::defaultColours(box->palette(), true).background);
    EXPECT_NE(box->backgroundColor(), classic);
    EXPECT_GT(box->contentTextColor().lightnessF(), 0.7f) << "light text on the dark box";
    EXPECT_EQ(coloured->backgroundColor(), QColor(Qt::yellow));

    box->setSelected(false);
    EXPECT_EQ(box->titleColor(), QColor(Qt::black)) << "the grey bar takes black";
    desktop.setPalette(QPalette());
    // Going back to a default palette brings back the classic background.
    EXPECT_EQ(box->backgroundColor(), classic);
}
