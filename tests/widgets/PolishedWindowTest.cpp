// SPDX-License-Identifier: GPL-3.0-or-later
#include "PolishedWindow.h"
#include "SmoothAquaView.h"
#include "WidgetFactory.h"

#include <QApplication>
#include <QImage>
#include <QToolBar>

#include <memory>

#include <gtest/gtest.h>

using ventaro::PolishedWindow;

namespace {

// A single-colour image in premultiplied ARGB.
QImage solid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Tiles in plain, telling colours; the right edge's three columns differ so
// that its one-pixel overhang shows.
PolishedWindow::Tiles testTiles()
{
    // The bottom corners are 10 and 12 pixels wide, and every bottom tile is 24 pixels tall.
    PolishedWindow::Tiles t;
    t.body = solid(16, 16, Qt::blue);
    t.bottomLeft = solid(10, 24, Qt::red);
    t.bottomMiddle = solid(64, 24, Qt::green);
    t.bottomRight = solid(12, 24, Qt::yellow);
    t.middleLeft = solid(2, 32, Qt::magenta);
    t.middleRight = solid(3, 32, Qt::cyan);
    // The right edge's columns run cyan, white, black, so each one can be told apart in the
    // output.
    for (int y = 0; y < 32; ++y) {
        t.middleRight.setPixelColor(1, y, Qt::white);
        t.middleRight.setPixelColor(2, y, Qt::black);
    }
    return t;
}

// Counts immediate redraws while keeping the base behaviour.
class CountingWindow : public PolishedWindow
{
public:
    using PolishedWindow::PolishedWindow;
    int immediateRedraws = 0;

protected:
    void displayNow() override
    {
        ++immediateRedraws;
        PolishedWindow::displayNow();
    }
};

} // namespace

TEST(PolishedWindow, MinimumSizeIsAtLeast150)
{
    struct Case
    {
        QSize asked, expected;
    };
    // Each dimension is raised to 150 separately; the other is kept when it is already larger.
    const Case cases[] = {{{100, 400}, {150, 400}},
                          {{200, 120}, {200, 150}},
                          {{150, 150}, {150, 150}},
                          {{0, 0}, {150, 150}}};
    PolishedWindow window;
    // With nothing set, the minimum is already 150×150.
    EXPECT_EQ(window.minimumSize(), QSize(150, 150));
    for (const auto& c : cases) {
        window.setMinSize(c.asked);
        EXPECT_EQ(window.minimumSize(), c.expected) << c.asked.width() << "x" << c.asked.height();
    }
}

TEST(PolishedWindow, BackgroundLayout)
{
    const PolishedWindow::Tiles tiles = testTiles();

    const PolishedWindow::Layout narrow =
        PolishedWindow::backgroundLayout(QSize(250, 200), tiles, true);
    // The window is 250 wide, but the strip image is made 300 wide.
    EXPECT_EQ(narrow.stripSize, QSize(300, 24)) << "never narrower than 300";
    // The strip source covers the width between the corners: 250 − 10 − 12 = 228.
    EXPECT_EQ(narrow.stripSource, QRect(0, 0, 250 - 10 - 12, 24));
    // The strip sits right of the 10-wide left corner, at y = 200 − 24 = 176.
    EXPECT_EQ(narrow.stripTarget, QPoint(10, 176));
    EXPECT_EQ(narrow.bottomLeft, QPoint(0, 176));
    // 250 − 12 = 238 puts the right corner flush with the window's edge.
    EXPECT_EQ(narrow.bottomRight, QPoint(238, 176));
    EXPECT_TRUE(narrow.edges);
    EXPECT_EQ(narrow.leftEdge, QRect(0, 0, 2, 200));
    // 248 = 250 − 3 + 1, so the 3-wide edge tile's last column lands at x 250, outside the window.
    EXPECT_EQ(narrow.rightEdge, QRect(248, 0, 3, 200)) << "one pixel past flush right";

    const PolishedWindow::Layout wide =
        PolishedWindow::backgroundLayout(QSize(640, 480), tiles, false);
    EXPECT_EQ(wide.stripSize, QSize(640, 24));
    EXPECT_EQ(wide.stripSource.width(), 640 - 22);
    EXPECT_FALSE(wide.edges);
}

