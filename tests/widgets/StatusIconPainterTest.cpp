// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusIconPainter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using ventaro::StatusIconPainter;

namespace {

// True when the pixel is nearly opaque and each channel is within 16 of the colour's, so
// anti-aliased text still matches.
bool near(QRgb pixel, const QColor& color, int alphaAtLeast = 250)
{
    return qAlpha(pixel) >= alphaAtLeast && std::abs(qRed(pixel) - color.red()) <= 16 &&
           std::abs(qGreen(pixel) - color.green()) <= 16 &&
           std::abs(qBlue(pixel) - color.blue()) <= 16;
}

// Where the pixels of one colour are, and the bounds of everything drawn.
struct Ink
{
    // Bounding box of the pixels near the wanted colour, judged by near().
    QRect colored;
    // Bounding box of every pixel with any alpha at all.
    QRect drawn;
};

// Scans every pixel in the area and grows the two boxes by unioning 1 by 1 rects. An empty QRect
// unioned with a rect gives that rect, so the first hit starts each box.
Ink inkOf(const QImage& image, const QColor& color, const QRect& within = QRect())
{
    Ink ink;
    // A null within means the whole image is scanned.
    const QRect area = within.isNull() ? image.rect() : within;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > 0)
                ink.drawn |= QRect(x, y, 1, 1);
            if (near(p, color))
                ink.colored |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

struct Panel
{
    const char* name;
    // Panels with dark text, light text, and an invalid colour for a panel whose colours are
    // unknown.
    QColor text; // invalid: the panel's colours are not known
};

const Panel kPanels[] = {
    {"light panel", QColor(0x20, 0x20, 0x20)},
    {"dark panel", QColor(0xf0, 0xf0, 0xf0)},
    {"unknown panel", QColor()},
};

// A 64 by 64 icon of one colour, so any pixel a badge does not cover reads as that colour.
QIcon solidIcon(const QColor& color)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(color);
    return QIcon(pixmap);
}

} // namespace

TEST(StatusIconPainter, ANumberAloneFillsTheIconInThePanelsColour)
{
    // The height asked of a number's digits at each panel height (1x): from 22
    // pixels up eleven or more, at 16 enough to tell the digits apart.
    const struct
    {
        // Panel height at ratio 1; digitsAtLeast is the minimum height of the ink drawn in the
        // text colour.
        int height;
        int digitsAtLeast;
    } sizes[] = {{16, 7}, {22, 11}, {24, 11}, {32, 14}};
    for (const Panel& panel : kPanels) {
        const StatusIconPainter painter(panel.text);
        for (const auto& size : sizes) {
            for (const char* number : {"2163", "5000", "174\u00B0", "47\u00B0"}) {
                SCOPED_TRACE(testing::Message()
                             << panel.name << ", " << size.height << " px, " << number);
                const QPixmap pixmap =
                    painter.numberPixmap(QString::fromUtf8(number), size.height, 1.0);
                // The pixmap is exactly the panel height on both sides, at ratio 1.
                EXPECT_EQ(pixmap.size(), QSize(size.height, size.height))
                    << "a square the host does not shrink";
                const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
                // Only the exact text colour is collected, so outline pixels in another colour are
                // not counted.
                const Ink ink = inkOf(image, painter.textColor());
                ASSERT_FALSE(ink.colored.isEmpty()) << "digits in the panel's text colour";
                EXPECT_GE(ink.colored.height(), size.digitsAtLeast);
                // From 22 pixels up nothing touches the sides: two items side
                // by side do not read as one number. (At 16 pixels four digits
                // take the width; the panels that use that size space their
                // icons.)
                if (size.height >= 22 && !painter.drawsOutline()) {
                    // One free column is kept at each side. At 22 pixels, for example, the ink
                    // must stay within x 1 to 20.
                    EXPECT_GE(ink.drawn.left(), 1);
                    EXPECT_LE(ink.drawn.right(), image.width() - 2);
                }
                if (QString::fromUtf8(number).size() == 4 && number[0] != '1') {
                    // At 24 pixels, for example, the digits must span at least 18 columns.
                    EXPECT_GE(ink.colored.width(), size.height * 0.75)
                        << "the number uses the width";
                }
            }
        }
    }
    // Sharper at 2x, not blurred: drawn for the pixels, not scaled.
    const StatusIconPainter painter(Qt::black);
    // At ratio 2 a 24-pixel request yields 48 by 48 device pixels.
    EXPECT_EQ(painter.numberPixmap(QStringLiteral("2163"), 24, 2.0).size(), QSize(48, 48));
}

TEST(StatusIconPainter, UnknownPanelGetsLightTextWithADarkOutline)
{
    const StatusIconPainter painter{QColor()};
    ASSERT_TRUE(painter.drawsOutline());
    const QImage image = painter.numberPixmap(QStringLiteral("47°"), 32, 1.0).toImage();
    int light = 0;
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            // Pixels below alpha 150 are anti-aliased edges and count as neither light nor dark.
            if (c.alpha() < 150)
                continue;
            light += c.lightness() > 200;
            dark += c.lightness() < 60;
        }
    }
    // More than 20 light pixels for the text and more than 20 dark ones for the outline.
    EXPECT_GT(light, 20);
    EXPECT_GT(dark, 20);
    // With a known text colour the painter draws no outline.
    EXPECT_FALSE(StatusIconPainter(Qt::black).drawsOutline());
}

