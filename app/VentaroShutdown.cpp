// Shutdown: the Quit action, and what runs on every way out.
#include "Ventaro.h"

#include <QTimer>

#include "Logging.h"
#include "Record.h"
#include "SMC.h"
#include "Settings.h"
#include "VentaroGlobals.h"

namespace ventaro {

namespace {

void stopAutomaticControl(QTimer*& automator, Settings& settings)
{
    if (settings.integerForKey(QStringLiteral("mode")) != 0)
        return;
    delete automator;
    automator = nullptr;
    settings.setObject(QStringLiteral("mode"), 1);
}

} // namespace

void Ventaro::terminate()
{
    stopAutomaticControl(automatorTimer, defaults());
    if (conn != 0) {
        SMCClose(conn);
        conn = 0;
    }
    delete _readTimer;
    _readTimer = nullptr;
    requestTermination();
}

void Ventaro::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;

    Settings& settings = defaults();
    stopAutomaticControl(automatorTimer, settings);
    // On an unsupported machine the application quits before the record exists:
    // there is nothing to copy back.
    if (const Record* band = autoModeControll->at(0)) {
        settings.setObject(QStringLiteral("idletempature"),
                           band->value(QStringLiteral("idletemp")).toInt());
        settings.setObject(QStringLiteral("maxtemperature"),
                           band->value(QStringLiteral("maxtemp")).toInt());
        settings.setObject(QStringLiteral("noiceCtrl"),
                           band->value(QStringLiteral("noise")).toBool());
    }
    if (!settings.synchronize())
        qCWarning(lcStartup) << "the settings could not be saved to" << settings.filePath();
}

} // namespace ventaro
