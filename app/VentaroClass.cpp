// Class initialisation: the process-wide state every other part reads.
#include "Ventaro.h"

#include <QVariantList>

#include "Bundle.h"
#include "Logging.h"
#include "MachineList.h"
#include "MachineModel.h"
#include "SMC.h"
#include "Settings.h"
#include "VentaroGlobals.h"

namespace ventaro {

namespace {

// Holds the model source given to initialize(). It is a function-local static, so it outlives each
// call and stays empty until something sets it.
std::function<QString()>& modelSource()
{
    static std::function<QString()> source;
    return source;
}

} // namespace

// The process-wide state is created on the first call and kept until the process ends. Every part
// of the application reaches it through this function.
VentaroGlobals& globals()
{
    static VentaroGlobals state;
    return state;
}

int VentaroGlobals::machineInt(const QString& key) const
{
    // An absent key yields an invalid QVariant, whose toInt() is 0. A profile without "NumFans"
    // therefore counts as having fewer than two fans.
    return machine_defaults.value(key).toInt();
}

QString Ventaro::computerModel()
{
    // An injected model source takes precedence. Otherwise the platform's own detection answers,
    // and it may return an empty string, which the logs show as "unknown".
    if (modelSource())
        return modelSource()();
    return ventaro::computerModel();
}

void Ventaro::initialize(const ClassSetup& setup)
{
    // Every field is reset first, so calling initialize again never keeps a profile or counter
    // from a previous call.
    VentaroGlobals& g = globals();
    g.supported = false;
    g.machine_defaults.clear();
    g.t_notice = 0;
    g.VALIDATE = 0;
    modelSource() = setup.model;

    // A connection left open by an earlier call is closed before a new one is opened. If opening
    // fails, conn stays 0 and every read then yields zeros.
    if (conn != 0)
        SMCClose(conn);
    conn = 0;
    if (SMCOpen(&conn) != kIOReturnSuccess) {
        conn = 0;
        qCWarning(lcSmc) << "no SMC service: every reading will show 0."
                         << "Set VENTARO_SMC=applesmc:DIR or emulator:NAME to choose one.";
    }

    // The child-exit signal keeps its default disposition: the privileged writer
    // reaps its children through QProcess and needs their exit status (ignoring
    // SIGCHLD would let the kernel discard it).

    g.defaults = setup.settings ? setup.settings : &Settings::standard();

    const QString listPath =
        setup.machineListPath.isEmpty()
            ? Bundle::main().pathForResource(QStringLiteral("Machines"), QStringLiteral("plist"))
            : setup.machineListPath;
    const QVariantList machines = loadMachineList(listPath);
    const QString model = computerModel();
    // Only a matching profile marks the machine supported. On an unsupported machine
    // awakeFromNib() quits, and no defaults are registered below.
    if (const auto profile = findMachineProfile(machines, model)) {
        g.supported = true;
        g.machine_defaults = *profile;
    }
    qCInfo(lcStartup) << "model" << (model.isEmpty() ? QStringLiteral("unknown") : model)
                      << (g.supported ? "is in the machine list" : "is not in the machine list")
                      << "(" << machines.size() << "profiles )";

    if (!g.supported)
        return;
    const QVariant minspeed = g.machine_defaults.value(QStringLiteral("Minspeed"));
    // Both fans' minimum-speed settings start at the profile's "Minspeed", and "mode" starts at 1,
    // the value the shutdown and start-up code store once automatic control is stopped.
    g.defaults->registerDefaults({
        {QStringLiteral("Minspeed1"), minspeed},
        {QStringLiteral("Minspeed2"), minspeed},
        {QStringLiteral("mode"), 1},
        {QStringLiteral("resetD"), false},
    });
}

QVariantMap Ventaro::registrationDictionaryForGrowl()
{
    // The same three names go in both lists, so each notification is on by default. "Manual" is
    // the name under which the temperature warning is sent.
    const QStringList names{QStringLiteral("Automatic"), QStringLiteral("Manual"),
                            QStringLiteral("Update")};
    return {
        {QStringLiteral("ApplicationName"), QStringLiteral("Ventaro")},
        {QStringLiteral("AllNotifications"), names},
        {QStringLiteral("DefaultNotifications"), names},
    };
}

Settings& Ventaro::defaults() const
{
    // Precondition: initialize() has already run, since it sets the store that this dereferences.
    return *globals().defaults;
}

} // namespace ventaro
