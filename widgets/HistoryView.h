// SPDX-License-Identifier: GPL-3.0-or-later
// The history graph: the CPU temperature above (and, while automatic control
// follows another sensor, that sensor's too), the fans' speeds below, on one
// time axis that ends at the latest sample.
//
// The view reads a History it does not own and never polls it: the owner calls
// sampleAdded() after each append, and the view repaints only while it is
// visible, so a closed graph costs the idle application nothing. Unknown
// readings, and passes further apart than the gap limit (sleep, a stalled
// monitor), break the lines instead of bridging them. Samples stay in Celsius;
// the unit only changes the axis and the hover text.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace ventaro {

class History;
struct HistorySample;

class HistoryView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool showsWholeHour READ showsWholeHour WRITE setShowsWholeHour NOTIFY
                   showsWholeHourChanged)

public:
    enum class Unit { Celsius, Fahrenheit };

    static constexpr std::int64_t kShortSpanMsecs = 10 * 60 * 1000;
    static constexpr std::int64_t kWholeHourMsecs = 60 * 60 * 1000;
    // Three missed 5-second passes.
    static constexpr std::int64_t kDefaultMaxGapMsecs = 15 * 1000;

    explicit HistoryView(QWidget* parent = nullptr);

    // Not owned. Pass nullptr before the history goes away.
    void setHistory(const History* history);
    const History* history() const { return m_history; }

    void setUnit(Unit unit);
    Unit unit() const { return m_unit; }

    // A dashed line at the warning temperature; nullopt hides it.
    void setWarningTemperature(std::optional<double> celsius);
    std::optional<double> warningTemperature() const { return m_warningCelsius; }

    // The automatic controller's working range, drawn as a band; nullopt hides it.
    void setAutomaticBand(std::optional<std::pair<double, double>> celsius);
    std::optional<std::pair<double, double>> automaticBand() const { return m_bandCelsius; }

    // Names a sensor by its key ("GPU diode" for "TG0D"); by default the key
    // itself names it.
    using SensorNamer = std::function<QString(const QByteArray& key)>;
    void setSensorNamer(SensorNamer namer);

    // Consecutive samples further apart than this are not joined.
    void setMaxGapMsecs(std::int64_t msecs);
    std::int64_t maxGapMsecs() const { return m_maxGapMsecs; }

    bool showsWholeHour() const { return m_wholeHour; }
    std::int64_t spanMsecs() const { return m_wholeHour ? kWholeHourMsecs : kShortSpanMsecs; }

    // Where things are drawn at the current size and contents.
    struct Scale
    {
        QRectF temperaturePlot;
        QRectF fanPlot;
        std::int64_t startMsecs = 0; // left edge of both plots
        std::int64_t endMsecs = 0;   // right edge: the latest sample
        double temperatureLow = 0;   // axis range, in the selected unit
        double temperatureHigh = 0;
        double rpmLow = 0;
        double rpmHigh = 0;

        double xForTime(std::int64_t msecs) const;
        double yForTemperature(double inUnit) const;
        double yForRpm(double rpm) const;
    };
    Scale scale() const;
    double toUnit(double celsius) const;

    // The series' colours for the current palette (light or dark), for labels
    // elsewhere that name a series.
    QColor temperatureColor() const;
    QColor followedColor() const;
    QColor fanColor(int fan) const;

    // The sample under the pointer, as an index into the history.
    std::optional<std::size_t> hoveredIndex() const;
    // The hover text for one sample: time, temperature, fans, automatic values.
    QString describe(const HistorySample& sample) const;

    QSize sizeHint() const override { return {560, 320}; }
    QSize minimumSizeHint() const override { return {240, 160}; }

public slots:
    // Call after each append to the history.
    void sampleAdded();
    void setShowsWholeHour(bool wholeHour);
    void showLastTenMinutes() { setShowsWholeHour(false); }
    void showWholeHour() { setShowsWholeHour(true); }

signals:
    void showsWholeHourChanged(bool wholeHour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Colors;
    Colors colors() const;
    void drawFrame(QPainter& painter, const Scale& s, const Colors& c) const;
    void drawGuides(QPainter& painter, const Scale& s, const Colors& c) const;
    void drawSeries(QPainter& painter, const Scale& s, const Colors& c) const;
    void drawLegend(QPainter& painter, const Scale& s, const Colors& c) const;
    void drawHover(QPainter& painter, const Scale& s, const Colors& c) const;
    std::size_t firstDrawnIndex(const Scale& s) const;
    // The followed sensor's name, the latest in the time shown that is not the
    // CPU; empty when there is none.
    QString followedName(const Scale& s) const;
    QString sensorName(const HistorySample& sample) const;
    int fanCount() const;

    const History* m_history = nullptr;
    Unit m_unit = Unit::Celsius;
    std::optional<double> m_warningCelsius;
    std::optional<std::pair<double, double>> m_bandCelsius;
    SensorNamer m_sensorNamer;
    std::int64_t m_maxGapMsecs = kDefaultMaxGapMsecs;
    bool m_wholeHour = false;
    std::optional<double> m_hoverX;
};

} // namespace ventaro
