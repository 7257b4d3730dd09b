// Process-wide state of the application: set up once by the controller's class
// initialisation, alive for the whole process, touched only on the main thread.
#pragma once

#include <QString>
#include <QVariantMap>

#include "SMC.h"

namespace ventaro {

class Settings;

struct VentaroGlobals
{
    // A profile of the machine list matched this machine's model.
    bool supported = false;
    // The matching profile; empty on an unsupported machine.
    QVariantMap machine_defaults;
    // The user's settings store.
    Settings* defaults = nullptr;
    // Temperature-warning counter of the fan monitor.
    int t_notice = 0;
    // The last value read by the fan monitor and its status.
    SMCVal val{};
    kern_return_t result = 0;
    // Selected mode: 1 automatic, 0 manual.
    int VALIDATE = 0;

    // An integer field of the profile; 0 when absent.
    int machineInt(const QString& key) const;
};

VentaroGlobals& globals();

} // namespace ventaro
