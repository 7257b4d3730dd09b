// SPDX-License-Identifier: GPL-3.0-or-later
// PowerSources for tests: the test sets the descriptions and announces a change.
#pragma once

#include "PowerSources.h"

namespace ventaro {

class FakePowerSources : public PowerSources
{
public:
    using PowerSources::PowerSources;

    QList<QVariantMap> descriptions() const override { return sources; }

    // Replaces the descriptions and emits sourcesChanged().
    void change(const QList<QVariantMap>& next)
    {
        sources = next;
        emit sourcesChanged();
    }

    QList<QVariantMap> sources;
};

} // namespace ventaro
