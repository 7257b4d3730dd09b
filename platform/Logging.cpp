// SPDX-License-Identifier: GPL-3.0-or-later
#include "Logging.h"

// Every category here defaults to QtInfoMsg, so info, warning and critical messages print and
// debug messages only appear once QT_LOGGING_RULES turns them on. Each macro defines the function
// that a Q_DECLARE_LOGGING_CATEGORY line of Logging.h names, so both lists must keep the same
// names.
Q_LOGGING_CATEGORY(lcSmc, "ventaro.smc", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMonitor, "ventaro.monitor", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStartup, "ventaro.startup", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWindows, "ventaro.windows", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNotify, "ventaro.notify", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBundle, "ventaro.bundle", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "ventaro.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBinder, "ventaro.binder", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMachines, "ventaro.machines", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPower, "ventaro.power", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAuth, "ventaro.auth", QtInfoMsg)
Q_LOGGING_CATEGORY(lcKeychain, "ventaro.keychain", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLogin, "ventaro.login", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdate, "ventaro.update", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTray, "ventaro.tray", QtInfoMsg)
