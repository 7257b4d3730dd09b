// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryView.h"
#include "History.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using ventaro::History;
using ventaro::HistorySample;
using ventaro::HistoryView;

namespace {

// A fixed base time in milliseconds since the epoch, so every sample's timestamp is the same on
// each run.
constexpr std::int64_t kStart = 1'700'000'000'000;
// Five seconds between samples: 120 passes span ten minutes (120 × 5000 = 600000 ms) and 720
// passes span an hour.
constexpr std::int64_t kPass = 5000;

// Builds the sample for pass n at kStart + n × kPass, with one fan; for example, n = 30 gives
// kStart + 150000.
HistorySample sampleAt(int n, std::optional<float> celsius, std::optional<int> rpm)
{
    HistorySample s;
    s.msecsSinceEpoch = kStart + n * kPass;
    s.cpuCelsius = celsius;
    s.fanCount = 1;
    s.fanRpm[0] = rpm;
    return s;
}

// Matches only fully opaque pixels whose channels each lie within 12 of the colour, so slightly
// shaded line pixels still count; for example, a red channel of 200 accepts 188 to 212.
bool near(QRgb pixel, const QColor& color)
{
    return qAlpha(pixel) == 255 && std::abs(qRed(pixel) - color.red()) <= 12 &&
           std::abs(qGreen(pixel) - color.green()) <= 12 &&
           std::abs(qBlue(pixel) - color.blue()) <= 12;
}

// Rows and columns of the pixels of one colour inside a rectangle.
struct Ink
{
    // A top of -1 with a count of 0 means no matching pixel was found.
    int top = -1;
    int bottom = -1;
    int count = 0;
};

// Scans rows from top to bottom, so top is the first row holding a match and bottom is the last;
// the column filter limits which x positions are looked at.
Ink inkOf(
    const QImage& image, const QRectF& area, const QColor& color,
    const std::function<bool(int x)>& column = [](int) { return true; })
{
    Ink ink;
    // Rounds the plot rectangle outward to whole pixels and clips it to the image, so pixel() is
    // only asked for pixels that exist.
    const QRect r = area.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (!column(x) || !near(image.pixel(x, y), color))
                continue;
            if (ink.top < 0)
                ink.top = y;
            ink.bottom = y;
            ++ink.count;
        }
    }
    return ink;
}

// Dark window and base colours with light text, so the rendered background's lightness falls below
// 128 in the dark case.
QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2d, 0x30));
    dark.setColor(QPalette::Base, QColor(0x1f, 0x20, 0x22));
    dark.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    return dark;
}

class HistoryViewTest : public ::testing::Test
{
protected:
    // A fixed 600×360 size keeps the plot geometry, and so the pixel checks, the same on every
    // run.
    HistoryViewTest()
    {
        view.setHistory(&history);
        view.resize(600, 360);
    }

    // The image starts out magenta, so pixels the view does not paint keep a known colour.
    QImage render()
    {
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        view.render(&image);
        return image;
    }

    History history;
    HistoryView view;
};

// Ten minutes: the temperature peaks at 70 and dips to 35, the fan runs
// 2000 to 5000, and ten passes (60..69) could not read the temperature.
void fillTenMinutes(History& history)
{
    // The loop runs 121 passes, from 0 to 120 inclusive, spanning exactly ten minutes, while the
    // fan climbs from 2000 to 2000 + 120 × 25 = 5000 rpm.
    for (int n = 0; n <= 120; ++n) {
        float celsius = 50;
        if (n == 30)
            celsius = 70;
        else if (n == 90)
            celsius = 35;
        // Passes 60 to 69 carry no temperature but still carry a fan reading.
        const std::optional<float> t =
            (n >= 60 && n < 70) ? std::nullopt : std::optional<float>(celsius);
        history.append(sampleAt(n, t, 2000 + n * 25));
    }
}

} // namespace

