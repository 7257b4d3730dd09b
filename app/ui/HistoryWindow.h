// SPDX-License-Identifier: GPL-3.0-or-later
// The "History" window: the recorded passes drawn by HistoryView, with the
// warning temperature and, in automatic mode, the band the controller steps
// with now (the battery band while it applies) as guides, in the selected
// temperature unit. A sensor followed beside the CPU goes by its readable name.
#pragma once

#include <QWidget>

namespace ventaro {

class AutomaticControl;
class HistoryRecorder;
class HistoryView;
class RecordController;
class Settings;
class TemperatureBands;

class HistoryWindow : public QWidget
{
    Q_OBJECT

public:
    // `bands` gives the band automatic control steps with; `temperatures` the
    // unit selection (0 Celsius, 1 Fahrenheit).
    HistoryWindow(const HistoryRecorder& recorder, const Settings& settings,
                  const AutomaticControl& automatic, TemperatureBands& bands,
                  const RecordController* temperatures, QWidget* parent = nullptr);

    HistoryView* view() const { return m_view; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Brings the guides and the unit up to date; cheap, done once per pass
    // while the window is visible.
    void updateGuides();
    void sampleAdded();

    const Settings& m_settings;
    const AutomaticControl& m_automatic;
    TemperatureBands& m_bands;
    const RecordController* m_temperatures;
    HistoryView* m_view;
};

} // namespace ventaro
