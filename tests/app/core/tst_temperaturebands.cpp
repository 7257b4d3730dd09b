// SPDX-License-Identifier: GPL-3.0-or-later
// The band automatic control steps with: the auto-mode record's on AC power,
// the battery settings' while a power source says "Battery Power", the AC one
// whenever the battery settings are absent or make no band.
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <memory>

#include "FakePowerSources.h"
#include "Record.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TemperatureBands.h"

namespace ventaro {

// Failures name the band, not its bytes.
void PrintTo(const TemperatureBand& band, std::ostream* out)
{
    *out << (band.battery ? "battery " : "AC ") << band.idle << ".." << band.max;
}

namespace {

QVariantMap battery(const char* state)
{
    return {{QString::fromLatin1(PowerSourceKey::Type), QStringLiteral("InternalBattery")},
            {QString::fromLatin1(PowerSourceKey::PowerSourceState), QString::fromLatin1(state)}};
}

// The messages of "ventaro.monitor" while it lives.
class MonitorLog
{
public:
    MonitorLog()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&MonitorLog::handle);
    }
    ~MonitorLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    MonitorLog(const MonitorLog&) = delete;
    MonitorLog& operator=(const MonitorLog&) = delete;

    QStringList lines;

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (s_current && qstrcmp(context.category, "ventaro.monitor") == 0)
            s_current->lines << message;
    }

    static inline MonitorLog* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// The AC band 40..55 °C, the machine on AC power, no battery settings.
class CoreTemperatureBands : public testing::Test
{
protected:
    void SetUp() override
    {
        freshSettings();
        power.sources = {battery(kPowerStateAC)};
    }

    // The keys' types are declared when the bands are made: before, any value
    // can be stored, as a hand-edited file holds it.
    void freshSettings()
    {
        bands.reset();
        settings = std::make_unique<Settings>(
            dir.filePath(QStringLiteral("settings%1.plist").arg(++files)));
    }

    void setBatteryBand(const QVariant& idle, const QVariant& max)
    {
        settings->setObject(key::batteryIdleTemperature, idle);
        settings->setObject(key::batteryMaxTemperature, max);
    }

    TemperatureBands& make()
    {
        QHash<QString, QMetaType::Type> types;
        for (const SettingKey& setting : settingKeys())
            types.insert(setting.name, setting.type);
        settings->declareKeyTypes(types);
        bands = std::make_unique<TemperatureBands>(*settings, &power, &acBand);
        return *bands;
    }

    static constexpr TemperatureBand kAc{40, 55, false};

    QTemporaryDir dir;
    int files = 0;
    std::unique_ptr<Settings> settings;
    FakePowerSources power;
    Record acBand{{{QStringLiteral("idletemp"), 40}, {QStringLiteral("maxtemp"), 55}}};
    std::unique_ptr<TemperatureBands> bands;
};

TEST_F(CoreTemperatureBands, SwitchesWithThePowerSourceAndSaysSoOnce)
{
    setBatteryBand(50, 80);
    MonitorLog log;
    TemperatureBands& b = make();
    QSignalSpy switched(&b, &TemperatureBands::bandChanged);
    EXPECT_EQ(b.current(), kAc);

    power.change({battery(kPowerStateBattery)});
    EXPECT_EQ(switched.size(), 1);
    EXPECT_EQ(b.current(), (TemperatureBand{50, 80, true}));
    // Another change on battery (the charge, the minutes left) is no switch.
    power.change({battery(kPowerStateBattery)});
    EXPECT_EQ(b.current(), (TemperatureBand{50, 80, true}));

    // The AC band follows its record; back on AC it applies again.
    acBand.setValue(QStringLiteral("idletemp"), 35);
    power.change({battery(kPowerStateAC)});
    EXPECT_EQ(b.current(), (TemperatureBand{35, 55, false}));

    ASSERT_EQ(switched.size(), 2);
    EXPECT_EQ(switched.at(0).at(0), QVariant(true));
    EXPECT_EQ(switched.at(1).at(0), QVariant(false));
    ASSERT_EQ(log.lines.size(), 2) << log.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.lines.at(0).contains(QStringLiteral("battery band 50..80")));
    EXPECT_TRUE(log.lines.at(1).contains(QStringLiteral("AC band again")));
}

TEST_F(CoreTemperatureBands, ABatteryReadBeforeAnySignalCountsAtTheNextStep)
{
    // A platform's first reading comes without sourcesChanged().
    setBatteryBand(50, 80);
    TemperatureBands& b = make();
    QSignalSpy switched(&b, &TemperatureBands::bandChanged);
    power.sources = {battery(kPowerStateBattery)};
    EXPECT_EQ(b.current(), (TemperatureBand{50, 80, true}));
    EXPECT_EQ(switched.size(), 1);
}

