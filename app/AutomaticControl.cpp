#include "AutomaticControl.h"

#include <QPushButton>
#include <QTimer>

#include "Outlets.h"
#include "Settings.h"
#include "SettingsKeys.h"

namespace ventaro {

AutomaticControl::AutomaticControl(const Outlets& outlets, Settings& settings, QObject* parent)
    : QObject(parent), m_outlets(outlets), m_settings(settings)
{}

void AutomaticControl::endTimer()
{
    delete m_automatorTimer;
    m_automatorTimer = nullptr;
}

void AutomaticControl::resetStaleMode()
{
    if (m_settings.integerForKey(key::mode) != 0)
        return;
    // Automatic control was running when the application last ended without
    // quitting properly; it starts stopped.
    endTimer();
    m_settings.setObject(key::mode, 1);
    m_outlets.applybuttonauto->setText(tr("Start"));
}

void AutomaticControl::stopForQuit()
{
    if (m_settings.integerForKey(key::mode) != 0)
        return;
    endTimer();
    m_settings.setObject(key::mode, 1);
}

} // namespace ventaro
