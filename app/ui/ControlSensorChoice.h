// SPDX-License-Identifier: GPL-3.0-or-later
// A combo box that chooses the sensor automatic control follows: the CPU,
// the hottest of the CPU and GPU, or one of the sensors present. The choice
// writes the setting "ControlSensor", and the box follows the setting when it
// changes elsewhere. A value the monitor does not follow shows as the CPU,
// which it follows then.
#pragma once

#include <QObject>
#include <QString>

class QComboBox;

namespace ventaro {

class ControlSensor;
class FanMonitor;
class Settings;

class ControlSensorChoice : public QObject
{
    Q_OBJECT

public:
    ControlSensorChoice(QComboBox* box, Settings& settings, FanMonitor& monitor,
                        QObject* parent = nullptr);

    // "GPU die (TG0D)": a sensor as the windows name it.
    static QString sensorTitle(const QByteArray& key);

private:
    void fill();
    void showChoice();
    void choose(int index);

    QComboBox* m_box;
    Settings& m_settings;
    FanMonitor& m_monitor;
};

} // namespace ventaro
