// SPDX-License-Identifier: GPL-3.0-or-later
#include "MachineList.h"

#include "Logging.h"

#include "PropertyList.h"

#include <QLoggingCategory>

namespace ventaro {

QVariantList loadMachineList(const QString& path)
{
    QString error;
    // An invalid QVariant signals failure, with the reason in `error`.
    const QVariant root = readPropertyListFile(path, &error);
    if (!root.isValid()) {
        qCWarning(lcMachines).noquote() << "Cannot read the machine list" << path << "-" << error;
        return {};
    }
    // Only an array root is accepted; a dictionary root yields an empty list.
    if (root.typeId() != QMetaType::QVariantList) {
        qCWarning(lcMachines).noquote() << "The machine list" << path << "is not an array";
        return {};
    }
    return root.toList();
}

std::optional<QVariantMap> findMachineProfile(const QVariantList& machines, const QString& model)
{
    std::optional<QVariantMap> found;
    // An empty model never matches, even a profile whose "Machine" is empty.
    if (model.isEmpty())
        return found;
    for (const QVariant& entry : machines) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap profile = entry.toMap();
        const QVariant machine = profile.value(QStringLiteral("Machine"));
        // A "Machine" that is not a string is skipped; there is no break, so a later duplicate
        // replaces an earlier match.
        if (machine.typeId() == QMetaType::QString && machine.toString() == model)
            found = std::move(profile);
    }
    return found;
}

QString cpuTemperatureKey(const QVariantMap& profile)
{
    // A missing "TempKey" gives an empty string and so the default; "TC0P" is kept, while "TC0"
    // falls back to "TC0D".
    const QString key = profile.value(QStringLiteral("TempKey")).toString();
    // An SMC key is exactly four characters; anything else cannot be read.
    return key.size() == 4 ? key : QString::fromLatin1(kDefaultTempKey);
}

} // namespace ventaro
