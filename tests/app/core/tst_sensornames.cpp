// SPDX-License-Identifier: GPL-3.0-or-later
// The sensor name table against the machine descriptions the emulator serves,
// which come from the same real key dumps.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "SensorNames.h"

namespace ventaro {
namespace {

// The temperature keys (sp78, starting with T) of every committed machine description.
const QHash<QString, QSet<QByteArray>>& temperatureKeysByModel()
{
    // The lambda runs once, on the first call, and the table is shared by every test after that.
    // Each line of the form "key [Txxx] [sp78] " adds its four-character key to the model's set.
    static const auto byModel = [] {
        QHash<QString, QSet<QByteArray>> models;
        const QRegularExpression line(QStringLiteral(R"(^key \[(T...)\] \[sp78\] )"));
        QDir dir(QStringLiteral(VENTARO_MACHINE_DIR));
        for (const auto& name : dir.entryList({QStringLiteral("*.machine")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            // A file that cannot be opened is skipped before its model gets an entry, so that
            // model is absent rather than empty.
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            // chopped(8) drops ".machine", so "MacBookPro10,1.machine" is stored under
            // "MacBookPro10,1".
            auto& keys = models[name.chopped(8)];
            while (!file.atEnd()) {
                const auto match = line.match(QString::fromLatin1(file.readLine()));
                if (match.hasMatch())
                    keys.insert(match.captured(1).toLatin1());
            }
        }
        return models;
    }();
    return byModel;
}

TEST(CoreSensorNames, WellKnownKeysOfRealMachinesHaveTheirNames)
{
    const struct
    {
        const char* model;
        const char* key;
        const char* name;
    } cases[] = {
        {"MacBookPro8,1", "TC0D", "CPU die"},
        {"MacBookPro10,1", "TCXC", "CPU core (PECI)"},
        {"MacBookPro10,1", "TC0P", "CPU proximity"},
        {"MacBookPro10,1", "TC1C", "CPU core 1"},
        {"MacBookPro10,1", "TG0D", "GPU die"},
        {"MacBookPro10,1", "TCGC", "Intel GPU"},
        {"MacBookPro10,1", "TB0T", "Battery"},
        {"MacBookPro10,1", "TPCD", "Platform controller hub"},
        {"MacBookPro10,1", "TM0P", "Memory proximity"},
        {"MacBookPro8,1", "Ts0P", "Palm rest"},
        {"iMac13,2", "TG0D", "GPU die"},
    };
    for (const auto& c : cases) {
        // The key must first exist in that model's dump. An unknown model yields an empty set, so
        // this fails too. Names are checked only for keys real hardware has.
        ASSERT_TRUE(temperatureKeysByModel().value(QString::fromLatin1(c.model)).contains(c.key))
            << c.model << " has no temperature key " << c.key;
        EXPECT_TRUE(isKnownSensor(c.key)) << c.key;
        EXPECT_EQ(sensorName(c.key).toStdString(), c.name) << c.model << " " << c.key;
    }
}

TEST(CoreSensorNames, UnnamedKeysShowTheirFourCharacters)
{
    const auto keys = temperatureKeysByModel().value(QStringLiteral("MacBookPro10,1"));
    ASSERT_GE(keys.size(), 40);
    int named = 0;
    for (const auto& key : keys) {
        // A named key must not fall back to its raw bytes, while an unnamed key shows them
        // unchanged.
        if (isKnownSensor(key)) {
            ++named;
            EXPECT_NE(sensorName(key), QString::fromLatin1(key)) << key.constData();
        } else {
            EXPECT_EQ(sensorName(key), QString::fromLatin1(key)) << key.constData();
        }
    }
    // At least 20 keys must be named, and at least one must stay unnamed.
    EXPECT_GE(named, 20); // most of them are named
    EXPECT_LT(named, keys.size());

    // Keys are case-sensitive: "TS0P" is not "Ts0P".
    EXPECT_EQ(sensorName("TS0P"), QStringLiteral("TS0P"));
    EXPECT_EQ(sensorName("TCTD"), QStringLiteral("TCTD"));
    // The trailing space is dropped from a displayed raw key. Lookup is still by exact bytes, so
    // "TC0D " is unknown.
    EXPECT_EQ(sensorName("TA0 "), QStringLiteral("TA0"));
    EXPECT_EQ(sensorName("F0Ac"), QStringLiteral("F0Ac"));
    EXPECT_FALSE(isKnownSensor("TC0D "));
    // An empty key yields an empty name.
    EXPECT_EQ(sensorName(QByteArray()), QString());
}

TEST(CoreSensorNames, EveryNamedKeyIsATemperatureKeyOfSomeMachine)
{
    QSet<QByteArray> everywhere;
    for (const auto& keys : temperatureKeysByModel())
        everywhere.unite(keys);
    const auto named = namedSensorKeys();
    ASSERT_GE(named.size(), 50);
    // previous starts empty, which sorts before any key. Strict increase therefore proves both
    // order and the absence of duplicates.
    QByteArray previous;
    for (const auto& key : named) {
        EXPECT_TRUE(everywhere.contains(key)) << key.constData() << " is in no machine description";
        EXPECT_LT(previous, key) << "the table is not sorted or holds " << key.constData()
                                 << " twice";
        previous = key;
        const auto name = sensorName(key);
        // Names carry no surrounding whitespace, are never empty, and begin with a capital letter
        // or a digit.
        EXPECT_EQ(name, name.trimmed()) << key.constData();
        ASSERT_FALSE(name.isEmpty()) << key.constData();
        EXPECT_TRUE(name.front().isUpper() || name.front().isDigit())
            << key.constData() << ": " << name.toStdString();
    }
}

} // namespace
} // namespace ventaro
