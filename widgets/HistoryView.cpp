// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryView.h"

#include "History.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ventaro {

namespace {

// Pen width of the main series (CPU and each fan), also used for their legend strokes.
constexpr double kSeriesWidth = 2.0;

// The smallest step from the list that gives at most maxTicks ticks.
double tickStep(double range, std::initializer_list<double> steps, int maxTicks)
{
    // Steps are tried in the order given, so the list must ascend; e.g. range 40 with {5, 10, 20,
    // 25, 50} and 5 ticks: 40/5 = 8 is too many, 40/10 = 4 fits, giving 10.
    for (double step : steps) {
        if (range / step <= maxTicks)
            return step;
    }
    // When no step fits, the largest is used even though it gives more than maxTicks ticks.
    return *(steps.end() - 1);
}

// Widens [low, high] outward to whole steps, with a margin and a minimum size.
std::pair<double, double> niceRange(double low, double high, double step, double margin,
                                    double minSize)
{
    // Example: low 42.3, high 67.8, step 5, margin 2 gives floor(40.3/5)*5 = 40 and ceil(69.8/5)*5
    // = 70. A flat 50..50 gives 45..55, exactly minSize, so the loop below does not run.
    low = std::floor((low - margin) / step) * step;
    high = std::ceil((high + margin) / step) * step;
    while (high - low < minSize) {
        low -= step;
        high += step;
    }
    return {low, high};
}

bool isDark(const QPalette& palette)
{
    // Lightness is on Qt's 0..255 scale, so 128 splits the Base colour at its midpoint.
    return palette.color(QPalette::Base).lightness() < 128;
}

QFont smallFont(const QFont& font)
{
    QFont small = font;
    // pointSizeF() is not positive for a pixel-sized font, so that case shrinks the pixel size
    // instead; both shrink to 85%, with floors of 7 pt or 9 px.
    if (small.pointSizeF() > 0)
        small.setPointSizeF(std::max(7.0, small.pointSizeF() * 0.85));
    else
        small.setPixelSize(std::max(9, small.pixelSize() * 85 / 100));
    return small;
}

} // namespace

// Colours for one paint, all derived from the current palette.
struct HistoryView::Colors
{
    QColor base;
    QColor text;
    QColor grid;
    QColor temperature;
    QColor followed;
    std::array<QColor, HistorySample::kMaxFans> fans;
    QColor warning;
    QColor band;
    QColor target;
    QColor minimum;
};

// Rebuilt from the palette on every call rather than cached, so a palette change shows on the next
// paint with no other bookkeeping.
HistoryView::Colors HistoryView::colors() const
{
    const QPalette& pal = palette();
    Colors c;
    c.base = pal.color(QPalette::Base);
    c.text = pal.color(QPalette::Text);
    c.grid = c.text;
    c.grid.setAlpha(40);
    // Hues that keep their contrast on either background.
    if (isDark(pal)) {
        c.temperature = QColor(0xff, 0x8a, 0x4c);
        c.followed = QColor(0xff, 0xd4, 0x3b);
        c.fans = {QColor(0x4d, 0xab, 0xf7), QColor(0x38, 0xd9, 0xa9), QColor(0xb1, 0x97, 0xfc),
                  QColor(0xf7, 0x83, 0xac)};
        c.warning = QColor(0xff, 0x6b, 0x6b);
        c.band = QColor(0x69, 0xdb, 0x7c, 48);
    } else {
        c.temperature = QColor(0xd9, 0x48, 0x0f);
        c.followed = QColor(0xa6, 0x75, 0x00);
        c.fans = {QColor(0x1c, 0x7e, 0xd6), QColor(0x0c, 0xa6, 0x78), QColor(0x70, 0x48, 0xe8),
                  QColor(0xd6, 0x33, 0x6c)};
        c.warning = QColor(0xe0, 0x31, 0x31);
        c.band = QColor(0x2f, 0x9e, 0x44, 40);
    }
    c.target = c.text;
    c.target.setAlpha(150);
    // The minimum speed is the one written for the first fan, so its line shares fan 0's colour.
    c.minimum = c.fans[0];
    return c;
}

