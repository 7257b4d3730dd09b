// SPDX-License-Identifier: GPL-3.0-or-later
#include "UPowerPowerSources.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <cmath>
#include <memory>

#include "Logging.h"

namespace ventaro {
namespace {

// UPower's device types and states (org.freedesktop.UPower.Device).
constexpr uint kTypeBattery = 2;
constexpr uint kTypeUps = 3;
// The State values tested: 1 charging, 2 discharging, 3 empty. Any other state counts as neither
// charging nor on battery power.
constexpr uint kStateCharging = 1;
constexpr uint kStateDischarging = 2;
constexpr uint kStateEmpty = 3;

// Used both for GetAll and for the PropertiesChanged subscription.
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// UPower reports 0 seconds when it does not know.
void putMinutes(QVariantMap& description, const char* key, const QVariant& seconds)
{
    // A missing or non-positive value leaves the key absent. Otherwise the seconds are rounded to
    // the nearest minute: 5400 s gives (5400+30)/60 = 90, and 89 s gives 119/60 = 1.
    if (!seconds.isValid() || seconds.toLongLong() <= 0)
        return;
    description.insert(QString::fromLatin1(key),
                       static_cast<int>((seconds.toLongLong() + 30) / 60));
}

void putCapacity(QVariantMap& description, const QVariantMap& device)
{
    using namespace PowerSourceKey;
    const QVariant energy = device.value(QStringLiteral("Energy"));
    const QVariant energyFull = device.value(QStringLiteral("EnergyFull"));
    // Energy is taken as Wh and multiplied by 1000 to give mWh; e.g. 42.5 gives 42500. EnergyFull
    // must be positive, else the percentage is used instead.
    if (energy.isValid() && energyFull.isValid() && energyFull.toDouble() > 0) {
        description.insert(QString::fromLatin1(CurrentCapacity),
                           static_cast<int>(std::lround(energy.toDouble() * 1000.0)));
        description.insert(QString::fromLatin1(MaxCapacity),
                           static_cast<int>(std::lround(energyFull.toDouble() * 1000.0)));
        return;
    }
    const QVariant percentage = device.value(QStringLiteral("Percentage"));
    // The fallback reports the percentage against a maximum of 100; e.g. 73.6 gives 74 of 100.
    // With neither source available, both capacity keys stay absent.
    if (percentage.isValid()) {
        description.insert(QString::fromLatin1(CurrentCapacity),
                           static_cast<int>(std::lround(percentage.toDouble())));
        description.insert(QString::fromLatin1(MaxCapacity), 100);
    }
}

} // namespace

// The replies of one re-read, gathered until the last one is in.
struct UPowerPowerSources::Reading
{
    QList<QString> paths;
    // Each reply writes only its own index, so the replies may arrive in any order.
    QList<QVariantMap> devices; // by index of paths; empty when its GetAll failed
    QVariant onBattery;
    // The replies still due: one GetAll per device plus the daemon's. The reply that brings it to
    // zero builds the list.
    int outstanding = 0;
};

UPowerPowerSources::UPowerPowerSources(QObject* parent)
    : UPowerPowerSources(QDBusConnection::systemBus(), parent)
{}

UPowerPowerSources::UPowerPowerSources(const QDBusConnection& bus, QObject* parent)
    : PowerSources(parent), m_bus(bus)
{
    // Nothing is subscribed or read, so the list stays empty for this object's life.
    if (!m_bus.isConnected()) {
        qCWarning(lcPower).noquote()
            << "No system bus: power sources are not followed" << m_bus.lastError().name();
        m_firstReadingDone = true;
        return;
    }
    // Subscribing before the first read means a change during that read sets m_changedMeanwhile
    // and is not lost.
    subscribe();
    reread();
}

QVariantMap UPowerPowerSources::describe(const QVariant& onBattery, const QString& path,
                                         const QVariantMap& device)
{
    using namespace PowerSourceKey;
    const QVariant type = device.value(QStringLiteral("Type"));
    const QVariant powerSupply = device.value(QStringLiteral("PowerSupply"));
    // A battery counts only if it supplies the machine: PowerSupply true, or not reported. A
    // type-2 device with PowerSupply false is skipped.
    const bool battery = type.isValid() && type.toUInt() == kTypeBattery &&
                         (!powerSupply.isValid() || powerSupply.toBool());
    const bool ups = type.isValid() && type.toUInt() == kTypeUps;
    if (!battery && !ups)
        return {};

    QVariantMap description;
    const QString model = device.value(QStringLiteral("Model")).toString();
    description.insert(QString::fromLatin1(Name),
                       model.isEmpty() ? path.section(QLatin1Char('/'), -1) : model);
    description.insert(QString::fromLatin1(Type),
                       battery ? QStringLiteral("InternalBattery") : QStringLiteral("UPS"));
    description.insert(QString::fromLatin1(TransportType),
                       battery ? QString::fromLatin1(kTransportInternal) : QStringLiteral("USB"));
    const QVariant present = device.value(QStringLiteral("IsPresent"));
    if (present.isValid())
        description.insert(QString::fromLatin1(IsPresent), present.toBool());

    const QVariant state = device.value(QStringLiteral("State"));
    // A battery takes the daemon-wide OnBattery, which is invalid when the daemon's GetAll failed.
    // A UPS takes its own State. When neither is known, the key stays absent.
    QVariant onBatteryPower = battery ? onBattery : QVariant();
    if (ups && state.isValid())
        onBatteryPower = state.toUInt() == kStateDischarging || state.toUInt() == kStateEmpty;
    if (onBatteryPower.isValid())
        description.insert(
            QString::fromLatin1(PowerSourceState),
            QString::fromLatin1(onBatteryPower.toBool() ? kPowerStateBattery : kPowerStateAC));
    // Written whenever State is known, so false stands for every state other than charging.
    if (state.isValid())
        description.insert(QString::fromLatin1(IsCharging), state.toUInt() == kStateCharging);

    putMinutes(description, TimeToFullCharge, device.value(QStringLiteral("TimeToFull")));
    putMinutes(description, TimeToEmpty, device.value(QStringLiteral("TimeToEmpty")));
    putCapacity(description, device);
    return description;
}

void UPowerPowerSources::subscribe()
{
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    const QString interface = QString::fromLatin1(kInterface);
    bool ok = m_bus.connect(service, path, interface, QStringLiteral("DeviceAdded"), this,
                            SLOT(onChanged()));
    ok = m_bus.connect(service, path, interface, QStringLiteral("DeviceRemoved"), this,
                       SLOT(onChanged())) &&
         ok;
    // The daemon's OnBattery and every device's properties: any object of the service.
    ok = m_bus.connect(service, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
                       SLOT(onChanged())) &&
         ok;
    if (!ok)
        qCWarning(lcPower).noquote()
            << "Cannot follow UPower's changes:" << m_bus.lastError().name();

    // UPower started (or restarted) after us.
    auto* watcher =
        new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &UPowerPowerSources::onChanged);
}

