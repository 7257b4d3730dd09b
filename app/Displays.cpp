#include "Displays.h"

#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QProgressBar>

#include <cmath>

#include "Binder.h"
#include "FanMonitor.h"
#include "Outlets.h"
#include "Record.h"

namespace ventaro {

namespace {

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

void Displays::bindSpeeds()
{
    const std::pair<QLabel*, int> speeds[] = {
        {m_outlets.currentSpeed, 0},
        {m_outlets.currentSpeed1, 1},
        {findLabel(m_outlets, "autoFan1Speed"), 0},
        {findLabel(m_outlets, "autoFan2Speed"), 1},
        {findLabel(m_outlets, "statusBarFan1"), 0},
        {findLabel(m_outlets, "statusBarFan2"), 1},
        {findLabel(m_outlets, "rpmViewText"), 0},
    };
    static const QString fields[] = {QStringLiteral("fanrpm1"), QStringLiteral("fanrpm2")};
    for (const auto& [label, fan] : speeds) {
        const bool known = m_rpmKnown[static_cast<std::size_t>(fan)];
        m_binder.bind(label, m_fans, fields[fan], [known](const QVariant& value) {
            return known ? rpmText(value) : tr("— rpm", "a fan speed the SMC did not give");
        });
    }
    m_binder.bind(m_outlets.currentSpeedp, m_fans, QStringLiteral("pfanrpm1"));
    m_binder.bind(m_outlets.currentSpeedp1, m_fans, QStringLiteral("pfanrpm2"));
}

void Displays::bindTemperatures()
{
    RecordController* temperatures = m_temperatures;
    const bool known = m_temperatureKnown;
    const Binder::Formatter inUnit = [temperatures, known](const QVariant& value) {
        const Record* shown = temperatures->selection();
        const QString unit = shown ? shown->value(QStringLiteral("unit")).toString() : QString();
        return known ? temperatureText(value.toDouble(), unit)
                     : tr("— %1", "a temperature the SMC did not give; %1 is the unit").arg(unit);
    };
    for (const char* name : {"temperatureLabel", "autoTemperature", "tempViewText"})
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