QColor HistoryView::temperatureColor() const
{
    return colors().temperature;
}

QColor HistoryView::followedColor() const
{
    return colors().followed;
}

QColor HistoryView::fanColor(int fan) const
{
    const Colors c = colors();
    // The index is clamped to the four entries, so a negative or too-large fan number gets the
    // first or last fan's colour.
    return c.fans[std::size_t(std::clamp(fan, 0, int(c.fans.size()) - 1))];
}

HistoryView::HistoryView(QWidget* parent) : QWidget(parent)
{
    // Mouse tracking delivers moves without a button held, which the hover readout needs; the
    // opaque-paint attribute is backed by paintEvent filling the whole rect with Base first.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HistoryView::setHistory(const History* history)
{
    m_history = history;
    // A hover position may point at a sample of the old history, so it is dropped.
    m_hoverX.reset();
    update();
}

void HistoryView::setUnit(Unit unit)
{
    m_unit = unit;
    update();
}

void HistoryView::setWarningTemperature(std::optional<double> celsius)
{
    m_warningCelsius = celsius;
    update();
}

void HistoryView::setAutomaticBand(std::optional<std::pair<double, double>> celsius)
{
    // Stored low first, high second; drawGuides takes the band's top from second and its bottom
    // from first.
    if (celsius && celsius->first > celsius->second)
        std::swap(celsius->first, celsius->second);
    m_bandCelsius = celsius;
    update();
}

void HistoryView::setSensorNamer(SensorNamer namer)
{
    m_sensorNamer = std::move(namer);
    update();
}

QString HistoryView::sensorName(const HistorySample& sample) const
{
    // All four key bytes are taken, zero bytes included, and passed to the namer; without a namer
    // they are shown as Latin-1.
    const QByteArray key(sample.followedKey.data(),
                         static_cast<qsizetype>(sample.followedKey.size()));
    return m_sensorNamer ? m_sensorNamer(key) : QString::fromLatin1(key);
}

QString HistoryView::followedName(const Scale& s) const
{
    // Walks from the latest sample back to the first one in the visible window and names the most
    // recent that follows another sensor; the result is empty when none in the window does.
    for (std::size_t i = m_history->size(); i > m_history->firstAtOrAfter(s.startMsecs); --i) {
        if (m_history->at(i - 1).followsAnotherSensor())
            return sensorName(m_history->at(i - 1));
    }
    return {};
}

void HistoryView::setMaxGapMsecs(std::int64_t msecs)
{
    // Clamped to at least 1 ms; samples further apart than this are drawn as separate runs.
    m_maxGapMsecs = std::max<std::int64_t>(msecs, 1);
    update();
}

void HistoryView::setShowsWholeHour(bool wholeHour)
{
    if (wholeHour == m_wholeHour)
        return;
    m_wholeHour = wholeHour;
    update();
    emit showsWholeHourChanged(wholeHour);
}

void HistoryView::sampleAdded()
{
    // A hidden view skips the repaint; Qt paints it when it is shown again.
    if (isVisible())
        update();
}

double HistoryView::toUnit(double celsius) const
{
    // Example: 80 °C gives 80 * 9 / 5 + 32 = 176 °F. Ranges, ticks and labels are all computed in
    // the resulting unit.
    return m_unit == Unit::Fahrenheit ? celsius * 9.0 / 5.0 + 32.0 : celsius;
}

double HistoryView::Scale::xForTime(std::int64_t msecs) const
{
    // The span is at least 1 ms to avoid division by zero. Example: in a 3,600,000 ms window, a
    // sample 1,800,000 ms after the start lands at the plot's horizontal middle.
    const double span = static_cast<double>(std::max<std::int64_t>(endMsecs - startMsecs, 1));
    return temperaturePlot.left() +
           static_cast<double>(msecs - startMsecs) / span * temperaturePlot.width();
}

double HistoryView::Scale::yForTemperature(double inUnit) const
{
    // Screen y grows downward, so higher values are subtracted from the bottom; niceRange's
    // minimum size keeps temperatureHigh above temperatureLow.
    return temperaturePlot.bottom() - (inUnit - temperatureLow) /
                                          (temperatureHigh - temperatureLow) *
                                          temperaturePlot.height();
}

double HistoryView::Scale::yForRpm(double rpm) const
{
    // The same mapping on the fan plot, with rpmLow at the bottom edge.
    return fanPlot.bottom() - (rpm - rpmLow) / (rpmHigh - rpmLow) * fanPlot.height();
}

int HistoryView::fanCount() const
{
    if (!m_history || m_history->empty())
        return 0;
    return std::min<int>(m_history->latest().fanCount, static_cast<int>(HistorySample::kMaxFans));
}

HistoryView::Scale HistoryView::scale() const
{
    Scale s;
    const QFontMetricsF fm(smallFont(font()));
    // The left margin fits a four-digit axis label plus 10 px. Example: with a 15 px line height
    // and a 300 px tall widget, top is 21, gap 25 and bottom 23, leaving 231 px; round(231 * 0.55)
    // = 127 go to temperatures and 104 to fans.
    const double left = fm.horizontalAdvance(QStringLiteral("8888")) + 10;
    const double right = 12;
    const double top = fm.height() + 6;
    const double gap = fm.height() + 10;
    const double bottom = fm.height() + 8;
    const double plotHeight = std::max(20.0, height() - top - gap - bottom);
    const double width = std::max(20.0, this->width() - left - right);
    const double temperatureHeight = std::round(plotHeight * 0.55);
    s.temperaturePlot = QRectF(left, top, width, temperatureHeight);
    s.fanPlot = QRectF(left, top + temperatureHeight + gap, width, plotHeight - temperatureHeight);

    // The window ends at the latest sample, not at the current time, so a stalled monitor keeps
    // its last readings on screen; with no history the window ends at 0.
    s.endMsecs = (m_history && !m_history->empty()) ? m_history->latest().msecsSinceEpoch : 0;
    s.startMsecs = s.endMsecs - spanMsecs();

    // Infinite starting values: the first real value replaces them, and a bound that is still
    // infinite afterwards means nothing was found.
    double tLow = std::numeric_limits<double>::infinity();
    double tHigh = -tLow;
    double rLow = tLow;
    double rHigh = -tLow;
    auto addTemperature = [&](double celsius) {
        tLow = std::min(tLow, toUnit(celsius));
        tHigh = std::max(tHigh, toUnit(celsius));
    };
    auto addRpm = [&](std::optional<int> rpm) {
        if (rpm) {
            rLow = std::min(rLow, double(*rpm));
            rHigh = std::max(rHigh, double(*rpm));
        }
    };
    if (m_history) {
        const int fans = fanCount();
        // Only samples inside the window set the ranges; the one earlier sample that drawSeries
        // draws does not, and its line is clipped instead.
        for (std::size_t i = m_history->firstAtOrAfter(s.startMsecs); i < m_history->size(); ++i) {
            const HistorySample& sample = m_history->at(i);
            if (sample.cpuCelsius)
                addTemperature(double(*sample.cpuCelsius));
            if (sample.followedCelsius)
                addTemperature(double(*sample.followedCelsius));
            for (int f = 0; f < fans; ++f)
                addRpm(sample.fanRpm[std::size_t(f)]);
            addRpm(sample.targetRpm);
            addRpm(sample.minimumRpm);
        }
    }
    // The warning line and the automatic band widen the range too, so the guides stay inside the
    // plot.
    if (m_warningCelsius)
        addTemperature(*m_warningCelsius);
    if (m_bandCelsius) {
        addTemperature(m_bandCelsius->first);
        addTemperature(m_bandCelsius->second);
    }
    // Defaults when there is nothing to range: 30..80 °C (in the display unit) and 1000..6000 rpm.
    if (!std::isfinite(tLow)) {
        tLow = toUnit(30);
        tHigh = toUnit(80);
    }
    if (!std::isfinite(rLow)) {
        rLow = 1000;
        rHigh = 6000;
    }
    // Temperatures snap to 5-degree steps with a 2-degree margin and a span of at least 10; speeds
    // snap to 500 rpm with a 100 rpm margin and a span of at least 1000.
    std::tie(s.temperatureLow, s.temperatureHigh) = niceRange(tLow, tHigh, 5, 2, 10);
    std::tie(s.rpmLow, s.rpmHigh) = niceRange(rLow, rHigh, 500, 100, 1000);
    // Widening can go below zero, e.g. a low of 0 gives floor(-100 / 500) * 500 = -500, so the
    // bottom is raised to 0.
    s.rpmLow = std::max(0.0, s.rpmLow);
    return s;
}

std::size_t HistoryView::firstDrawnIndex(const Scale& s) const
{
    // One sample before the window, so a line enters from the left edge.
    const std::size_t first = m_history->firstAtOrAfter(s.startMsecs);
    return first > 0 ? first - 1 : 0;
}

std::optional<std::size_t> HistoryView::hoveredIndex() const
{
    if (!m_hoverX || !m_history || m_history->empty())
        return std::nullopt;
    const Scale s = scale();
    const QRectF plot = s.temperaturePlot;
    if (*m_hoverX < plot.left() || *m_hoverX > plot.right())
        return std::nullopt;
    // The pointer's x maps back to a time linearly over the window, the inverse of xForTime.
    const auto at =
        s.startMsecs +
        std::int64_t(std::llround((*m_hoverX - plot.left()) / plot.width() * double(spanMsecs())));
    const std::size_t after = m_history->firstAtOrAfter(at);
    std::size_t best = std::min(after, m_history->size() - 1);
    // Chooses the nearer of the sample just before that time and the one at or after it; on equal
    // distance the later one wins. Example: at 10,000, between samples at 7,000 and 12,000, 3,000
    // is not below 2,000, so 12,000 is chosen.
    if (after > 0 && (after == m_history->size() || at - m_history->at(after - 1).msecsSinceEpoch <
                                                        m_history->at(after).msecsSinceEpoch - at))
        best = after - 1;
    // The nearest sample can be the one before the window, whose point is clipped off the plot, so
    // no hover is shown then.
    if (m_history->at(best).msecsSinceEpoch < s.startMsecs)
        return std::nullopt;
    return best;
}

QString HistoryView::describe(const HistorySample& sample) const
{
    QStringList lines;
    lines << QDateTime::fromMSecsSinceEpoch(sample.msecsSinceEpoch)
                 .toString(QStringLiteral("HH:mm:ss"));
    const QString unitText =
        m_unit == Unit::Fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
    lines
        << (sample.cpuCelsius
                ? tr("CPU: %1 %2").arg(toUnit(double(*sample.cpuCelsius)), 0, 'f', 1).arg(unitText)
                : tr("CPU: unknown"));
    if (sample.followsAnotherSensor()) {
        const QString name = sensorName(sample);
        lines << (sample.followedCelsius
                      ? tr("%1: %2 %3")
                            .arg(name)
                            .arg(toUnit(double(*sample.followedCelsius)), 0, 'f', 1)
                            .arg(unitText)
                      : tr("%1: unknown").arg(name));
    }
    const int fans = std::min<int>(sample.fanCount, int(HistorySample::kMaxFans));
    for (int f = 0; f < fans; ++f) {
        const auto rpm = sample.fanRpm[std::size_t(f)];
        lines << (rpm ? tr("Fan %1: %2 rpm").arg(f + 1).arg(*rpm)
                      : tr("Fan %1: unknown").arg(f + 1));
    }
    if (sample.targetRpm)
        lines << tr("Target: %1 rpm").arg(*sample.targetRpm);
    if (sample.minimumRpm)
        lines << tr("Minimum: %1 rpm").arg(*sample.minimumRpm);
    return lines.join(QLatin1Char('\n'));
}

void HistoryView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(smallFont(font()));
    const Colors c = colors();
    // Every pixel is painted here, which the opaque-paint attribute set in the constructor relies
    // on.
    painter.fillRect(rect(), c.base);
    const Scale s = scale();
    // Guides go first so the band and warning line lie beneath the grid, frame and series; the
    // legend and the hover readout are drawn last, on top.
    drawGuides(painter, s, c);
    drawFrame(painter, s, c);
    // Without samples, the frame still shows, using the ranges scale() falls back to.
    if (!m_history || m_history->empty()) {
        painter.setPen(c.text);
        painter.drawText(s.temperaturePlot, Qt::AlignCenter, tr("No readings yet"));
        return;
    }
    drawSeries(painter, s, c);
    drawLegend(painter, s, c);
    drawHover(painter, s, c);
}

