// SPDX-License-Identifier: GPL-3.0-or-later
// Tells when a service can no longer be reached by its name: the bus dropped
// its connection (the bus ended, or it refused a message of the service's) or
// the name went to no one. A service that goes on without its name is worse
// than one that ends: callers and polkit-checked control stop working, and a
// desktop instance would take the fans over while the service still writes.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace ventaro {

class BusNameKeeper : public QObject
{
    Q_OBJECT

public:
    // Watches `bus`, on which this process owns `name`.
    BusNameKeeper(QDBusConnection bus, QString name, QObject* parent = nullptr);

signals:
    // Once: the connection or the name is gone, and why.
    void lost(const QString& why);

private slots:
    void disconnected();
    void nameLost(const QString& name);

private:
    void tell(const QString& why);

    QDBusConnection m_bus;
    QString m_name;
    bool m_told = false;
};

} // namespace ventaro
