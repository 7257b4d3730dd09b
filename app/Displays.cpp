#include "Displays.h"

#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QProgressBar>

#include <cmath>

#include "Binder.h"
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
    : QObject(parent), m_outlets(outlets), m_temperatures(temperatures)
{
    bindSpeeds(binder, fans);
    bindTemperatures(binder);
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

void Displays::bindSpeeds(Binder& binder, Record* fans)
{
    const Binder::Formatter rpm = [](const QVariant& value) { return rpmText(value); };
    const std::pair<QLabel*, const char*> speeds[] = {
        {m_outlets.currentSpeed, "fanrpm1"},
        {m_outlets.currentSpeed1, "fanrpm2"},
        {findLabel(m_outlets, "autoFan1Speed"), "fanrpm1"},
        {findLabel(m_outlets, "autoFan2Speed"), "fanrpm2"},
        {findLabel(m_outlets, "statusBarFan1"), "fanrpm1"},
        {findLabel(m_outlets, "statusBarFan2"), "fanrpm2"},
        {findLabel(m_outlets, "rpmViewText"), "fanrpm1"},
    };
    for (const auto& [label, field] : speeds)
        binder.bind(label, fans, QString::fromLatin1(field), rpm);
    binder.bind(m_outlets.currentSpeedp, fans, QStringLiteral("pfanrpm1"));
    binder.bind(m_outlets.currentSpeedp1, fans, QStringLiteral("pfanrpm2"));
}

void Displays::bindTemperatures(Binder& binder)
{
    RecordController* temperatures = m_temperatures;
    const Binder::Formatter inUnit = [temperatures](const QVariant& value) {
        const Record* shown = temperatures->selection();
        return temperatureText(value.toDouble(),
                               shown ? shown->value(QStringLiteral("unit")).toString() : QString());
    };
    for (const char* name : {"temperatureLabel", "autoTemperature", "tempViewText"})
        binder.bind(findLabel(m_outlets, name), temperatures, QStringLiteral("currentTemp"),
                    inUnit);

    // The indicator's scale and thresholds come with the selected record.
    for (Record* record : temperatures->records())
        connect(record, &Record::valueChanged, this, &Displays::updateLevelIndicator);
    connect(temperatures, &RecordController::selectionChanged, this,
            &Displays::updateLevelIndicator);
    updateLevelIndicator();
}

void Displays::updateLevelIndicator()
{
    const Record* shown = m_temperatures->selection();
    if (!shown)
        return;
    QProgressBar* indicator = m_outlets.levelIndicator;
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
