// SPDX-License-Identifier: GPL-3.0-or-later
// Readable names of the SMC's temperature keys ("CPU die", "Palm rest"),
// compiled by scripts/gen-sensor-names.py from real key dumps and the service
// diagnostics' names; SensorNameTable.inc says where each name comes from.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace ventaro {

// The key's readable name, or its four characters (trailing blanks trimmed)
// when the table has none.
QString sensorName(const QByteArray& key);

// Whether the table names the key.
bool isKnownSensor(const QByteArray& key);

// Every key the table names, in the SMC's order.
QList<QByteArray> namedSensorKeys();

} // namespace ventaro
