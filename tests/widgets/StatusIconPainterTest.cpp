#include "StatusIconPainter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using ventaro::StatusIconPainter;

namespace {

bool near(QRgb pixel, const QColor& color, int alphaAtLeast = 250)
{
    return qAlpha(pixel) >= alphaAtLeast && std::abs(qRed(pixel) - color.red()) <= 16 &&
           std::abs(qGreen(pixel) - color.green()) <= 16 &&
           std::abs(qBlue(pixel) - color.blue()) <= 16;
}

// Where the pixels of one colour are, and the bounds of everything drawn.
struct Ink
{
    QRect colored;
    QRect drawn;
};

Ink inkOf(const QImage& image, const QColor& color, const QRect& within = QRect())
{
    Ink ink;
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
    QColor text; // invalid: the panel's colours are not known
};

const Panel kPanels[] = {
    {"light panel", QColor(0x20, 0x20, 0x20)},
    {"dark panel", QColor(0xf0, 0xf0, 0xf0)},
    {"unknown panel", QColor()},
};

QIcon solidIcon(const QColor& color)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(color);
    return QIcon(pixmap);
}

} // namespace

TEST(StatusIconPainter, ReadingsAreSquareFillTheWidthAndStackValueOverUnit)
{
    for (const Panel& panel : kPanels) {
        const StatusIconPainter painter(panel.text);
        for (const int height : StatusIconPainter::kPanelHeights) {
            for (const qreal dpr : StatusIconPainter::kDevicePixelRatios) {
                SCOPED_TRACE(testing::Message()
                             << panel.name << ", " << height << " px at " << dpr);
                const QPixmap pixmap =
                    painter.valuePixmap(QStringLiteral("2000"), QStringLiteral("rpm"), height, dpr);
                const int side = static_cast<int>(std::lround(height * dpr));
                EXPECT_EQ(pixmap.size(), QSize(side, side)) << "a square the host does not shrink";
                EXPECT_EQ(pixmap.devicePixelRatio(), dpr);

                const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
                const Ink ink = inkOf(image, painter.textColor());
                ASSERT_FALSE(ink.colored.isEmpty()) << "text in the panel's colour";
                EXPECT_TRUE(image.rect().contains(ink.drawn));
                EXPECT_GE(ink.colored.width(), side * 0.6) << "the number uses the width";
                // The digits are tall enough to read: near a third of the height or more.
                const Ink upper = inkOf(image, painter.textColor(), QRect(0, 0, side, side / 2));
                const Ink lower = inkOf(image, painter.textColor(),
                                        QRect(0, side * 2 / 3, side, side - side * 2 / 3));
                EXPECT_GE(upper.colored.height(), side * 0.3);
                EXPECT_FALSE(lower.colored.isEmpty()) << "the unit below";
            }
        }
    }
}

TEST(StatusIconPainter, UnknownPanelGetsLightTextWithADarkOutline)
{
    const StatusIconPainter painter{QColor()};
    ASSERT_TRUE(painter.drawsOutline());
    const QImage image =
        painter.valuePixmap(QStringLiteral("47"), QStringLiteral("°C"), 32, 1.0).toImage();
    int light = 0;
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() < 150)
                continue;
            light += c.lightness() > 200;
            dark += c.lightness() < 60;
        }
    }
    EXPECT_GT(light, 20);
    EXPECT_GT(dark, 20);
    EXPECT_FALSE(StatusIconPainter(Qt::black).drawsOutline());
}

TEST(StatusIconPainter, IconsHoldEverySizeAtBothRatios)
{
    const StatusIconPainter painter(Qt::white);
    const QIcon icons[] = {
        painter.valueIcon(QStringLiteral("47"), QStringLiteral("°C")),
        painter.linesIcon({QStringLiteral("2000"), QStringLiteral("2150")}),
        painter.modeIcon(solidIcon(Qt::blue), QStringLiteral("MANUAL")),
    };
    for (const QIcon& icon : icons) {
        const QList<QSize> sizes = icon.availableSizes();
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
    const QIcon icon = painter.valueIcon(QStringLiteral("2000"), QStringLiteral("rpm"));
    EXPECT_EQ(painter.iconRenders(), 0) << "nothing is drawn before a host asks";

    QImage slot(26, 26, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 2; ++i) { // a tray host painting its slot, then an expose
        slot.fill(Qt::transparent);
        QPainter host(&slot);
        icon.paint(&host, slot.rect());
    }
    EXPECT_EQ(painter.iconRenders(), 1);
    // A reading comes back to a text shown before: its image is kept.
    painter.valueIcon(QStringLiteral("2000"), QStringLiteral("rpm")).pixmap(QSize(26, 26));
    EXPECT_EQ(painter.iconRenders(), 1);
    painter.valueIcon(QStringLiteral("2006"), QStringLiteral("rpm")).pixmap(QSize(26, 26));
    EXPECT_EQ(painter.iconRenders(), 2);
    EXPECT_EQ(slot, painter.valuePixmap(QStringLiteral("2000"), QStringLiteral("rpm"), 26, 1.0)
                        .toImage()
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied));

    const QPixmap sharp = icon.pixmap(QSize(24, 24), 2.0);
    EXPECT_EQ(painter.iconRenders(), 3);
    EXPECT_EQ(
        sharp.toImage(),
        painter.valuePixmap(QStringLiteral("2000"), QStringLiteral("rpm"), 24, 2.0).toImage());
}

TEST(StatusIconPainter, ModeTextLiesOnAPlateOverTheLowerPartOfTheIcon)
{
    const QColor blue(0, 0, 255);
    for (const Panel& panel : kPanels) {
        const StatusIconPainter painter(panel.text);
        for (const char* mode : {"MANUAL", "AUTO"}) {
            SCOPED_TRACE(testing::Message() << panel.name << ", " << mode);
            const QImage image =
                painter.modePixmap(solidIcon(blue), QString::fromLatin1(mode), 22, 2.0)
                    .toImage()
                    .convertToFormat(QImage::Format_ARGB32);
            const Ink text = inkOf(image, painter.textColor());
            ASSERT_FALSE(text.colored.isEmpty());
            EXPECT_GE(text.colored.top(), image.height() / 2) << "only on the plate";
            EXPECT_GE(text.colored.width(), image.width() / 2);
            EXPECT_TRUE(near(image.pixel(image.width() / 2, 4), blue))
                << "the icon above the plate";
        }
    }
    const StatusIconPainter painter(Qt::white);
    const QImage bare = painter.modePixmap(solidIcon(blue), QString(), 24, 1.0).toImage();
    EXPECT_TRUE(inkOf(bare, Qt::white).colored.isEmpty()) << "no mode text, the icon alone";
    EXPECT_TRUE(near(bare.pixel(12, 20), blue));
}
