// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "AutomaticControl.h"
#include "HistoryRecorder.h"
#include "HistoryView.h"
#include "Record.h"
#include "SensorNames.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TemperatureBands.h"

namespace ventaro {

// Qt::Window makes this a window of its own although it has a parent.
HistoryWindow::HistoryWindow(const HistoryRecorder& recorder, const Settings& settings,
                             const AutomaticControl& automatic, TemperatureBands& bands,
                             const RecordController* temperatures, QWidget* parent)
    : QWidget(parent, Qt::Window), m_settings(settings), m_automatic(automatic), m_bands(bands),
      m_temperatures(temperatures), m_view(new HistoryView(this))
{
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(tr("History"));
    m_view->setObjectName(QStringLiteral("historyView"));
    m_view->setHistory(&recorder.history());
    m_view->setSensorNamer(&ventaro::sensorName);

    auto* lastTen = new QPushButton(tr("Last 10 Minutes"), this);
    auto* wholeHour = new QPushButton(tr("Last Hour"), this);
    lastTen->setObjectName(QStringLiteral("historyLastTen"));
    wholeHour->setObjectName(QStringLiteral("historyWholeHour"));
    // Being checkable and auto-exclusive, the two buttons act as one choice, which starts at the
    // last ten minutes.
    for (QPushButton* button : {lastTen, wholeHour})
        button->setCheckable(true);
    lastTen->setAutoExclusive(true);
    wholeHour->setAutoExclusive(true);
    lastTen->setChecked(true);
    connect(lastTen, &QPushButton::clicked, m_view, &HistoryView::showLastTenMinutes);
    connect(wholeHour, &QPushButton::clicked, m_view, &HistoryView::showWholeHour);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(lastTen);
    buttons->addWidget(wholeHour);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);

    // While the window is hidden, samples neither redraw the view nor refresh the guides;
    // showEvent catches the guides up.
    connect(&recorder, &HistoryRecorder::sampleAdded, this, &HistoryWindow::sampleAdded);
    // Plugged in or out between passes: the band follows at once.
    connect(&m_bands, &TemperatureBands::bandChanged, this, [this] {
        // A band change while the window is hidden is skipped here and picked up at the next show.
        if (isVisible())
            updateGuides();
    });
}

void HistoryWindow::showEvent(QShowEvent* event)
{
    // The guides may have gone stale while the window was hidden, so they are brought up to date
    // on every show.
    updateGuides();
    QWidget::showEvent(event);
}

void HistoryWindow::sampleAdded()
{
    if (!isVisible())
        return;
    updateGuides();
    m_view->sampleAdded();
}

void HistoryWindow::updateGuides()
{
    // A null controller, or any selection but index 1, gives Celsius.
    m_view->setUnit(m_temperatures && m_temperatures->selectionIndex() == 1
                        ? HistoryView::Unit::Fahrenheit
                        : HistoryView::Unit::Celsius);
    std::optional<double> warning;
    // The warning guide gets a value only while notifications are on; otherwise the view is handed
    // an empty one.
    if (m_settings.boolForKey(key::notific))
        warning = m_settings.integerForKey(key::notifictemp);
    m_view->setWarningTemperature(warning);
    std::optional<std::pair<double, double>> band;
    // Outside automatic mode the band stays empty. In automatic mode, an idle temperature of 50
    // and a maximum of 80 give a band from 35 to 80.
    if (m_automatic.VALIDATE() == Mode::Automatic) {
        const TemperatureBand now = m_bands.current();
        // The step's arithmetic starts 15 degrees below the idle temperature.
        band = std::pair{double(now.idle - 15), double(now.max)};
    }
    m_view->setAutomaticBand(band);
}

} // namespace ventaro
