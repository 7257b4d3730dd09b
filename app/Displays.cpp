#include "Displays.h"

#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QProgressBar>

#include <cmath>

#include "Binder.h"
#include "FanMonitor.h"
#include "LayoutFence.h"
#include "Outlets.h"
#include "Record.h"

namespace ventaro {

namespace {

// The labels that show a fan's speed, with the fan, and those that show the
// CPU temperature.
constexpr std::pair<const char*, int> kSpeedLabels[] = {
    {"currentSpeed", 0},  {"currentSpeed1", 1}, {"autoFan1Speed", 0}, {"autoFan2Speed", 1},
    {"statusBarFan1", 0}, {"statusBarFan2", 1}, {"rpmViewText", 0},
};
constexpr const char* kTemperatureLabels[] = {"temperatureLabel", "autoTemperature",
                                              "tempViewText"};

// A label of the main window or of either content view (the one not shown is
// not inside the window).
QLabel* findLabel(const Outlets& o, const char* name)
{
    for (QWidget* place : {static_cast<QWidget*>(o.mainwindow), o.manualV, o.automaticV,
                           o.StatusBar, o.rpmView, o.tempView}) {
        if (auto* label = place->findChild<QLabel*>(QLatin1String(name)))
            return label;
    }
    return nullptr;
}

} // namespace

Displays::Displays(const Outlets& outlets, Binder& binder, Record* fans,
                   RecordController* temperatures, QObject* parent)
    : QObject(parent), m_outlets(outlets), m_binder(binder), m_fans(fans),
      m_temperatures(temperatures)
{
    // Their texts change on almost every pass; their sizes hardly ever.
    for (const auto& [name, fan] : kSpeedLabels)
        LayoutFence::around(findLabel(m_outlets, name));
    for (const char* name : kTemperatureLabels)
        LayoutFence::around(findLabel(m_outlets, name));
    bindSpeeds();
    bindTemperatures();
    // The indicator's scale and thresholds come with the selected record.
    for (Record* record : temperatures->records())
        connect(record, &Record::valueChanged, this, &Displays::updateLevelIndicator);
    connect(temperatures, &RecordController::selectionChanged, this,
            &Displays::updateLevelIndicator);
    updateLevelIndicator();
}

void Displays::showReadings(const FanReadings& readings)
{
    // The records changed before this, formatted with the previous pass's
    // knowledge; binding again shows their values as this pass knows them (also
    // a value that stayed the same, as a fan stopped before and now read at 0).
    if (readings.rpmRead != m_rpmKnown) {
        m_rpmKnown = readings.rpmRead;
        bindSpeeds();
    }
    if (readings.temperatureRead != m_temperatureKnown) {
        m_temperatureKnown = readings.temperatureRead;
        bindTemperatures();
        updateLevelIndicator();
    }
}

QString Displays::rpmText(const QVariant& rpm)
{
    return tr("%1 rpm").arg(qRound(rpm.toDouble()));
}

QString Displays::temperatureText(double value, const QString& unit)
{
    const int decimals = value == std::trunc(value) ? 0 : 1;
    return QStringLiteral("%1 %2").arg(QLocale().toString(value, 'f', decimals), unit);
}

QString Displays::speedText(double rpm, bool known)
{
    return known ? rpmText(rpm) : tr("— rpm", "a fan speed the SMC did not give");
}

QString Displays::temperatureText(double value, const RecordController& temperatures, bool known)
{
    const Record* shown = temperatures.selection();
    const QString unit = shown ? shown->value(QStringLiteral("unit")).toString() : QString();
    return known ? temperatureText(value, unit)
                 : tr("— %1", "a temperature the SMC did not give; %1 is the unit").arg(unit);
}

void Displays::bindSpeeds()
{
    static const QString fields[] = {QStringLiteral("fanrpm1"), QStringLiteral("fanrpm2")};
    for (const auto& [name, fan] : kSpeedLabels) {
        const bool known = m_rpmKnown[static_cast<std::size_t>(fan)];
        m_binder.bind(
            findLabel(m_outlets, name), m_fans, fields[fan],
            [known](const QVariant& value) { return speedText(value.toDouble(), known); });
    }
    m_binder.bind(m_outlets.currentSpeedp, m_fans, QStringLiteral("pfanrpm1"));
    m_binder.bind(m_outlets.currentSpeedp1, m_fans, QStringLiteral("pfanrpm2"));
}

void Displays::bindTemperatures()
{
    RecordController* temperatures = m_temperatures;
    const bool known = m_temperatureKnown;
    const Binder::Formatter inUnit = [temperatures, known](const QVariant& value) {
        return temperatureText(value.toDouble(), *temperatures, known);
    };
    for (const char* name : kTemperatureLabels)
        m_binder.bind(findLabel(m_outlets, name), temperatures, QStringLiteral("currentTemp"),
                      inUnit);
}

void Displays::updateLevelIndicator()
{
    const Record* shown = m_temperatures->selection();
    if (!shown)
        return;
    QProgressBar* indicator = m_outlets.levelIndicator;
    if (!m_temperatureKnown) {
        indicator->reset(); // no bar at all, not one at the scale's bottom
        indicator->setProperty("level", QStringLiteral("unknown"));
        indicator->setToolTip(tr("CPU temperature unknown"));
        return;
    }
    const double current = shown->value(QStringLiteral("currentTemp")).toDouble();
    const int low = shown->value(QStringLiteral("minValue")).toInt();
    const int high = shown->value(QStringLiteral("maxValue")).toInt();
    indicator->setRange(low, qMax(low + 1, high));
    indicator->setValue(qBound(low, static_cast<int>(current), high));
    const char* level = current >= shown->value(QStringLiteral("critical")).toDouble()  ? "critical"
                        : current >= shown->value(QStringLiteral("warning")).toDouble() ? "warning"
                                                                                        : "normal";
    indicator->setProperty("level", QString::fromLatin1(level));
    indicator->setToolTip(
        temperatureText(current, shown->value(QStringLiteral("unit")).toString()));
}

} // namespace ventaro