void UPowerPowerSources::onChanged()
{
    // Any number of changes during a read set one flag, and finish starts exactly one further read
    // for all of them.
    if (m_reading) {
        m_changedMeanwhile = true;
        return;
    }
    reread();
}

void UPowerPowerSources::reread()
{
    m_reading = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QStringLiteral("EnumerateDevices"));
    // The watcher is a child of this object and is deleted in onDevices.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &UPowerPowerSources::onDevices);
}

QDBusPendingCallWatcher* UPowerPowerSources::getAll(const QString& path, const QString& interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), path,
                                                       kProperties, QStringLiteral("GetAll"));
    call << interface;
    return new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
}

void UPowerPowerSources::onDevices(QDBusPendingCallWatcher* watcher)
{
    watcher->deleteLater();
    // A reply whose signature is not a list of object paths reads as an error here.
    const QDBusPendingReply<QList<QDBusObjectPath>> reply = *watcher;
    if (reply.isError()) {
        // Once per kind of failure, not on every change signal.
        if (reply.error().name() != m_lastError)
            qCWarning(lcPower).noquote() << "No power sources from UPower:" << reply.error().name()
                                         << reply.error().message();
        m_lastError = reply.error().name();
        // An empty list also clears m_reading, so the next change signal or UPower's registration
        // starts a new read.
        finish({});
        return;
    }
    m_lastError.clear();

    auto reading = std::make_shared<Reading>();
    for (const QDBusObjectPath& path : reply.value())
        reading->paths << path.path();
    reading->devices.resize(reading->paths.size());
    // The +1 stands for the daemon's GetAll. With no devices, outstanding is 1, and the daemon's
    // reply alone completes the reading.
    reading->outstanding = static_cast<int>(reading->paths.size()) + 1;

    // Each handler holds `reading` through a shared_ptr, so it lives until the last reply is
    // handled.
    const auto done = [this, reading] {
        if (--reading->outstanding > 0)
            return;
        QList<QVariantMap> descriptions;
        for (qsizetype i = 0; i < reading->paths.size(); ++i) {
            const QVariantMap description =
                describe(reading->onBattery, reading->paths.at(i), reading->devices.at(i));
            if (!description.isEmpty())
                descriptions << description;
        }
        finish(descriptions);
    };

    QDBusPendingCallWatcher* daemon =
        getAll(QString::fromLatin1(kPath), QString::fromLatin1(kInterface));
    connect(daemon, &QDBusPendingCallWatcher::finished, this,
            [reading, done](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<QVariantMap> properties = *w;
                if (!properties.isError())
                    reading->onBattery = properties.value().value(QStringLiteral("OnBattery"));
                done();
            });
    for (qsizetype i = 0; i < reading->paths.size(); ++i) {
        QDBusPendingCallWatcher* device =
            getAll(reading->paths.at(i), QString::fromLatin1(kDeviceInterface));
        connect(device, &QDBusPendingCallWatcher::finished, this,
                [reading, done, i](QDBusPendingCallWatcher* w) {
                    // Every reply calls done, failed or not, so the count always reaches zero once
                    // all replies are in.
                    w->deleteLater();
                    const QDBusPendingReply<QVariantMap> properties = *w;
                    // A device removed meanwhile: its removal signal brings the next re-read.
                    if (properties.isError())
                        qCDebug(lcPower)
                            << "Skipping" << reading->paths.at(i) << properties.error().name();
                    else
                        reading->devices[i] = properties.value();
                    done();
                });
    }
}

void UPowerPowerSources::finish(const QList<QVariantMap>& descriptions)
{
    m_descriptions = descriptions;
    m_reading = false;
    // Only the very first reading is not reported, so construction emits nothing.
    const bool report = m_firstReadingDone;
    m_firstReadingDone = true;
    qCDebug(lcPower) << "Power sources read:" << m_descriptions.size();
    // The result is stored but not announced, and the follow-up read emits instead. Because
    // m_firstReadingDone is already set, it emits even when this was the first reading.
    if (m_changedMeanwhile) {
        m_changedMeanwhile = false;
        reread();
        return;
    }
    if (report)
        emit sourcesChanged();
}

std::unique_ptr<PowerSources> createPowerSources(QObject* parent)
{
    return std::make_unique<UPowerPowerSources>(parent);
}

} // namespace ventaro
