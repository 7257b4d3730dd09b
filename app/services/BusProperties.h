// SPDX-License-Identifier: GPL-3.0-or-later
// org.freedesktop.DBus.Properties of the bus object, answered here rather than
// by QtDBus: its own answers repeat the interface and the property named in a
// Get, however long, and an answer longer than the bus carries costs the
// service its connection and its name. Here a name longer than any valid one
// is refused without being repeated. Get and GetAll read the object's own
// properties (those of the interface it declares) in their declared order;
// there is no Set, since every property is read-only.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QVariantMap>

namespace ventaro {

class BusProperties : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    // QtDBus describes the interface itself, with the standard ones.
    Q_CLASSINFO("D-Bus Introspection", "<!-- org.freedesktop.DBus.Properties -->")

public:
    // The longest interface or property name a call may give (the bus's own
    // limit on names).
    static constexpr qsizetype kLongestName = 255;

    // Answers for `object`'s properties under `interface` on `bus`; a child of `object`.
    BusProperties(QObject* object, QString interface, QDBusConnection bus);

public slots:
    // QtDBus hands the call in `message`, through which an error is answered.
    QDBusVariant Get(const QString& interface, const QString& name, const QDBusMessage& message);
    QVariantMap GetAll(const QString& interface, const QDBusMessage& message);

private:
    // Answers `message` with the error `type` and `text` in place of the slot's value.
    void refuse(const QDBusMessage& message, QDBusError::ErrorType type, const QString& text);
    // False (with an error sent that repeats no long name) when `interface` is not this one's.
    bool ours(const QString& interface, const QDBusMessage& message);

    QString m_interface;
    QDBusConnection m_bus;
};

} // namespace ventaro