TEST_F(HistoryViewTest, ExtremesLandOnTheirRowsAndUnknownReadingsLeaveAGap)
{
    fillTenMinutes(history);
    // The loop renders twice: light with Celsius, then dark with Fahrenheit.
    for (const bool dark : {false, true}) {
        view.setPalette(dark ? darkPalette() : QApplication::palette());
        view.setUnit(dark ? HistoryView::Unit::Fahrenheit : HistoryView::Unit::Celsius);
        const QImage image = render();
        // The scale is read after the render, so it matches the frame the pixels come from.
        const HistoryView::Scale s = view.scale();
        SCOPED_TRACE(dark ? "dark, Fahrenheit" : "light, Celsius");

        EXPECT_EQ(QColor(image.pixel(2, 2)).lightness() < 128, dark)
            << "background follows the palette";
        // The window ends at pass 120 and spans ten minutes, so pass 0 maps exactly to the plot's
        // left edge.
        EXPECT_EQ(s.xForTime(kStart), s.temperaturePlot.left()) << "ten minutes end to end";
        const Ink temperature = inkOf(image, s.temperaturePlot, view.temperatureColor());
        // Extremes are converted to the current unit first; 70 °C becomes 158 °F in the Fahrenheit
        // round. The 2.5 pixel tolerance allows for the line's width.
        EXPECT_NEAR(temperature.top, s.yForTemperature(view.toUnit(70)), 2.5);
        EXPECT_NEAR(temperature.bottom, s.yForTemperature(view.toUnit(35)), 2.5);
        // The axis range strictly contains both extremes.
        EXPECT_LT(s.temperatureLow, view.toUnit(35));
        EXPECT_GT(s.temperatureHigh, view.toUnit(70));

        const Ink fan = inkOf(image, s.fanPlot, view.fanColor(0));
        EXPECT_NEAR(fan.top, s.yForRpm(5000), 2.5);
        EXPECT_NEAR(fan.bottom, s.yForRpm(2000), 2.5);

        // Strictly between the last reading before the gap and the first after it.
        const double gapLeft = s.xForTime(kStart + 59 * kPass) + 3;
        // Insetting 3 pixels from passes 59 and 70 keeps the ends of the neighbouring segments out
        // of the checked columns.
        const double gapRight = s.xForTime(kStart + 70 * kPass) - 3;
        auto inGap = [&](int x) { return x > gapLeft && x < gapRight; };
        EXPECT_EQ(inkOf(image, s.temperaturePlot, view.temperatureColor(), inGap).count, 0);
        EXPECT_GT(inkOf(image, s.fanPlot, view.fanColor(0), inGap).count, 0)
            << "the fan was read meanwhile";
    }
    // After the loop the Fahrenheit render is the last one, and 70 °C is 158 °F.
    EXPECT_NEAR(view.scale().temperatureHigh, 160, 10) << "a Fahrenheit axis";
}

TEST_F(HistoryViewTest, PassesFurtherApartThanTheGapLimitAreNotJoined)
{
    // Two minutes of passes, a quarter of an hour asleep, two more minutes.
    for (int n = 0; n < 24; ++n)
        history.append(sampleAt(n, 50, 2000));
    // Passes 24 to 203 are missing: 180 passes × 5 s = 900 s, a quarter of an hour.
    for (int n = 204; n < 228; ++n)
        history.append(sampleAt(n, 50, 2000));
    // The data spans 227 passes, or 1135 s, which is more than ten minutes, so only the hour
    // window shows both stretches.
    view.showWholeHour();
    const QImage image = render();
    const HistoryView::Scale s = view.scale();
    const double sleepLeft = s.xForTime(kStart + 23 * kPass) + 3;
    const double sleepRight = s.xForTime(kStart + 204 * kPass) - 3;
    auto asleep = [&](int x) { return x > sleepLeft && x < sleepRight; };
    EXPECT_EQ(inkOf(image, s.temperaturePlot, view.temperatureColor(), asleep).count, 0);
    EXPECT_EQ(inkOf(image, s.fanPlot, view.fanColor(0), asleep).count, 0);
    // The same scan without the column filter finds ink, so the empty stretch is not simply a
    // blank plot.
    EXPECT_GT(inkOf(image, s.temperaturePlot, view.temperatureColor()).count, 0);
}

