// SPDX-License-Identifier: GPL-3.0-or-later
#include "BusProperties.h"

#include <QMetaProperty>

namespace ventaro {

namespace {

// `name` as an error may repeat it: the first characters of a long one.
QString shown(const QString& name)
{
    constexpr qsizetype kShown = 64;
    // A 70-character name comes out as its first 64 characters and "…"; one of 64 or fewer is
    // shown whole.
    return name.size() <= kShown ? name : name.left(kShown) + QStringLiteral("…");
}

} // namespace

BusProperties::BusProperties(QObject* object, QString interface, QDBusConnection bus)
    : QDBusAbstractAdaptor(object), m_interface(std::move(interface)), m_bus(std::move(bus))
{}

void BusProperties::refuse(const QDBusMessage& message, QDBusError::ErrorType type,
                           const QString& text)
{
    // Delaying the reply keeps QtDBus from answering with the slot's empty return value, so the
    // error sent here is the only answer.
    message.setDelayedReply(true);
    m_bus.send(message.createErrorReply(type, text));
}

bool BusProperties::ours(const QString& interface, const QDBusMessage& message)
{
    // Checked before any comparison, and the error gives only the length: a 300-character
    // interface is refused as "300 characters long", not repeated.
    if (interface.size() > kLongestName) {
        refuse(message, QDBusError::InvalidArgs,
               QStringLiteral("the interface named is %1 characters long; no interface "
                              "name is longer than %2")
                   .arg(interface.size())
                   .arg(kLongestName));
        return false;
    }
    if (interface != m_interface) {
        refuse(message, QDBusError::UnknownInterface,
               QStringLiteral("no interface %1 here").arg(shown(interface)));
        return false;
    }
    return true;
}

QDBusVariant BusProperties::Get(const QString& interface, const QString& name,
                                const QDBusMessage& message)
{
    if (!ours(interface, message))
        return {};
    const QMetaObject* meta = parent()->metaObject();
    // A name over the limit skips the lookup and counts as not found (-1).
    const int index = name.size() <= kLongestName ? meta->indexOfProperty(name.toLatin1()) : -1;
    // Below propertyOffset lie -1 and the properties inherited from base classes (objectName among
    // them), so only the object's own class properties can be read.
    if (index < meta->propertyOffset()) {
        refuse(message, QDBusError::UnknownProperty,
               QStringLiteral("no property %1 in %2").arg(shown(name), m_interface));
        return {};
    }
    return QDBusVariant(meta->property(index).read(parent()));
}

QVariantMap BusProperties::GetAll(const QString& interface, const QDBusMessage& message)
{
    // An empty interface asks for every interface's properties: there is one.
    if (!interface.isEmpty() && !ours(interface, message))
        return {};
    const QMetaObject* meta = parent()->metaObject();
    QVariantMap values;
    // From propertyOffset up, the same own properties Get accepts, in declaration order.
    for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index) {
        const QMetaProperty property = meta->property(index);
        values.insert(QString::fromLatin1(property.name()), property.read(parent()));
    }
    return values;
}

} // namespace ventaro