TEST(StatusIconPainter, IconsHoldEverySizeAtBothRatios)
{
    const StatusIconPainter painter(Qt::white);
    const QIcon icons[] = {
        painter.numberIcon(QStringLiteral("47°")),
        painter.linesIcon({QStringLiteral("2000"), QStringLiteral("2150")}),
        painter.modeIcon(solidIcon(Qt::blue), {QStringLiteral("M"), false}),
    };
    for (const QIcon& icon : icons) {
        const QList<QSize> sizes = icon.availableSizes();
        // Every panel height must be offered, and at ratio 2 each must come back at double size.
        for (const int height : StatusIconPainter::kPanelHeights) {
            EXPECT_TRUE(sizes.contains(QSize(height, height))) << height;
            const QPixmap sharp = icon.pixmap(QSize(height, height), 2.0);
            EXPECT_EQ(sharp.size(), QSize(2 * height, 2 * height))
                << "a drawn pixmap, not a scaled one";
        }
    }
}

TEST(StatusIconPainter, AnIconDrawsOnlyTheSizeAskedForAndOnlyOnce)
{
    const StatusIconPainter painter(Qt::white);
    const QIcon icon = painter.numberIcon(QStringLiteral("2000"));
    // Icons draw on demand, so building one draws nothing yet.
    EXPECT_EQ(painter.iconRenders(), 0) << "nothing is drawn before a host asks";

    QImage slot(26, 26, QImage::Format_ARGB32_Premultiplied);
    // The same slot is painted twice at 26 pixels, yet the count must rise only once.
    for (int i = 0; i < 2; ++i) { // a tray host painting its slot, then an expose
        slot.fill(Qt::transparent);
        QPainter host(&slot);
        icon.paint(&host, slot.rect());
    }
    EXPECT_EQ(painter.iconRenders(), 1);
    // A reading comes back to a text shown before: its image is kept.
    painter.numberIcon(QStringLiteral("2000")).pixmap(QSize(26, 26));
    // A new icon for the same text "2000" reuses the image already drawn at 26 pixels.
    EXPECT_EQ(painter.iconRenders(), 1);
    painter.numberIcon(QStringLiteral("2006")).pixmap(QSize(26, 26));
    EXPECT_EQ(painter.iconRenders(), 2);
    // What the host painted in its slot matches a direct numberPixmap of the same text and size.
    EXPECT_EQ(slot, painter.numberPixmap(QStringLiteral("2000"), 26, 1.0)
                        .toImage()
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied));

    const QPixmap sharp = icon.pixmap(QSize(24, 24), 2.0);
    // A new size and ratio, 24 pixels at 2x, is a new drawing, so the count rises to 3.
    EXPECT_EQ(painter.iconRenders(), 3);
    EXPECT_EQ(sharp.toImage(), painter.numberPixmap(QStringLiteral("2000"), 24, 2.0).toImage());
}

TEST(StatusIconPainter, TheModeIsABadgeOfItsOwnShapeAndColourOnTheIcon)
{
    const QColor blue(0, 0, 255);
    const StatusIconPainter painter(Qt::black);
    for (const int height : {16, 24}) {
        for (const bool automatic : {false, true}) {
            SCOPED_TRACE(testing::Message() << height << " px, automatic " << automatic);
            const QImage image =
                painter
                    .modePixmap(solidIcon(blue),
                                {automatic ? QStringLiteral("A") : QStringLiteral("M"), automatic},
                                height, 1.0)
                    .toImage()
                    .convertToFormat(QImage::Format_ARGB32);
            // The badge is located by the colour that belongs to its mode.
            const Ink badge = inkOf(image, StatusIconPainter::badgeColor(automatic));
            ASSERT_FALSE(badge.colored.isEmpty());
            // At 24 pixels, for example, the badge must be at least 8 wide and start at x and y of
            // 8 or more.
            EXPECT_GE(badge.colored.width(), height / 3) << "large enough to see";
            EXPECT_GE(badge.colored.left(), height / 3) << "at the lower right";
            EXPECT_GE(badge.colored.top(), height / 3);
            if (height >= 20) {
                // From 20 pixels up, white letter pixels appear inside the badge's bounds.
                EXPECT_FALSE(inkOf(image, Qt::white, badge.colored).colored.isEmpty())
                    << "the letter";
            }
            // The corner pixel (2,2) still shows the blue icon under the badge.
            EXPECT_TRUE(near(image.pixel(2, 2), blue)) << "the icon around it";
        }
    }
    // Round for automatic, square for manual: how much of the badge's bounds
    // it fills (seen large, where the shapes are clear).
    for (const bool automatic : {false, true}) {
        const QImage image =
            painter.modePixmap(solidIcon(blue), {QStringLiteral("X"), automatic}, 64, 1.0)
                .toImage()
                .convertToFormat(QImage::Format_ARGB32);
        const QRect bounds = inkOf(image, StatusIconPainter::badgeColor(automatic)).colored;
        int filled = 0;
        for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
            for (int x = bounds.left(); x <= bounds.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                // White letter pixels count as filled, so only the background around the shape
                // lowers the share.
                filled += near(p, StatusIconPainter::badgeColor(automatic)) || near(p, Qt::white);
            }
        }
        // Worked numbers: a circle fills about π/4 ≈ 0.785 of its bounding square, below 0.86,
        // while a square badge fills nearly all of it.
        const double share = filled / double(bounds.width() * bounds.height());
        EXPECT_EQ(share < 0.86, automatic) << share;
    }
    // An empty mode adds no badge, so (20,20), where a badge would sit, stays blue.
    const QImage bare = painter.modePixmap(solidIcon(blue), {}, 24, 1.0).toImage();
    EXPECT_TRUE(near(bare.pixel(20, 20), blue)) << "no mode shown, the icon alone";
}
