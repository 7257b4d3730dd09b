// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlSensorChoice.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "ControlSensor.h"
#include "FanMonitor.h"
#include "SensorNames.h"
#include "Settings.h"
#include "SettingsKeys.h"

namespace ventaro {

// fill() runs before the connections, so the box already shows the current choice without writing
// the setting.
ControlSensorChoice::ControlSensorChoice(QComboBox* box, Settings& settings, FanMonitor& monitor,
                                         QObject* parent)
    : QObject(parent), m_box(box), m_settings(settings), m_monitor(monitor)
{
    fill();
    // activated fires only on the user's choice, not on setCurrentIndex(), so the box showing a
    // change made elsewhere does not write it back.
    connect(m_box, &QComboBox::activated, this, &ControlSensorChoice::choose);
    connect(&m_monitor, &FanMonitor::presentSensorsChanged, this, &ControlSensorChoice::fill);
    // The monitor, made first, has let go of the old choice by then.
    connect(&m_settings, &Settings::valueChanged, this, [this](const QString& changed) {
        if (changed == key::ControlSensor)
            showChoice();
    });
}

QString ControlSensorChoice::sensorTitle(const QByteArray& key)
{
    return tr("%1 (%2)", "a sensor's name and its SMC key")
        .arg(sensorName(key), QString::fromLatin1(key));
}

void ControlSensorChoice::fill()
{
    // Silences the box's signals while it is emptied and refilled, so the passing current items
    // reach no listener.
    const QSignalBlocker quiet(m_box);
    m_box->clear();
    m_box->addItem(tr("CPU"), QString(ControlSensor::kCpu));
    m_box->addItem(tr("Hottest of CPU and GPU"), QString(ControlSensor::kHottest));
    // The two fixed entries keep indexes 0 and 1; present sensors follow in the monitor's order.
    for (const QByteArray& key : m_monitor.presentSensors())
        m_box->addItem(sensorTitle(key), QString::fromLatin1(key));
    showChoice();
}

void ControlSensorChoice::showChoice()
{
    const QString chosen = m_monitor.controlSensor().text();
    int index = m_box->findData(chosen);
    // A key missing from the list is added at the end and selected, so the box never shows an
    // entry other than the one the monitor follows.
    if (index < 0) {
        // A sensor of this machine that has not read sanely yet: still the choice.
        m_box->addItem(sensorTitle(chosen.toLatin1()), chosen);
        index = m_box->count() - 1;
    }
    const QSignalBlocker quiet(m_box);
    m_box->setCurrentIndex(index);
}

void ControlSensorChoice::choose(int index)
{
    // The item's data is the setting's text: a fixed entry's value or the sensor key; the
    // setting's change then comes back through showChoice().
    m_settings.setObject(key::ControlSensor, m_box->itemData(index).toString());
}

} // namespace ventaro
