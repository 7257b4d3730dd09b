// SPDX-License-Identifier: GPL-3.0-or-later
// The "Sensors" window: every temperature sensor present, with its reading in
// the selected unit and the lowest and highest since start, sortable by any
// column, the one automatic control follows marked; and the choice of that
// sensor. While it is open every pass reads all the sensors; closed, the
// passes read what they read without it.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QWidget>

#include "FanMonitor.h"

class QComboBox;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace ventaro {

class ControlSensorChoice;
class RecordController;
class SensorRanges;
class Settings;

class SensorsWindow : public QWidget
{
    Q_OBJECT

public:
    enum Column { NameColumn, KeyColumn, ValueColumn, LowestColumn, HighestColumn, ColumnCount };
    // What a column sorts by: the name and key as text, a temperature by its
    // value in degrees Celsius (an unknown one first).
    static constexpr int kSortRole = Qt::UserRole + 1;

    // `temperatures` is the unit selection (0 Celsius, 1 Fahrenheit).
    SensorsWindow(FanMonitor& monitor, const SensorRanges& ranges, Settings& settings,
                  const RecordController& temperatures, QWidget* parent = nullptr);
    ~SensorsWindow() override;

    QTreeView* view() const { return m_view; }
    QStandardItemModel* model() const { return m_model; }
    QComboBox* choice() const { return m_choice; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void readingsChanged(const ventaro::FanReadings& readings);
    // Brings the rows up to the present sensors and the last readings, and
    // sorts them again as the header says.
    void refresh();
    QList<QStandardItem*> rowFor(const QByteArray& key);
    void showRow(const QByteArray& key, const QList<QStandardItem*>& row);
    void widenToColumns();

    FanMonitor& m_monitor;
    const SensorRanges& m_ranges;
    const RecordController& m_temperatures;
    QComboBox* m_choice;
    ControlSensorChoice* m_chooser;
    QTreeView* m_view;
    QStandardItemModel* m_model;
    // The first item of each sensor's row.
    QHash<QByteArray, QStandardItem*> m_rows;
    // The last pass's sensors and the one followed; kept while the window is
    // closed too (a shared copy), so that it opens with them.
    FanReadings m_last;
    bool m_widened = false;
};

} // namespace ventaro
