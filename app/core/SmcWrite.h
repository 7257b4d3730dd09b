// SPDX-License-Identifier: GPL-3.0-or-later
// The SMC write the fan control asks for: PrivilegedWriter::setKey_external in
// the application, a recording fake in tests.
#pragma once

#include <QString>

#include <functional>

#include "PrivilegedWriter.h"

namespace ventaro {

// Writes `value` (hexadecimal text) to `key`; `done`, when given, hears the
// outcome once.
using SmcWrite =
    std::function<void(const QString& key, const QString& value, PrivilegedWriter::Done done)>;

// The writes of `writer`.
inline SmcWrite writesOf(PrivilegedWriter& writer)
{
    return [&writer](const QString& key, const QString& value, PrivilegedWriter::Done done) {
        writer.setKey_external(key, value, std::move(done));
    };
}

} // namespace ventaro
