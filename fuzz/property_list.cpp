// SPDX-License-Identifier: GPL-3.0-or-later
// The property-list reader behind the settings store and the machine list, fed
// arbitrary file contents: parsing, loading the settings (typed and untyped
// reads, the write-back serialisation) and looking machines up.
#include "MachineList.h"
#include "PropertyList.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

const QString& scratchDir()
{
    static const QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

void readSettings(const QString& path)
{
    ventaro::Settings settings(path);
    settings.registerDefaults({{QStringLiteral("idletempature"), 40}});
    settings.declareKeyTypes({{QStringLiteral("idletempature"), QMetaType::Int},
                              {QStringLiteral("ratio"), QMetaType::Double},
                              {QStringLiteral("resetD"), QMetaType::Bool},
                              {QStringLiteral("AuthUser"), QMetaType::QString},
                              {QStringLiteral("noticeDate"), QMetaType::QDateTime}});
    const QVariantMap stored = settings.storedValues();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        settings.integerForKey(it.key());
        settings.doubleForKey(it.key());
        settings.boolForKey(it.key());
        settings.stringForKey(it.key());
        settings.dateForKey(it.key());
    }
    // What synchronize() would write, without touching the disk.
    ventaro::toPropertyList(stored);
}

void readMachines(const QString& path)
{
    const QVariantList machines = ventaro::loadMachineList(path);
    if (auto profile = ventaro::findMachineProfile(machines, QStringLiteral("MacBookPro5,1")))
        ventaro::cpuTemperatureKey(*profile);
    for (const QVariant& entry : machines)
        ventaro::cpuTemperatureKey(entry.toMap());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every damaged input is logged; the log would drown the fuzzer's own output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QVariant parsed = ventaro::parsePropertyList(bytes);
    if (parsed.isValid())
        ventaro::toPropertyList(parsed);

    const QString path = scratchDir() + QStringLiteral("/input.plist");
    writeFile(path, bytes);
    readMachines(path);
    readSettings(path); // sets a damaged file aside: clear up after it
    QDir dir(scratchDir());
    for (const QString& name : dir.entryList(QDir::Files))
        dir.remove(name);
    return 0;
}
