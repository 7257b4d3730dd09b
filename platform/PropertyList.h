// Reading and writing property lists (XML or binary) as Qt values.
//
// Mapping, both ways:
//   dict    <-> QVariantMap            array  <-> QVariantList (QStringList is written as an array)
//   string  <-> QString                integer <-> int when it fits, else qlonglong
//   real    <-> double                 boolean <-> bool
//   date    <-> QDateTime (UTC)        data    <-> QByteArray
// Values of other types cannot be written: toPropertyList() fails and names the key path.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace ventaro {

// Parses `bytes` (XML or binary property list). Returns an invalid QVariant and
// sets *error when the bytes are not a property list.
QVariant parsePropertyList(const QByteArray& bytes, QString* error = nullptr);

// Reads and parses the file at `path`. An invalid QVariant (with *error set) for a
// missing, unreadable or malformed file.
QVariant readPropertyListFile(const QString& path, QString* error = nullptr);

// Serialises `value` as an XML property list. An empty QByteArray (with *error set)
// when some value inside has no property-list form.
QByteArray toPropertyList(const QVariant& value, QString* error = nullptr);

} // namespace ventaro
