// The displays of the readings: fan speeds and shares in the main window, the
// toolbar's monitor view and the status items' views, and the CPU temperature in
// the selected unit with its level indicator.
#pragma once

#include <QObject>

namespace ventaro {

class Binder;
class Record;
class RecordController;
struct Outlets;

class Displays : public QObject
{
    Q_OBJECT

public:
    // `fans` is the auto-mode record; `temperatures` holds the Celsius and the
    // Fahrenheit record, the selected one shown.
    Displays(const Outlets& outlets, Binder& binder, Record* fans, RecordController* temperatures,
             QObject* parent = nullptr);

    // "2000 rpm".
    static QString rpmText(const QVariant& rpm);
    // "47 °C"; whole degrees as such, a Fahrenheit conversion keeps its tenth.
    static QString temperatureText(double value, const QString& unit);

private:
    void bindSpeeds(Binder& binder, Record* fans);
    void bindTemperatures(Binder& binder);
    void updateLevelIndicator();

    const Outlets& m_outlets;
    RecordController* m_temperatures;
};

} // namespace ventaro