TEST(PolishedWindow, ComposedBackground)
{
    const PolishedWindow::Tiles tiles = testTiles();
    const QSize size(250, 200);
    // The third argument selects the variant with edges; gray is the base colour.
    const QImage normal = PolishedWindow::composeBackground(size, tiles, false, Qt::gray);
    const QImage flat = PolishedWindow::composeBackground(size, tiles, true, Qt::gray);
    for (const QImage* image : {&normal, &flat}) {
        EXPECT_EQ(image->size(), size);
        EXPECT_EQ(image->pixelColor(120, 100), QColor(Qt::blue)) << "body";
        // Row 175 is the last row above the strip, which starts at 176.
        EXPECT_EQ(image->pixelColor(120, 175), QColor(Qt::blue)) << "just above the bottom border";
        EXPECT_EQ(image->pixelColor(120, 199), QColor(Qt::green)) << "bottom border";
        EXPECT_EQ(image->pixelColor(227, 190), QColor(Qt::green))
            << "strip ends at the right corner";
        EXPECT_EQ(image->pixelColor(0, 199), QColor(Qt::red)) << "bottom-left corner";
        EXPECT_EQ(image->pixelColor(249, 199), QColor(Qt::yellow)) << "bottom-right corner";
    }
    EXPECT_EQ(normal.pixelColor(0, 100), QColor(Qt::blue)) << "no edges in the normal variant";
    EXPECT_EQ(normal.pixelColor(249, 100), QColor(Qt::blue));
    // The left edge is 2 wide and stretched over the full height.
    EXPECT_EQ(flat.pixelColor(1, 100), QColor(Qt::magenta)) << "left edge, stretched";
    EXPECT_EQ(flat.pixelColor(248, 100), QColor(Qt::cyan)) << "right edge, first column";
    // Column 249 holds the tile's middle column; the black third column would fall at 250.
    EXPECT_EQ(flat.pixelColor(249, 100), QColor(Qt::white))
        << "right edge, second column; the third is outside";
    // Column 247 is left of the right edge, so it shows the body.
    EXPECT_EQ(flat.pixelColor(247, 100), QColor(Qt::blue));

    // A high-density image has twice the pixels, laid out the same.
    const QImage dense = PolishedWindow::composeBackground(size, tiles, true, Qt::gray, 2.0);
    // A scale of 2.0 doubles the size to 500×400.
    EXPECT_EQ(dense.size(), size * 2);
    EXPECT_EQ(dense.pixelColor(0, 399), QColor(Qt::red));
    // (499, 200) is the logical point (249.5, 100), which falls in the white column.
    EXPECT_EQ(dense.pixelColor(499, 200), QColor(Qt::white));
    // Rows 351 and 353 are logical 175.5 and 176.5, on either side of the strip's top.
    EXPECT_EQ(dense.pixelColor(240, 351), QColor(Qt::blue));
    EXPECT_EQ(dense.pixelColor(240, 353), QColor(Qt::green));

    // Missing artwork leaves the base colour rather than failing.
    EXPECT_EQ(PolishedWindow::composeBackground(QSize(10, 10), {}, true, Qt::gray).pixelColor(5, 5),
              QColor(Qt::gray));
}

TEST(PolishedWindow, BackgroundFollowsSizeAndVariant)
{
    CountingWindow window;
    window.show();
    window.resize(420, 300);
    QApplication::processEvents();
    // The background texture matches the new window size.
    EXPECT_EQ(window.background().textureImage().size(), QSize(420, 300));
    EXPECT_EQ(window.immediateRedraws, 0) << "a plain resize leaves drawing to the usual schedule";

    const QImage normal = window.background().textureImage();
    window.setFlat(true);
    EXPECT_TRUE(window.flat());
    // Checked before any event processing, so the redraw happened during setFlat itself.
    EXPECT_EQ(window.immediateRedraws, 1) << "switching the variant redraws at once";
    EXPECT_NE(window.background().textureImage(), normal);

    // setFrame with true redraws at once, raising the count to 2, and resizes the texture.
    window.setFrame(QRect(window.pos(), QSize(360, 280)), true);
    QApplication::processEvents();
    EXPECT_EQ(window.immediateRedraws, 2);
    EXPECT_EQ(window.background().textureImage().size(), QSize(360, 280));
}

