// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences window and the warnings' check boxes, bound to their
// settings, and the temperature unit, which is the selection of the temperature
// records.
#pragma once

#include <QObject>

#include "FormWidgets.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QSpinBox;

namespace ventaro {

class Binder;
class FanMonitor;
class RecordController;
class Settings;

class Preferences : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        // The forms whose controls name their settings: the preferences
        // window, and the warning as a sheet and as a window of its own.
        Deferred<QDialog> preferences;
        Deferred<QDialog> warningSheet;
        Deferred<QDialog> warningWindow;
        // Controls of the preferences window that its form may leave out:
        // warnings on or off, the warnings' threshold, the temperature unit.
        Deferred<QCheckBox> warnings;
        Deferred<QSpinBox> warningThreshold;
        Deferred<QComboBox> unit;
        // The band on battery power; absent from an older form.
        Deferred<QSpinBox> batteryIdle;
        Deferred<QSpinBox> batteryMax;
        // The sensor automatic control follows; absent from an older form.
        Deferred<QComboBox> controlSensor;
    };

    // `monitor` knows the sensors present and the one followed.
    Preferences(Widgets widgets, Binder& binder, Settings& settings, RecordController* temperatures,
                FanMonitor& monitor, QObject* parent = nullptr);

private:
    void bindSettings(Binder& binder);
    void bindUnit();
    void followUnit(QComboBox* unit);
    void bindOptionalTemperature(QSpinBox* field, const QString& key);

    Widgets m_widgets;
    Settings& m_settings;
    RecordController* m_temperatures;
};

} // namespace ventaro
