// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutomaticView.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

#include <utility>

#include "AutomaticControl.h"
#include "ControlSensorChoice.h"
#include "Displays.h"
#include "FanMonitor.h"
#include "LayoutFence.h"
#include "ViewSwitcher.h"
#include "WindowActions.h"

namespace ventaro {

namespace {

// A warning never shown was never read from its form: nothing to close.
void closeIfLoaded(const Deferred<QDialog>& warning)
{
    if (warning.isLoaded())
        warning->close();
}

} // namespace

AutomaticView::AutomaticView(Widgets widgets, ViewSwitcher& views, AutomaticControl& automatic,
                             std::function<void()> startStop, QObject* parent)
    : QObject(parent), m_widgets(std::move(widgets)), m_views(views), m_automatic(automatic)
{
    connect(m_widgets.apply, &QPushButton::clicked, this,
            [startStop = std::move(startStop)] { startStop(); });
    connect(&m_automatic, &AutomaticControl::modeSelected, this, &AutomaticView::showMode);
    connect(&m_automatic, &AutomaticControl::runningChanged, this,
            [this] { m_widgets.apply->setText(m_automatic.display().menuItemGo); });
    connect(&m_automatic, &AutomaticControl::targetChanged, this, &AutomaticView::showTarget);
    connect(&m_automatic, &AutomaticControl::warningWanted, this, &AutomaticView::showWarning);
    connect(&m_automatic, &AutomaticControl::warningDismissed, this, &AutomaticView::closeWarning);
    connect(&m_automatic, &AutomaticControl::displayChanged, this, &AutomaticView::showBand);
    showBand();
    // Its text changes with every pass, its size hardly ever.
    if (m_widgets.followed)
        LayoutFence::around(m_widgets.followed);
    // The wiring reads the buttons from this object: a copy of them held in the
    // form's own wiring would hold the form in turn, and neither would be freed.
    for (const Warning* warning : {&m_widgets.sheet, &m_widgets.window})
        warning->form.whenLoaded(this, [this, warning](QDialog*) { wireWarning(*warning); });
}

void AutomaticView::wireWarning(const Warning& warning)
{
    if (QPushButton* stop = warning.stop)
        connect(stop, &QPushButton::clicked, &m_automatic, &AutomaticControl::stopAutomator);
    if (QPushButton* keep = warning.keep)
        connect(keep, &QPushButton::clicked, &m_automatic, &AutomaticControl::abortWarning);
}

void AutomaticView::showMode(Mode mode)
{
    m_views.setDynamicView(mode == Mode::Automatic ? m_widgets.automaticView
                                                   : m_widgets.manualView);
    m_widgets.mainWindow->setWindowTitle(m_automatic.display().windowTitle);
}

void AutomaticView::showTarget(std::optional<int> rpm)
{
    // The stopped controller's text keeps the context it is translated in.
    m_widgets.target->setText(rpm ? Displays::rpmText(*rpm) : AutomaticControl::tr("STOP"));
}

void AutomaticView::showBand()
{
    QLabel* note = m_widgets.bandNote;
    if (!note)
        return;
    const QString text = m_automatic.display().bandNote;
    note->setText(text);
    note->setVisible(!text.isEmpty());
}

void AutomaticView::showFollowed(const FanReadings& readings, const RecordController& temperatures)
{
    QLabel* label = m_widgets.followed;
    if (!label || readings.followedKey.isEmpty())
        return;
    label->setText(tr("%1, %2", "the sensor followed and its temperature")
                       .arg(ControlSensorChoice::sensorTitle(readings.followedKey),
                            Displays::sensorText(readings.followedCelsius, temperatures)));
}

void AutomaticView::showWarning()
{
    QApplication::setActiveWindow(m_widgets.mainWindow);
    // A sheet on a minimised window would wait where nobody sees it.
    const bool asSheet = WindowActions::isOnScreen(m_widgets.mainWindow);
    // Asked again after the window was minimised or brought back, the one
    // warning moves to where it can be seen.
    closeIfLoaded(asSheet ? m_widgets.window.form : m_widgets.sheet.form);
    if (asSheet) {
        m_widgets.sheet.form->open();
        return;
    }
    m_widgets.window.form->show();
    m_widgets.window.form->raise();
    m_widgets.window.form->activateWindow();
}

void AutomaticView::closeWarning()
{
    // Whichever form the warning took: the main window may have been
    // minimised or brought back since it was shown.
    closeIfLoaded(m_widgets.sheet.form);
    closeIfLoaded(m_widgets.window.form);
}

} // namespace ventaro