void HistoryView::drawFrame(QPainter& painter, const Scale& s, const Colors& c) const
{
    const QFontMetricsF fm(painter.font());
    const QString unitText =
        m_unit == Unit::Fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
    auto horizontalTicks = [&](const QRectF& plot, double low, double high, double step, auto yOf,
                               const QString& suffix) {
        // The first tick is the first multiple of step at or above low; the 1e-9 keeps a tick at
        // exactly high from being lost to float rounding.
        for (double v = std::ceil(low / step) * step; v <= high + 1e-9; v += step) {
            // Rounding and adding 0.5 centres a 1 px line on a pixel row, so it is drawn sharp
            // under antialiasing.
            const double y = std::round(yOf(v)) + 0.5;
            painter.setPen(QPen(c.grid, 1));
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            painter.setPen(c.text);
            // The label box spans the left margin and ends 4 px before the plot, right-aligned
            // against it.
            const QRectF label(0, y - fm.height() / 2, plot.left() - 4, fm.height());
            painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, QString::number(v) + suffix);
        }
    };
    // At most 5 temperature and 4 speed intervals; e.g. a range of 40..70 gives 30 / 5 = 6
    // intervals with step 5, so 10 is used.
    const double tStep = tickStep(s.temperatureHigh - s.temperatureLow, {5, 10, 20, 25, 50}, 5);
    horizontalTicks(
        s.temperaturePlot, s.temperatureLow, s.temperatureHigh, tStep,
        [&](double v) { return s.yForTemperature(v); }, QStringLiteral("°"));
    const double rStep = tickStep(s.rpmHigh - s.rpmLow, {500, 1000, 2000, 5000}, 4);
    horizontalTicks(
        s.fanPlot, s.rpmLow, s.rpmHigh, rStep, [&](double v) { return s.yForRpm(v); }, QString());

    // Plot titles sit above each plot's left edge.
    painter.setPen(c.text);
    // With a second sensor's line the plot is no longer the CPU's alone.
    const bool followed = m_history && !followedName(s).isEmpty();
    painter.drawText(QPointF(s.temperaturePlot.left(), s.temperaturePlot.top() - 4),
                     followed ? tr("Temperatures (%1)").arg(unitText)
                              : tr("CPU temperature (%1)").arg(unitText));
    painter.drawText(QPointF(s.fanPlot.left(), s.fanPlot.top() - 4), tr("Fan speed (rpm)"));

    // Time ticks on whole minutes; the labels read as the clock did.
    const std::int64_t step = m_wholeHour ? 10 * 60 * 1000 : 2 * 60 * 1000;
    // Ticks sit on multiples of step counted from the epoch, starting after startMsecs; a tick
    // exactly at startMsecs is skipped.
    for (std::int64_t t = (s.startMsecs / step + 1) * step; t <= s.endMsecs; t += step) {
        const double x = std::round(s.xForTime(t)) + 0.5;
        painter.setPen(QPen(c.grid, 1));
        painter.drawLine(QPointF(x, s.temperaturePlot.top()),
                         QPointF(x, s.temperaturePlot.bottom()));
        painter.drawLine(QPointF(x, s.fanPlot.top()), QPointF(x, s.fanPlot.bottom()));
        painter.setPen(c.text);
        const QString label = QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("HH:mm"));
        const double w = fm.horizontalAdvance(label);
        painter.drawText(
            QPointF(std::clamp(x - w / 2, 0.0, width() - w), s.fanPlot.bottom() + fm.ascent() + 4),
            label);
    }
    QColor border = c.text;
    border.setAlpha(110);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel growth puts the 1 px border just around the plot area instead of across its
    // edge pixels.
    painter.drawRect(s.temperaturePlot.adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.drawRect(s.fanPlot.adjusted(-0.5, -0.5, 0.5, 0.5));
}

