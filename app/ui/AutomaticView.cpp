// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutomaticView.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

#include "AutomaticControl.h"
#include "Displays.h"
#include "Outlets.h"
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

AutomaticView::AutomaticView(const Outlets& outlets, ViewSwitcher& views,
                             AutomaticControl& automatic, QObject* parent)
    : QObject(parent), m_outlets(outlets), m_views(views), m_automatic(automatic)
{
    connect(m_outlets.applybuttonauto, &QPushButton::clicked, &m_automatic,
            &AutomaticControl::activeAutomator);
    connect(&m_automatic, &AutomaticControl::modeSelected, this, &AutomaticView::showMode);
    connect(&m_automatic, &AutomaticControl::runningChanged, this,
            [this] { m_outlets.applybuttonauto->setText(m_automatic.display().menuItemGo); });
    connect(&m_automatic, &AutomaticControl::targetChanged, this, &AutomaticView::showTarget);
    connect(&m_automatic, &AutomaticControl::warningWanted, this, &AutomaticView::showWarning);
    connect(&m_automatic, &AutomaticControl::warningDismissed, this, &AutomaticView::closeWarning);
    connect(&m_automatic, &AutomaticControl::displayChanged, this, &AutomaticView::showBand);
    showBand();
    const std::pair<const Deferred<QDialog>*, const Outlets::WarningButtons*> warnings[] = {
        {&m_outlets.worningpanel, &m_outlets.worningButtons},
        {&m_outlets.worningpanelbar, &m_outlets.worningbarButtons},
    };
    for (const auto& [form, buttons] : warnings)
        form->whenLoaded(this, [this, buttons = buttons](QDialog*) { wireWarning(*buttons); });
}

void AutomaticView::wireWarning(const Outlets::WarningButtons& buttons)
{
    if (QPushButton* stop = buttons.stop)
        connect(stop, &QPushButton::clicked, &m_automatic, &AutomaticControl::stopAutomator);
    if (QPushButton* keep = buttons.keep)
        connect(keep, &QPushButton::clicked, &m_automatic, &AutomaticControl::abortWarning);
}

void AutomaticView::showMode(Mode mode)
{
    m_views.setDynamicView(mode == Mode::Automatic ? m_outlets.automaticV : m_outlets.manualV);
    m_outlets.mainwindow->setWindowTitle(m_automatic.display().windowTitle);
}

void AutomaticView::showTarget(std::optional<int> rpm)
{
    // The stopped controller's text keeps the context it is translated in.
    m_outlets.targetRpmF->setText(rpm ? Displays::rpmText(*rpm) : AutomaticControl::tr("STOP"));
}

void AutomaticView::showBand()
{
    QLabel* note = m_outlets.autoBandNote;
    if (!note)
        return;
    const QString text = m_automatic.display().bandNote;
    note->setText(text);
    note->setVisible(!text.isEmpty());
}

void AutomaticView::showWarning()
{
    QApplication::setActiveWindow(m_outlets.mainwindow);
    // A sheet on a minimised window would wait where nobody sees it.
    const bool asSheet = WindowActions::isOnScreen(m_outlets.mainwindow);
    // Asked again after the window was minimised or brought back, the one
    // warning moves to where it can be seen.
    closeIfLoaded(asSheet ? m_outlets.worningpanelbar : m_outlets.worningpanel);
    if (asSheet) {
        m_outlets.worningpanel->open();
        return;
    }
    m_outlets.worningpanelbar->show();
    m_outlets.worningpanelbar->raise();
    m_outlets.worningpanelbar->activateWindow();
}

void AutomaticView::closeWarning()
{
    // Whichever form the warning took: the main window may have been
    // minimised or brought back since it was shown.
    closeIfLoaded(m_outlets.worningpanel);
    closeIfLoaded(m_outlets.worningpanelbar);
}

} // namespace ventaro
