// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServiceResume.h"

#include "AutomaticControl.h"
#include "Logging.h"
#include "Settings.h"
#include "SettingsKeys.h"

namespace ventaro {

ServiceResume::ServiceResume(Settings& settings, AutomaticControl& automatic, QObject* parent)
    : QObject(parent), m_settings(settings), m_automatic(automatic)
{
    // Both signals lead to keep, which reads the controller's current state itself rather than
    // anything the signal carries.
    connect(&automatic, &AutomaticControl::modeSelected, this, &ServiceResume::keep);
    connect(&automatic, &AutomaticControl::runningChanged, this, &ServiceResume::keep);
}

void ServiceResume::keep()
{
    const bool resume = m_automatic.isRunning() && m_automatic.VALIDATE() == Mode::Automatic;
    // Writes only on a change: a stored 1 while resuming, or any other value while not, leaves the
    // settings untouched.
    if ((m_settings.integerForKey(key::AutoStartA) == 1) == resume)
        return;
    m_settings.setObject(key::AutoStartA, resume ? 1 : 0);
    // On disk now: a crash or a kill -9 must not lose the choice.
    m_settings.synchronize();
    qCInfo(lcStartup).noquote() << (resume ? "automatic control is resumed at the next start"
                                           : "automatic control is not resumed at the next start");
}

} // namespace ventaro
