// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing property lists (XML or binary) as Qt values.
//
// Mapping, both ways:
//   dict    <-> QVariantMap            array  <-> QVariantList (QStringList is written as an array)
//   string  <-> QString                integer <-> int when it fits, else qlonglong
//   real    <-> double                 boolean <-> bool
//   date    <-> QDateTime (UTC)        data    <-> QByteArray
// Values of other types cannot be written: toPropertyList() fails and names the key path.
//
// Limits (PropertyListLimits.h): bytes larger than kMaxPropertyListSize (1 MiB),
// nesting arrays and dictionaries deeper than kMaxPropertyListDepth (64 levels) or
// holding more than kMaxPropertyListValues (100,000) values are refused as
// damaged, before the parser sees them, so that no input can exhaust the stack or
// the memory.
#pragma once

#include "PropertyListLimits.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace ventaro {

// Parses `bytes` (XML or binary property list). Returns an invalid QVariant and
// sets *error when the bytes are not a property list or exceed the limits above.
QVariant parsePropertyList(const QByteArray& bytes, QString* error = nullptr);

// The bytes of the file at `path`, at most kMaxPropertyListSize + 1 of them (so
// that parsePropertyList() still sees that a larger file is too large). Nothing,
// with *error set, when the file cannot be opened or read: that is a problem of
// access, not of content.
std::optional<QByteArray> readPropertyListBytes(const QString& path, QString* error = nullptr);

// Reads and parses the file at `path`. An invalid QVariant (with *error set) for a
// missing, unreadable or malformed file.
QVariant readPropertyListFile(const QString& path, QString* error = nullptr);

// Serialises `value` as an XML property list. An empty QByteArray (with *error set)
// when some value inside has no property-list form.
QByteArray toPropertyList(const QVariant& value, QString* error = nullptr);

} // namespace ventaro