TEST_F(HistoryViewTest, TheWholeHourShowsWhatTenMinutesLeaveOut)
{
    // An hour at 45 degrees with one spike to 90 half an hour ago.
    for (int n = 0; n < 720; ++n)
        history.append(sampleAt(n, n == 360 ? 90.0f : 45.0f, 2000));
    // By default the view shows ten minutes, passes 600 to 719, which leaves out the spike at pass
    // 360.
    EXPECT_FALSE(view.showsWholeHour());
    render();
    EXPECT_LT(view.scale().temperatureHigh, 90) << "the spike is outside the last ten minutes";

    view.setShowsWholeHour(true);
    const QImage image = render();
    const HistoryView::Scale s = view.scale();
    EXPECT_GT(s.temperatureHigh, 90);
    // In the hour window, the plot's left edge sits kWholeHourMsecs before the last sample.
    EXPECT_NEAR(s.xForTime(kStart + 719 * kPass - HistoryView::kWholeHourMsecs),
                s.temperaturePlot.left(), 0.01);
    const Ink temperature = inkOf(image, s.temperaturePlot, view.temperatureColor());
    EXPECT_NEAR(temperature.top, s.yForTemperature(90), 2.5);
    const double spikeX = s.xForTime(kStart + 360 * kPass);
    // Columns within 3 pixels of the spike's x position.
    auto nearSpike = [&](int x) { return std::abs(x - spikeX) <= 3; };
    // The topmost ink near the spike is the topmost ink anywhere, so the peak comes from pass 360.
    EXPECT_NEAR(inkOf(image, s.temperaturePlot, view.temperatureColor(), nearSpike).top,
                temperature.top, 1);
}

TEST_F(HistoryViewTest, GuidesWidenTheAxisAndShowInTheirColours)
{
    fillTenMinutes(history);
    // The warning at 95 lies above the highest reading (70), and the band from 20 to 60 reaches
    // below the lowest (35), so both can only fit by widening the axis.
    view.setWarningTemperature(95.0);
    view.setAutomaticBand(std::make_pair(20.0, 60.0));
    const QImage image = render();
    const HistoryView::Scale s = view.scale();
    EXPECT_GE(s.temperatureHigh, 95);
    EXPECT_LE(s.temperatureLow, 20);
    // The warning line is dashed: find it on its row, left of any series.
    const int row = static_cast<int>(std::lround(s.yForTemperature(95)));
    // The sample is taken 3 pixels in from the plot's left edge, on the row for 95.
    const QColor line = QColor(image.pixel(static_cast<int>(s.temperaturePlot.left()) + 3, row));
    EXPECT_GT(line.red(), line.green() + 60) << "a red warning line at 95";
    // Inside the band the background is tinted, above it not.
    const int x = static_cast<int>(s.temperaturePlot.right()) - 2;
    // Near the right edge the series sits around 50, so rows for 25 (inside the band) and 85
    // (above it) show background rather than the line.
    const QColor inBand(image.pixel(x, static_cast<int>(s.yForTemperature(25))));
    const QColor above(image.pixel(x, static_cast<int>(s.yForTemperature(85))));
    EXPECT_GT(inBand.green(), inBand.red());
    EXPECT_NE(inBand.rgb(), above.rgb());

    // Clearing both guides lets the axis shrink back to the data alone.
    view.setWarningTemperature(std::nullopt);
    view.setAutomaticBand(std::nullopt);
    render();
    EXPECT_LT(view.scale().temperatureHigh, 95);
}

TEST_F(HistoryViewTest, HoverPicksTheNearestSampleAndSaysWhatIsUnknown)
{
    fillTenMinutes(history);
    // An extra pass 121 with no CPU reading, two fans of which only the first is set, and a target
    // and a minimum speed.
    history.append([] {
        HistorySample s = sampleAt(121, std::nullopt, 3000);
        s.fanCount = 2;
        s.targetRpm = 3200;
        s.minimumRpm = 3100;
        return s;
    }());
    render();
    const HistoryView::Scale s = view.scale();
    // Sends a synthetic mouse move at the vertical middle of the temperature plot.
    auto hoverAt = [&](double x) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, s.temperaturePlot.center().y()),
                         view.mapToGlobal(QPointF(x, 0)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
    };
    // Pass 30 is nearest because 2000 ms is less than half of kPass.
    hoverAt(s.xForTime(kStart + 30 * kPass + 2000)); // a little right of pass 30
    ASSERT_TRUE(view.hoveredIndex().has_value());
    EXPECT_EQ(history.at(*view.hoveredIndex()).msecsSinceEpoch, kStart + 30 * kPass);
    EXPECT_TRUE(
        view.describe(history.at(*view.hoveredIndex())).contains(QStringLiteral("CPU: 70.0 °C")));

    // The right edge of the plot is nearest to the latest sample, pass 121.
    hoverAt(s.temperaturePlot.right());
    ASSERT_TRUE(view.hoveredIndex().has_value());
    const QString latest = view.describe(history.at(*view.hoveredIndex()));
    for (const char* part : {"CPU: unknown", "Fan 1: 3000 rpm", "Fan 2: unknown",
                             "Target: 3200 rpm", "Minimum: 3100 rpm"})
        EXPECT_TRUE(latest.contains(QString::fromUtf8(part)))
            << part << " in " << latest.toStdString();
    // Rendering while a sample is hovered still gives a non-null image.
    EXPECT_NE(render(), QImage()) << "the overlay draws";

    // Leaving the widget clears the hovered sample.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.hoveredIndex().has_value());
}

