// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences window and the warnings' check boxes, bound to their
// settings, and the temperature unit, which is the selection of the temperature
// records.
#pragma once

#include <QObject>

class QComboBox;
class QSpinBox;

namespace ventaro {

class Binder;
class RecordController;
class Settings;
struct Outlets;

class Preferences : public QObject
{
    Q_OBJECT

public:
    Preferences(const Outlets& outlets, Binder& binder, Settings& settings,
                RecordController* temperatures, QObject* parent = nullptr);

private:
    void bindSettings(const Outlets& outlets, Binder& binder);
    void bindUnit(const Outlets& outlets);
    void followUnit(QComboBox* unit);
    void bindOptionalTemperature(QSpinBox* field, const QString& key);

    Settings& m_settings;
    RecordController* m_temperatures;
};

} // namespace ventaro