TEST_F(CoreTemperatureBands, SettingTheBandOnBatterySwitchesAtOnce)
{
    power.sources = {battery(kPowerStateBattery)};
    TemperatureBands& b = make();
    QSignalSpy switched(&b, &TemperatureBands::bandChanged);
    settings->setObject(key::batteryIdleTemperature, 50);
    EXPECT_EQ(switched.size(), 0);
    settings->setObject(key::batteryMaxTemperature, 80);
    EXPECT_EQ(switched.size(), 1);
    EXPECT_TRUE(b.batteryBandApplies());
    settings->removeObject(key::batteryMaxTemperature);
    EXPECT_EQ(switched.size(), 2);
    EXPECT_EQ(b.current(), kAc);
}

TEST_F(CoreTemperatureBands, NoBandFromSettingsThatMakeNone)
{
    const struct
    {
        const char* what;
        QVariant idle, max;
        const char* logged; // nullptr: nothing logged
    } cases[] = {
        {"absent", {}, {}, nullptr},
        {"only idle", 50, {}, "only one of"},
        {"only max", {}, 80, "only one of"},
        {"equal", 60, 60, "are no band"},
        {"reversed", 80, 50, "are no band"},
        {"too low", 0, 80, "are no band"},
        {"too hot", 50, 111, "are no band"},
        {"not whole", 50.5, 80, "must be whole degrees"},
        {"text", QStringLiteral("cool"), 80, "must be whole degrees"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshSettings();
        setBatteryBand(c.idle, c.max);
        power.sources = {battery(kPowerStateBattery)};
        MonitorLog log;
        TemperatureBands& b = make();
        QSignalSpy switched(&b, &TemperatureBands::bandChanged);
        power.change({battery(kPowerStateBattery)});
        EXPECT_EQ(b.current(), kAc);
        EXPECT_EQ(switched.size(), 0);
        if (c.logged) {
            ASSERT_EQ(log.lines.size(), 1);
            EXPECT_TRUE(log.lines.first().contains(QLatin1String(c.logged)))
                << log.lines.first().toStdString();
        } else {
            EXPECT_TRUE(log.lines.isEmpty());
        }
    }
}

// A hand-edited AC band outside the battery band's checks is set aside for the
// defaults, with one line for each such configuration however many steps ask.
TEST_F(CoreTemperatureBands, AnACBandThatMakesNoBandIsSetAsideForTheDefaults)
{
    const struct
    {
        const char* what;
        QVariant idle, max;
        TemperatureBand expected;
    } cases[] = {
        {"sound", 30, 70, {30, 70, false}},
        {"at the edges", 1, 110, {1, 110, false}},
        {"too hot", 200, 250, kAc},
        {"past an integer", 40, 2147483647.0 + 1, kAc},
        {"negative", -2147483647 - 1, 55, kAc},
        {"zero", 0, 55, kAc},
        {"reversed", 60, 50, kAc},
        {"equal", 50, 50, kAc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshSettings();
        acBand.setValue(QStringLiteral("idletemp"), c.idle);
        acBand.setValue(QStringLiteral("maxtemp"), c.max);
        MonitorLog log;
        TemperatureBands& b = make();
        EXPECT_EQ(b.current(), c.expected);
        EXPECT_EQ(b.current(), c.expected);
        if (c.expected == kAc) {
            ASSERT_EQ(log.lines.size(), 1);
            EXPECT_TRUE(log.lines.first().contains(QStringLiteral("are no band")))
                << log.lines.first().toStdString();
            EXPECT_TRUE(log.lines.first().contains(QStringLiteral("uses 40..55")))
                << log.lines.first().toStdString();
        } else {
            EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(QLatin1Char('\n')).toStdString();
        }
    }
    // Mended, the record's band applies again; broken anew, it is told again.
    acBand.setValue(QStringLiteral("idletemp"), 45);
    acBand.setValue(QStringLiteral("maxtemp"), 60);
    EXPECT_EQ(bands->current(), (TemperatureBand{45, 60, false}));
    MonitorLog log;
    acBand.setValue(QStringLiteral("maxtemp"), 250);
    EXPECT_EQ(bands->current(), kAc);
    EXPECT_EQ(log.lines.size(), 1);
}

TEST_F(CoreTemperatureBands, WithoutPowerSourcesTheACBandApplies)
{
    setBatteryBand(50, 80);
    TemperatureBands b(*settings, nullptr, &acBand);
    EXPECT_EQ(b.current(), kAc);
}

} // namespace
} // namespace ventaro