TEST_F(HistoryViewTest, TheFollowedSensorIsASecondLineWhileItIsNotTheCpu)
{
    // The CPU at 50 throughout; automatic control follows the GPU at 80 for
    // the first half, the CPU for the rest, and the GPU reads nothing at pass 20.
    for (int n = 0; n <= 120; ++n) {
        // Passes 0 to 60 follow the sensor "TG0D"; pass 20 has the key but no reading.
        HistorySample sample = sampleAt(n, 50.0f, 2000);
        if (n <= 60) {
            sample.followedKey = {'T', 'G', '0', 'D'};
            if (n != 20)
                sample.followedCelsius = 80.0f;
        }
        history.append(sample);
    }
    // describe() uses the namer to turn a sensor key into the label it prints.
    view.setSensorNamer([](const QByteArray& key) {
        return key == "TG0D" ? QStringLiteral("GPU diode") : QString::fromLatin1(key);
    });
    const QImage image = render();
    const HistoryView::Scale s = view.scale();
    EXPECT_GT(s.temperatureHigh, 80);
    // Builds a column filter for the columns strictly between two passes, inset 3 pixels at each
    // end; it holds s by reference, and s outlives every use.
    auto columns = [&](int from, int to) {
        return [&s, from, to](int x) {
            return x > s.xForTime(kStart + from * kPass) + 3 &&
                   x < s.xForTime(kStart + to * kPass) - 3;
        };
    };
    // Passes 25 to 55 stay clear of the missing reading at 20 and of the switch after 60.
    const Ink followed = inkOf(image, s.temperaturePlot, view.followedColor(), columns(25, 55));
    EXPECT_GT(followed.count, 0);
    EXPECT_NEAR(followed.top, s.yForTemperature(80), 2.5);
    EXPECT_NEAR(followed.bottom, s.yForTemperature(80), 2.5);
    // After pass 60 no key is followed, so no second line is drawn.
    EXPECT_EQ(inkOf(image, s.temperaturePlot, view.followedColor(), columns(65, 120)).count, 0)
        << "following the CPU, its line alone";
    // With pass 20 unknown, nothing in the followed colour joins passes 19 and 21.
    EXPECT_EQ(inkOf(image, s.temperaturePlot, view.followedColor(), columns(19, 21)).count, 0)
        << "an unknown reading leaves a gap";

    EXPECT_TRUE(view.describe(history.at(30)).contains(QStringLiteral("GPU diode: 80.0 °C")));
    EXPECT_TRUE(view.describe(history.at(20)).contains(QStringLiteral("GPU diode: unknown")));
    EXPECT_FALSE(view.describe(history.at(90)).contains(QStringLiteral("GPU")));
}

namespace {

// Counts paint events and otherwise paints exactly as HistoryView does.
class CountingView : public HistoryView
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        HistoryView::paintEvent(event);
    }
};

} // namespace

TEST(HistoryViewRepaint, OnlyWhileVisibleAndOnlyWhenTold)
{
    History history;
    CountingView view;
    view.setHistory(&history);
    view.resize(300, 200);
    // Lets any initial paint happen before the baseline count is taken.
    QApplication::processEvents();
    const int before = view.paints;

    history.append(sampleAt(0, 50, 2000));
    // While the view is hidden, announcing a new sample causes no paint.
    view.sampleAdded();
    QApplication::processEvents();
    EXPECT_EQ(view.paints, before) << "a hidden graph does not paint";

    view.show();
    QApplication::processEvents();
    const int shown = view.paints;
    // A second round of events with no new data adds no paint.
    QApplication::processEvents();
    EXPECT_EQ(view.paints, shown) << "nothing new, no paint";
    history.append(sampleAt(1, 51, 2000));
    view.sampleAdded();
    QApplication::processEvents();
    // Once the view is shown, each announced sample causes exactly one paint.
    EXPECT_EQ(view.paints, shown + 1);
    view.hide();
}
