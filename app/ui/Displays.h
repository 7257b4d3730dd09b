// SPDX-License-Identifier: GPL-3.0-or-later
// The displays of the readings: fan speeds and shares in the main window, the
// toolbar's monitor view and the status items' views, and the CPU temperature in
// the selected unit with its level indicator.
//
// The records the forms are bound to are filled here from the monitor's typed
// readings, and only here; nothing reads a reading back from them. A reading
// the SMC did not give is 0 in the records, but shows as unknown, never as a
// real 0.
#pragma once

#include <QObject>

#include <array>
#include <optional>
#include <vector>

#include "FanMonitor.h"
#include "FormWidgets.h"

class QLabel;
class QProgressBar;

namespace ventaro {

class Binder;
class Record;
class RecordController;

class Displays : public QObject
{
    Q_OBJECT

public:
    // Where the readings show. A form may leave any label out.
    struct Widgets
    {
        std::vector<FanLabel> speedLabels;
        std::vector<FanLabel> shareLabels;
        std::vector<QLabel*> temperatureLabels;
        // The toolbar's labels of the two fans' speeds.
        std::array<QLabel*, 2> toolbarSpeeds{};
        // The two fans' shares as bars.
        std::array<QProgressBar*, 2> shareBars{};
        // The CPU temperature on its scale, coloured by its thresholds.
        QProgressBar* levelIndicator = nullptr;
    };

    // `fans` is the auto-mode record; `temperatures` holds the Celsius and the
    // Fahrenheit record, the selected one shown. Until showReadings() tells
    // otherwise every reading is unknown.
    Displays(Widgets widgets, Binder& binder, Record* fans, RecordController* temperatures,
             QObject* parent = nullptr);

    // "2000 rpm".
    static QString rpmText(const QVariant& rpm);
    // What a fan's speed shows while the SMC does not give it.
    static QString unknownRpmText();
    // "47 °C"; whole degrees as such, a Fahrenheit conversion keeps its tenth.
    static QString temperatureText(double value, const QString& unit);
    // rpmText(), or "— rpm" for a speed the SMC did not give.
    static QString speedText(double rpm, bool known);
    // `value` in the unit of the selected record of `temperatures`, or "— °C"
    // for a temperature the SMC did not give.
    static QString temperatureText(double value, const RecordController& temperatures, bool known);
    // A sensor's reading (degrees Celsius, nothing when unknown) in the unit of
    // the selected record of `temperatures`, to a tenth of a degree: always
    // with its tenth in `Tenths::Always` (for columns of readings), otherwise
    // whole degrees as such.
    enum class Tenths { WhenNotWhole, Always };
    static QString sensorText(std::optional<double> celsius, const RecordController& temperatures,
                              Tenths tenths = Tenths::WhenNotWhole);
    // The readings' CPU temperature in the unit of the selected record of
    // `temperatures` (the Celsius record first, the Fahrenheit one second).
    static double temperatureIn(const ventaro::FanReadings& readings,
                                const RecordController& temperatures);

    // Shows a pass's readings: fills the records with them, and shows those
    // that were not read as unknown.
    void showReadings(const ventaro::FanReadings& readings);

private:
    // No fan turns faster than this.
    static constexpr int kWidestRpm = 10000;

    // "6/10": a fan's speed in tenths of its highest.
    static QString shareText(int tenths);
    static QString unknownShareText();
    // Room for the widest text some labels may show.
    void reserveRoom();
    void bindSpeeds();
    void bindTemperatures();
    void fillRecords(const ventaro::FanReadings& readings);
    void updateLevelIndicator();

    Widgets m_widgets;
    Binder& m_binder;
    Record* m_fans;
    RecordController* m_temperatures;
    std::array<bool, 2> m_rpmKnown{};
    bool m_temperatureKnown = false;
    // The last pass's readings; the level indicator shows their temperature.
    FanReadings m_readings;
};

} // namespace ventaro
