// SPDX-License-Identifier: GPL-3.0-or-later
#include "Displays.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Binder.h"
#include "FanMonitor.h"
#include "LayoutFence.h"
#include "NumberAdditions.h"
#include "Record.h"

namespace ventaro {

namespace {

// The labels that show a fan's speed, with the fan, and those that show the
// CPU temperature.
// Makes `label` wide enough for the widest of `texts` in its font.
void reserveRoomFor(QLabel* label, std::initializer_list<QString> texts)
{
    // A form may leave any label out, and the toolbar's two slots start as nullptr, so a missing
    // label is simply skipped.
    if (!label)
        return;
    // The width is the widest text's advance rounded up, plus the left and right contents margins
    // and the label's margin on both sides. For example, texts of 58.2 and 61.3 with contents
    // margins of 2 and 3 and no margin give 62 + 5 = 67.
    const QFontMetricsF metrics(label->font(), label);
    qreal widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    const QMargins margins = label->contentsMargins();
    label->setMinimumWidth(static_cast<int>(std::ceil(widest)) + margins.left() + margins.right() +
                           2 * label->margin());
}

} // namespace

Displays::Displays(Widgets widgets, Binder& binder, Record* fans, RecordController* temperatures,
                   QObject* parent)
    : QObject(parent), m_widgets(std::move(widgets)), m_binder(binder), m_fans(fans),
      m_temperatures(temperatures)
{
    // Minimum widths are measured once, here, in the labels' fonts of this moment, and nothing
    // measures them again later.
    reserveRoom();
    // Their texts change on almost every pass; their sizes hardly ever.
    for (const FanLabel& speed : m_widgets.speedLabels)
        LayoutFence::around(speed.label);
    for (const FanLabel& share : m_widgets.shareLabels)
        LayoutFence::around(share.label);
    for (QLabel* temperature : m_widgets.temperatureLabels)
        LayoutFence::around(temperature);
    // These are bound while m_rpmKnown and m_temperatureKnown are still all false, so every label
    // shows its unknown text until a pass reports readings.
    bindSpeeds();
    bindTemperatures();
    // The indicator's scale and thresholds come with the selected record.
    for (Record* record : temperatures->records())
        connect(record, &Record::valueChanged, this, &Displays::updateLevelIndicator);
    // Switching between the Celsius and the Fahrenheit record changes the scale, the thresholds
    // and the unit, so the indicator is redrawn from the newly selected record.
    connect(temperatures, &RecordController::selectionChanged, this,
            &Displays::updateLevelIndicator);
    // With nothing known yet, this resets the indicator and marks it unknown, provided a record is
    // selected.
    updateLevelIndicator();
}

void Displays::showReadings(const FanReadings& readings)
{
    // The readings are stored before the records are filled, so that updateLevelIndicator reads
    // this pass's temperature whether it runs from a record's signal or from below.
    m_readings = readings;
    fillRecords(readings);
    // The records' new values were formatted with the previous pass's
    // knowledge; binding again shows them as this pass knows them (also a value
    // that stayed the same, as a fan stopped before and now read at 0).
    if (readings.rpmRead != m_rpmKnown) {
        // The two flags are compared as a pair. Fans read as [true, true] last pass and [true,
        // false] now differ, and both fans' labels are bound again.
        m_rpmKnown = readings.rpmRead;
        bindSpeeds();
    }
    if (readings.temperatureRead != m_temperatureKnown) {
        m_temperatureKnown = readings.temperatureRead;
        bindTemperatures();
        // Only a change in what is known redraws the indicator here; with the same knowledge, the
        // redraw is left to the records' signals connected in the constructor.
        updateLevelIndicator();
    }
}

void Displays::fillRecords(const FanReadings& readings)
{
    // These names must match those that bindSpeeds binds to.
    static const QString rpmFields[] = {QStringLiteral("fanrpm1"), QStringLiteral("fanrpm2")};
    static const QString shareFields[] = {QStringLiteral("pfanrpm1"), QStringLiteral("pfanrpm2")};
    if (m_fans) {
        for (std::size_t fan = 0; fan < 2; ++fan) {
            m_fans->setValue(rpmFields[fan], readings.rpm[fan]);
            m_fans->setValue(shareFields[fan], readings.share[fan]);
        }
    }
    // Both unit records are filled on every pass, whichever one is selected, so switching units
    // shows a current value at once. A controller without a record at an index skips it.
    if (Record* celsius = m_temperatures->at(0))
        celsius->setValue(QStringLiteral("currentTemp"), readings.celsius);
    if (Record* fahrenheit = m_temperatures->at(1))
        fahrenheit->setValue(QStringLiteral("currentTemp"), readings.fahrenheit());
}

double Displays::temperatureIn(const FanReadings& readings, const RecordController& temperatures)
{
    // Index 1 is Fahrenheit; any other index gives Celsius.
    return temperatures.selectionIndex() == 1 ? readings.fahrenheit() : readings.celsius;
}

QString Displays::rpmText(const QVariant& rpm)
{
    // The speed is rounded to the nearest whole rpm, so 1999.6 shows as "2000 rpm".
    return tr("%1 rpm").arg(qRound(rpm.toDouble()));
}

QString Displays::unknownRpmText()
{
    return tr("— rpm", "a fan speed the SMC did not give");
}

QString Displays::temperatureText(double value, const QString& unit)
{
    // Whole values show without decimals and others with one, in the current locale. For example,
    // 47.0 gives "47" and 98.6 gives "98.6", or "98,6" in a locale with a decimal comma.
    const int decimals = value == std::trunc(value) ? 0 : 1;
    return QStringLiteral("%1 %2").arg(QLocale().toString(value, 'f', decimals), unit);
}

void Displays::reserveRoom()
{
    // The toolbar holds its view of the fans at the size the view had when the
    // toolbar was made: room for the widest speed, in this language and font.
    for (QLabel* label : m_widgets.toolbarSpeeds)
        reserveRoomFor(label, {rpmText(kWidestRpm), unknownRpmText()});
    // A share that reaches the whole does not push its bar aside.
    for (const FanLabel& share : m_widgets.shareLabels)
        reserveRoomFor(share.label, {shareText(10), unknownShareText()});
}

QString Displays::shareText(int tenths)
{
    return tr("%1/10", "a fan's speed in tenths of its highest").arg(tenths);
}

QString Displays::unknownShareText()
{
    return tr("—/10", "a fan's share the SMC did not give");
}

QString Displays::speedText(double rpm, bool known)
{
    return known ? rpmText(rpm) : unknownRpmText();
}

QString Displays::temperatureText(double value, const RecordController& temperatures, bool known)
{
    const Record* shown = temperatures.selection();
    // Without a selected record, the unit is left empty.
    const QString unit = shown ? shown->value(QStringLiteral("unit")).toString() : QString();
    return known ? temperatureText(value, unit)
                 : tr("— %1", "a temperature the SMC did not give; %1 is the unit").arg(unit);
}

QString Displays::sensorText(std::optional<double> celsius, const RecordController& temperatures,
                             Tenths tenths)
{
    // An unknown reading is converted as 0 only so the code can go on; the text then takes the
    // unknown form, also in Tenths::Always.
    double value = celsius.value_or(0);
    if (temperatures.selectionIndex() == 1)
        value = static_cast<double>(celsius_fahrenheit(static_cast<float>(value)));
    // The value is rounded to a tenth after any conversion. So 47.26 becomes 47.3, and 47.04
    // becomes 47.0, which WhenNotWhole shows as "47" and Always as "47.0".
    value = std::round(value * 10) / 10;
    if (!celsius || tenths == Tenths::WhenNotWhole)
        return temperatureText(value, temperatures, celsius.has_value());
    const Record* shown = temperatures.selection();
    return QStringLiteral("%1 %2").arg(QLocale().toString(value, 'f', 1),
                                       shown ? shown->value(QStringLiteral("unit")).toString()
                                             : QString());
}

void Displays::bindSpeeds()
{
    static const QString fields[] = {QStringLiteral("fanrpm1"), QStringLiteral("fanrpm2")};
    static const QString shares[] = {QStringLiteral("pfanrpm1"), QStringLiteral("pfanrpm2")};
    for (const auto& [label, fan] : m_widgets.speedLabels) {
        // known is captured by value when binding, so each formatter keeps the knowledge of that
        // moment; this is why showReadings binds again once it changes. fan indexes the name
        // arrays unchecked and must be 0 or 1.
        const bool known = m_rpmKnown[static_cast<std::size_t>(fan)];
        m_binder.bind(label, m_fans, fields[fan], [known](const QVariant& value) {
            return speedText(value.toDouble(), known);
        });
    }
    for (const auto& [label, fan] : m_widgets.shareLabels) {
        const bool known = m_rpmKnown[static_cast<std::size_t>(fan)];
        m_binder.bind(label, m_fans, shares[fan], [known](const QVariant& value) {
            return known ? shareText(qRound(value.toDouble())) : unknownShareText();
        });
    }
    // The bars take no formatter, so they follow the share field whether or not the fan was read.
    for (std::size_t fan = 0; fan < 2; ++fan)
        m_binder.bind(m_widgets.shareBars[fan], m_fans, shares[fan]);
}

void Displays::bindTemperatures()
{
    RecordController* temperatures = m_temperatures;
    const bool known = m_temperatureKnown;
    // One formatter serves every temperature label. It captures the controller rather than a unit,
    // so the unit is looked up from the current selection each time a value is formatted.
    const Binder::Formatter inUnit = [temperatures, known](const QVariant& value) {
        return temperatureText(value.toDouble(), *temperatures, known);
    };
    for (QLabel* label : m_widgets.temperatureLabels)
        m_binder.bind(label, temperatures, QStringLiteral("currentTemp"), inUnit);
}

void Displays::updateLevelIndicator()
{
    const Record* shown = m_temperatures->selection();
    // Without a selected record there is no scale, and the indicator keeps whatever it showed.
    if (!shown)
        return;
    QProgressBar* indicator = m_widgets.levelIndicator;
    if (!m_temperatureKnown) {
        indicator->reset(); // no bar at all, not one at the scale's bottom
        indicator->setProperty("level", QStringLiteral("unknown"));
        indicator->setToolTip(tr("CPU temperature unknown"));
        return;
    }
    // The temperature comes from the stored readings, converted for the selection, not from the
    // record's field.
    const double current = temperatureIn(m_readings, *m_temperatures);
    const int low = shown->value(QStringLiteral("minValue")).toInt();
    const int high = shown->value(QStringLiteral("maxValue")).toInt();
    // The range's top is kept above its bottom: a record with minValue and maxValue both 40 gets
    // the range 40 to 41.
    indicator->setRange(low, qMax(low + 1, high));
    // The value is truncated and then held within the scale. On a 20 to 100 scale, 72.8 gives 72
    // and 120 gives 100.
    indicator->setValue(qBound(low, static_cast<int>(current), high));
    // Critical is tested first. With a warning threshold of 80 and a critical one of 95, a reading
    // of 85 is "warning" and 97 is "critical".
    const char* level = current >= shown->value(QStringLiteral("critical")).toDouble()  ? "critical"
                        : current >= shown->value(QStringLiteral("warning")).toDouble() ? "warning"
                                                                                        : "normal";
    indicator->setProperty("level", QString::fromLatin1(level));
    indicator->setToolTip(
        temperatureText(current, shown->value(QStringLiteral("unit")).toString()));
}

} // namespace ventaro
