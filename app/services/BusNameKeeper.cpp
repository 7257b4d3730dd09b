// SPDX-License-Identifier: GPL-3.0-or-later
#include "BusNameKeeper.h"

#include <QDBusConnectionInterface>

namespace ventaro {

BusNameKeeper::BusNameKeeper(QDBusConnection bus, QString name, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_name(std::move(name))
{
    // libdbus's own signal when the connection ends; it comes from no one.
    m_bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                  QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"),
                  this, SLOT(disconnected()));
    // When the connection has no bus daemon interface, only the Disconnected signal is watched.
    // serviceUnregistered reports every name that goes away, so nameLost compares it with m_name.
    if (QDBusConnectionInterface* daemon = m_bus.interface())
        connect(daemon, &QDBusConnectionInterface::serviceUnregistered, this,
                &BusNameKeeper::nameLost);
}

void BusNameKeeper::disconnected()
{
    tell(QStringLiteral("the bus closed the connection, and %1 with it").arg(m_name));
}

void BusNameKeeper::nameLost(const QString& name)
{
    if (name == m_name)
        tell(QStringLiteral("the bus took %1 away").arg(m_name));
}

void BusNameKeeper::tell(const QString& why)
{
    // Once set, m_told stays set, so lost is emitted at most once, even when a disconnection and
    // the name's loss both arrive.
    if (m_told)
        return;
    m_told = true;
    emit lost(why);
}

} // namespace ventaro
