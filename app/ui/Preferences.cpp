// SPDX-License-Identifier: GPL-3.0-or-later
#include "Preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QSpinBox>

#include "Binder.h"
#include "Outlets.h"
#include "Record.h"
#include "Settings.h"
#include "SettingsKeys.h"

namespace ventaro {

Preferences::Preferences(const Outlets& outlets, Binder& binder, Settings& settings,
                         RecordController* temperatures, QObject* parent)
    : QObject(parent), m_settings(settings), m_temperatures(temperatures)
{
    bindSettings(outlets, binder);
    bindUnit(outlets);
    outlets.prefwindow.whenLoaded(this, [this, &outlets](QDialog*) {
        bindOptionalTemperature(outlets.prefBatteryIdleTemp, key::batteryIdleTemperature);
        bindOptionalTemperature(outlets.prefBatteryMaxTemp, key::batteryMaxTemperature);
    });
}

void Preferences::bindSettings(const Outlets& outlets, Binder& binder)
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
         {&outlets.prefwindow, &outlets.worningpanel, &outlets.worningpanelbar})
        form->whenLoaded(this, bindForm);
    // The outlets outlive this object; a copy of their controls kept in the
    // window's wiring would keep the window's loader alive with it.
    outlets.prefwindow.whenLoaded(this, [&outlets](QDialog*) {
        // The threshold only matters while warnings are on.
        QCheckBox* warn = outlets.prefNotific;
        QSpinBox* threshold = outlets.prefNotifictemp;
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

void Preferences::bindUnit(const Outlets& outlets)
{
    outlets.prefwindow.whenLoaded(this, [this, &outlets](QDialog*) {
        if (QComboBox* unit = outlets.unitPopUp)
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