TEST(PolishedWindow, ToolbarsLoseTheirBaseline)
{
    PolishedWindow window;
    auto* installed = new QToolBar;
    window.setToolbar(installed);
    auto* added = window.addToolBar(QStringLiteral("other"));
    window.show();
    QApplication::processEvents();
    // Both a toolbar set with setToolbar and one made with addToolBar lose the separator; a
    // toolbar outside any window keeps it.
    EXPECT_FALSE(PolishedWindow::showsBaselineSeparator(installed));
    EXPECT_FALSE(PolishedWindow::showsBaselineSeparator(added));
    QToolBar elsewhere;
    EXPECT_TRUE(PolishedWindow::showsBaselineSeparator(&elsewhere));

    // The toolbar paints no panel of its own: over a transparent image it
    // leaves every pixel untouched.
    QImage image(installed->size(), QImage::Format_ARGB32_Premultiplied);
    // Only children are drawn, so the comparison looks at what the toolbar paints itself, against
    // a fully transparent image.
    image.fill(Qt::transparent);
    installed->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image, [&] {
        QImage empty(image.size(), image.format());
        empty.fill(Qt::transparent);
        return empty;
    }());
}

TEST(SmoothAquaView, NeighboursTileSeamlessly)
{
    QWidget pair;
    pair.resize(160, 40);
    // The two views meet at x 77; the result is compared with a single 160-wide view.
    auto* left = new ventaro::SmoothAquaView(&pair);
    auto* right = new ventaro::SmoothAquaView(&pair);
    left->setGeometry(0, 0, 77, 40);
    right->setGeometry(77, 0, 83, 40);

    QWidget single;
    single.resize(160, 40);
    (new ventaro::SmoothAquaView(&single))->setGeometry(0, 0, 160, 40);

    auto grab = [](QWidget& w) {
        QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        w.render(&image);
        return image;
    };
    const QImage split = grab(pair);
    EXPECT_EQ(split, grab(single));
    // The right view's pattern is shifted by its own x offset, so its pattern lines up with the
    // left view's.
    EXPECT_EQ(right->patternPhase(), QPoint(-77, 0));
    // The pattern is really there (not a flat fill that would tile trivially).
    bool varies = false;
    // Scans row 4 for any pixel that differs from the first column.
    for (int x = 1; x < split.width() && !varies; ++x)
        varies = split.pixel(x, 4) != split.pixel(0, 4);
    EXPECT_TRUE(varies);
}

TEST(WidgetFactory, CreatesOurClassesByName)
{
    for (const QString& name : ventaro::drawingWidgetClassNames()) {
        // Each name works both with and without the namespace prefix, and the created object
        // always reports the prefixed class name.
        for (const QString& spelled : {name, QStringLiteral("ventaro::") + name}) {
            std::unique_ptr<QWidget> widget(ventaro::createDrawingWidget(spelled, nullptr));
            ASSERT_NE(widget, nullptr) << spelled.toStdString();
            EXPECT_EQ(QString::fromLatin1(widget->metaObject()->className()),
                      QStringLiteral("ventaro::") + name);
        }
    }
    // A name outside the list yields null.
    EXPECT_EQ(ventaro::createDrawingWidget(QStringLiteral("QLabel"), nullptr), nullptr);
}

TEST(PolishedWindow, NeverSmallerThanItsContent)
{
    PolishedWindow window;
    auto* content = new QWidget;
    content->setMinimumSize(400, 300);
    window.setCentralWidget(content);
    window.resize(200, 200);
    window.show();
    QCoreApplication::processEvents();
    // The content's 400×300 minimum overrides the earlier resize to 200×200.
    EXPECT_GE(window.minimumWidth(), 400);
    EXPECT_GE(window.minimumHeight(), 300);
    EXPECT_GE(content->width(), 400);
    EXPECT_GE(content->height(), 300);

    // Content that needs less gives the room back, down to the window's own 150.
    content->setMinimumSize(100, 100);
    // After the content's minimum drops to 100×100, the window falls back to its own floor of
    // 150×150.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.minimumSize(), QSize(150, 150));
}
