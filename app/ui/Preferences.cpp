// SPDX-License-Identifier: GPL-3.0-or-later
#include "Preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QSpinBox>

#include <utility>

#include "Binder.h"
#include "Record.h"
#include "Settings.h"
#include "SettingsKeys.h"

namespace ventaro {

Preferences::Preferences(Widgets widgets, Binder& binder, Settings& settings,
                         RecordController* temperatures, QObject* parent)
    : QObject(parent), m_widgets(std::move(widgets)), m_settings(settings),
      m_temperatures(temperatures)
{
    bindSettings(binder);
    bindUnit();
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