void HistoryView::drawGuides(QPainter& painter, const Scale& s, const Colors& c) const
{
    const QRectF plot = s.temperaturePlot;
    if (m_bandCelsius) {
        // The band's high end maps to the smaller y, so it gives the top of the rectangle.
        const double top = s.yForTemperature(toUnit(m_bandCelsius->second));
        const double bottom = s.yForTemperature(toUnit(m_bandCelsius->first));
        painter.fillRect(QRectF(plot.left(), top, plot.width(), bottom - top), c.band);
    }
    if (m_warningCelsius) {
        const double y = s.yForTemperature(toUnit(*m_warningCelsius));
        painter.setPen(QPen(c.warning, 1.5, Qt::DashLine));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
}

namespace {

// Draws one series as polylines, broken wherever pointOf gives nothing, time
// steps back, or two samples are further apart than maxGap. A reading with no
// neighbour still shows, as a dot.
template <typename PointOf>
void drawBrokenLine(QPainter& painter, const History& history, std::size_t from,
                    std::int64_t maxGap, const QPen& pen, PointOf pointOf)
{
    painter.setPen(pen);
    // The brush colours the dots drawn for lone points; it is cleared at the end so later shapes
    // are not filled.
    painter.setBrush(pen.color());
    QPolygonF run;
    auto flush = [&] {
        if (run.size() == 1)
            painter.drawEllipse(run.front(), pen.widthF() / 2, pen.widthF() / 2);
        else if (run.size() > 1)
            painter.drawPolyline(run);
        run.clear();
    };
    std::int64_t previous = 0;
    for (std::size_t i = from; i < history.size(); ++i) {
        const HistorySample& sample = history.at(i);
        const std::optional<QPointF> point = pointOf(sample);
        // A sample joins the current run only when it is strictly later than the previous sample
        // and within maxGap. Example: with maxGap 12,000 and samples at 0, 5,000 and 20,000, the
        // first two form a line and the third starts a new run.
        const bool joins = !run.isEmpty() && sample.msecsSinceEpoch > previous &&
                           sample.msecsSinceEpoch - previous <= maxGap;
        if (!point || !joins)
            flush();
        if (point)
            run.append(*point);
        previous = sample.msecsSinceEpoch;
    }
    flush();
    painter.setBrush(Qt::NoBrush);
}

} // namespace

void HistoryView::drawSeries(QPainter& painter, const Scale& s, const Colors& c) const
{
    const std::size_t from = firstDrawnIndex(s);
    const int fans = fanCount();

    painter.save();
    // Each plot is clipped, so the segment from the sample before the window stops at the left
    // edge.
    painter.setClipRect(s.fanPlot);
    auto rpmLine = [&](const QPen& pen, auto rpmOf) {
        drawBrokenLine(painter, *m_history, from, m_maxGapMsecs, pen,
                       [&](const HistorySample& sample) -> std::optional<QPointF> {
                           const std::optional<int> rpm = rpmOf(sample);
                           if (!rpm)
                               return std::nullopt;
                           return QPointF(s.xForTime(sample.msecsSinceEpoch), s.yForRpm(*rpm));
                       });
    };
    rpmLine(QPen(c.target, 1.5, Qt::DotLine), [](const HistorySample& x) { return x.targetRpm; });
    rpmLine(QPen(c.minimum, 1.5, Qt::DashLine),
            [](const HistorySample& x) { return x.minimumRpm; });
    // Fans are drawn last to first, so fan 1 ends up on top; the target and minimum lines lie
    // under every fan line.
    for (int f = fans - 1; f >= 0; --f) {
        rpmLine(
            QPen(c.fans[std::size_t(f)], kSeriesWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
            [f](const HistorySample& x) { return x.fanRpm[std::size_t(f)]; });
    }
    painter.setClipRect(s.temperaturePlot);
    // Beneath the CPU's line, which stays the main one.
    drawBrokenLine(painter, *m_history, from, m_maxGapMsecs,
                   QPen(c.followed, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
                   [&](const HistorySample& sample) -> std::optional<QPointF> {
                       if (!sample.followsAnotherSensor() || !sample.followedCelsius)
                           return std::nullopt;
                       return QPointF(s.xForTime(sample.msecsSinceEpoch),
                                      s.yForTemperature(toUnit(double(*sample.followedCelsius))));
                   });
    drawBrokenLine(painter, *m_history, from, m_maxGapMsecs,
                   QPen(c.temperature, kSeriesWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
                   [&](const HistorySample& sample) -> std::optional<QPointF> {
                       if (!sample.cpuCelsius)
                           return std::nullopt;
                       return QPointF(s.xForTime(sample.msecsSinceEpoch),
                                      s.yForTemperature(toUnit(double(*sample.cpuCelsius))));
                   });
    painter.restore();
}

void HistoryView::drawLegend(QPainter& painter, const Scale& s, const Colors& c) const
{
    const QFontMetricsF fm(painter.font());
    // Right-aligned entries above a plot: a short stroke of the series' pen, then its name.
    auto legend = [&](const QRectF& plot, const QList<std::pair<QPen, QString>>& entries) {
        // Entries are placed from the right edge leftwards in reverse, so they read in list order
        // from left to right.
        double x = plot.right();
        // y is the middle of the text line whose baseline sits 4 px above the plot; the strokes
        // are drawn there.
        const double y = plot.top() - 4 - fm.ascent() / 2 + fm.descent() / 2;
        for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
            const double w = fm.horizontalAdvance(it->second);
            x -= w;
            painter.setPen(c.text);
            painter.drawText(QPointF(x, plot.top() - 4), it->second);
            // Each entry is its text, a 4 px gap, a 12 px stroke, then 10 px before the entry to
            // its left.
            x -= 16;
            painter.setPen(it->first);
            painter.drawLine(QPointF(x, y), QPointF(x + 12, y));
            x -= 10;
        }
    };
    QList<std::pair<QPen, QString>> fans;
    for (int f = 0; f < fanCount(); ++f)
        fans.append({QPen(c.fans[std::size_t(f)], kSeriesWidth), tr("Fan %1").arg(f + 1)});
    bool anyTarget = false;
    bool anyMinimum = false;
    // Target and minimum appear in the legend only if some sample in the window carries them.
    for (std::size_t i = m_history->firstAtOrAfter(s.startMsecs); i < m_history->size(); ++i) {
        anyTarget = anyTarget || m_history->at(i).targetRpm.has_value();
        anyMinimum = anyMinimum || m_history->at(i).minimumRpm.has_value();
    }
    if (anyTarget)
        fans.append({QPen(c.target, 1.5, Qt::DotLine), tr("Target")});
    if (anyMinimum)
        fans.append({QPen(c.minimum, 1.5, Qt::DashLine), tr("Minimum")});
    legend(s.fanPlot, fans);

    QList<std::pair<QPen, QString>> guides;
    // CPU is named only when a second sensor's line shares the plot.
    if (const QString followed = followedName(s); !followed.isEmpty()) {
        guides.append({QPen(c.temperature, kSeriesWidth), tr("CPU")});
        guides.append({QPen(c.followed, kSeriesWidth), followed});
    }
    if (m_bandCelsius)
        guides.append(
            {QPen(QColor(c.band.red(), c.band.green(), c.band.blue()), 6), tr("Automatic")});
    if (m_warningCelsius)
        guides.append({QPen(c.warning, 1.5, Qt::DashLine), tr("Warning")});
    legend(s.temperaturePlot, guides);
}

void HistoryView::drawHover(QPainter& painter, const Scale& s, const Colors& c) const
{
    const std::optional<std::size_t> index = hoveredIndex();
    if (!index)
        return;
    const HistorySample& sample = m_history->at(*index);
    const double x = std::round(s.xForTime(sample.msecsSinceEpoch)) + 0.5;
    QColor line = c.text;
    line.setAlpha(120);
    painter.setPen(QPen(line, 1));
    painter.drawLine(QPointF(x, s.temperaturePlot.top()), QPointF(x, s.temperaturePlot.bottom()));
    painter.drawLine(QPointF(x, s.fanPlot.top()), QPointF(x, s.fanPlot.bottom()));

    auto mark = [&](const QColor& color, double y) {
        painter.setPen(QPen(c.base, 1.5));
        painter.setBrush(color);
        painter.drawEllipse(QPointF(x, y), 3.5, 3.5);
    };
    if (sample.cpuCelsius)
        mark(c.temperature, s.yForTemperature(toUnit(double(*sample.cpuCelsius))));
    if (sample.followsAnotherSensor() && sample.followedCelsius)
        mark(c.followed, s.yForTemperature(toUnit(double(*sample.followedCelsius))));
    for (int f = 0; f < fanCount(); ++f) {
        if (const auto rpm = sample.fanRpm[std::size_t(f)])
            mark(c.fans[std::size_t(f)], s.yForRpm(*rpm));
    }

    const QString text = describe(sample);
    const QFontMetricsF fm(painter.font());
    // Measures the multi-line text inside a 400 by 400 box; the readout box adds 6 px of padding
    // on each side and 4 px at top and bottom.
    const QRectF textRect = fm.boundingRect(QRectF(0, 0, 400, 400), Qt::AlignLeft, text);
    QRectF box(0, 0, textRect.width() + 12, textRect.height() + 8);
    // Beside the line, on whichever side has room.
    box.moveTop(s.temperaturePlot.top() + 4);
    // The box goes right of the hover line when it fits within the plot, otherwise it is mirrored
    // to the left.
    if (x + 8 + box.width() <= s.temperaturePlot.right())
        box.moveLeft(x + 8);
    else
        box.moveRight(x - 8);
    QColor fill = palette().color(QPalette::ToolTipBase);
    fill.setAlpha(235);
    painter.setPen(QPen(line, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawText(box.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop, text);
}

void HistoryView::mouseMoveEvent(QMouseEvent* event)
{
    m_hoverX = event->position().x();
    update();
    QWidget::mouseMoveEvent(event);
}

void HistoryView::leaveEvent(QEvent* event)
{
    m_hoverX.reset();
    update();
    QWidget::leaveEvent(event);
}

void HistoryView::changeEvent(QEvent* event)
{
    // Colours and layout are computed at paint time, so a repaint is all that a palette or font
    // change needs.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace ventaro
