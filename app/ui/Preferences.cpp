// SPDX-License-Identifier: GPL-3.0-or-later
#include "Preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QSpinBox>

#include <utility>

#include "Binder.h"
#include "ControlSensorChoice.h"
#include "Record.h"
#include "Settings.h"
#include "SettingsKeys.h"

namespace ventaro {

Preferences::Preferences(Widgets widgets, Binder& binder, Settings& settings,
                         RecordController* temperatures, FanMonitor& monitor, QObject* parent)
    : QObject(parent), m_widgets(std::move(widgets)), m_settings(settings),
      m_temperatures(temperatures)
{
    bindSettings(binder);
    bindUnit();
    m_widgets.preferences.whenLoaded(this, [this](QDialog*) {
        bindOptionalTemperature(m_widgets.batteryIdle, key::batteryIdleTemperature);
        bindOptionalTemperature(m_widgets.batteryMax, key::batteryMaxTemperature);
    });
    m_widgets.preferences.whenLoaded(this, [this, &monitor](QDialog*) {
        if (QComboBox* sensor = m_widgets.controlSensor)
            new ControlSensorChoice(sensor, m_settings, monitor, this);
    });
}

void Preferences::bindSettings(Binder& binder)
{
    // Every check box and field of the preferences and warnings names its
    // setting in the property "settingsKey".
    const auto bindForm = [&binder](QDialog* form) {
        for (QWidget* control : form->findChildren<QWidget*>()) {
            const QString key = control->property("settingsKey").toString();
            if (!key.isEmpty())
                binder.bind(control, QStringLiteral("values.") + key);
        }
    };
    for (const Deferred<QDialog>* form :
         {&m_widgets.preferences, &m_widgets.warningSheet, &m_widgets.warningWindow})
        form->whenLoaded(this, bindForm);
    // The wiring reads the controls from this object: a copy of them held in
    // the window's own wiring would hold the window in turn, and neither would
    // be freed.
    m_widgets.preferences.whenLoaded(this, [this](QDialog*) {
        // The threshold only matters while warnings are on.
        QCheckBox* warn = m_widgets.warnings;
        QSpinBox* threshold = m_widgets.warningThreshold;
        if (warn && threshold) {
            threshold->setEnabled(warn->isChecked());
            connect(warn, &QCheckBox::toggled, threshold, &QWidget::setEnabled);
        }
    });
}

// A setting that may be absent: the field's lowest value (shown as its special
// text) stands for "not set" and removes the key, which the binder cannot do.
void Preferences::bindOptionalTemperature(QSpinBox* field, const QString& key)
{
    if (!field)
        return;
    const auto show = [this, field, key] {
        const QSignalBlocker quiet(field);
        field->setValue(m_settings.object(key).isValid() ? m_settings.integerForKey(key)
                                                         : field->minimum());
    };
    show();
    connect(&m_settings, &Settings::valueChanged, field, [key, show](const QString& changed) {
        if (changed == key)
            show();
    });
    connect(field, &QSpinBox::valueChanged, this, [this, field, key](int celsius) {
        if (celsius == field->minimum())
            m_settings.removeObject(key);
        else
            m_settings.setObject(key, celsius);
    });
}

void Preferences::bindUnit()
{
    m_widgets.preferences.whenLoaded(this, [this](QDialog*) {
        if (QComboBox* unit = m_widgets.unit)
            followUnit(unit);
    });
}

void Preferences::followUnit(QComboBox* unit)
{
    unit->setCurrentIndex(qMax(0, m_temperatures->selectionIndex()));
    // A unit the user picks here is kept at once, not only with the next write
    // of the fan speeds.
    connect(unit, &QComboBox::activated, this, [this](int index) {
        if (m_temperatures->setSelectionIndex(index))
            m_settings.setObject(key::Unit, index);
    });
    connect(m_temperatures, &RecordController::selectionChanged, unit,
            [this, unit] { unit->setCurrentIndex(qMax(0, m_temperatures->selectionIndex())); });
}

} // namespace ventaro
