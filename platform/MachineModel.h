// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's model identifier (e.g. "MacBookPro10,1").
//
// Sources, in order: the SMC service (an emulated machine knows its own model, so a
// virtual Mac has one source of truth), then the DMI product name of the firmware.
// The first successful answer is cached for the life of the process; a failed
// lookup leaves the cache empty so that the next call asks again.
#pragma once

#include <QString>

#include <functional>

#include "IOService.h"

namespace ventaro {

inline constexpr char kDmiProductNamePath[] = "/sys/class/dmi/id/product_name";

// The model the SMC backend behind `connection` reports (the emulator does; the
// applesmc driver does not). Empty when unsupported or on failure.
QString modelFromSmc(io_connect_t connection);

// The trimmed content of the DMI product-name file. Empty when the file is missing,
// unreadable or blank.
QString modelFromDmi(const QString& path = QString::fromLatin1(kDmiProductNamePath));

// Asks the SMC first, then DMI; no caching. Empty when neither knows.
QString lookUpComputerModel(io_connect_t connection, const QString& dmiPath);

// Remembers the first non-empty answer of `lookup`.
class ComputerModelCache
{
public:
    explicit ComputerModelCache(std::function<QString()> lookup);

    // The cached model, or a fresh lookup while nothing is cached. Empty when the
    // lookup fails.
    QString model();
    bool isFilled() const { return !m_model.isEmpty(); }

private:
    std::function<QString()> m_lookup;
    QString m_model;
};

} // namespace ventaro
