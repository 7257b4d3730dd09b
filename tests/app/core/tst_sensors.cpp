// SPDX-License-Identifier: GPL-3.0-or-later
// Every temperature sensor: finding them, judging their readings, reading them
// in the monitor's pass while they are wanted, and the sensor followed.
#include <gtest/gtest.h>

#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

#include "AutomaticControl.h"
#include "CoreMonitorFixture.h"
#include "ManualControl.h"
#include "Record.h"
#include "SensorDiscovery.h"
#include "SensorSanity.h"
#include "SettingsKeys.h"
#include "TemperatureBands.h"

namespace ventaro::test {
namespace {

// A reading judged in a pass of its own, or the passes stopping (a sleep).
struct Read
{
    double celsius;
    std::optional<double> expected;
};
struct Wake
{
};
struct Gap // a pass that did not read the key
{
};
using Step = std::variant<Read, Wake, Gap>;

TEST(CoreSensorSanity, ReadingsThatAreNotTemperatures)
{
    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"no sensor", {Read{-128, {}}, Read{-127, {}}, Read{-127.5, {}}, Read{-126, -126}}},
        {"a key that reads 0 alone", {Read{0, {}}, Read{0, {}}}},
        {"0 right after a sane reading far from it", {Read{45, 45}, Read{0, {}}, Read{0, {}}}},
        {"0 passed through near freezing", {Read{2.5, 2.5}, Read{0, 0}, Read{-1, -1}}},
        {"a jump: unknown for that pass, taken once it holds",
         {Read{40, 40}, Read{101, {}}, Read{101, 101}, Read{100, 100}}},
        {"a spike and back", {Read{40, 40}, Read{105, {}}, Read{41, 41}}},
        {"a fast but possible climb", {Read{40, 40}, Read{100, 100}}},
        {"a jump across passes that did not read the key", {Read{40, 40}, Gap{}, Read{101, 101}}},
        {"a wake: no comparison with before the sleep, still no −128 or 0",
         {Read{95, 95}, Wake{}, Read{-128, {}}, Read{0, {}}, Read{30, 30}, Read{95, {}}}},
    };
    for (const auto& c : cases) {
        SensorSanity sanity;
        int n = 0;
        for (const Step& step : c.steps) {
            ++n;
            if (std::holds_alternative<Wake>(step)) {
                sanity.interrupt();
                continue;
            }
            sanity.beginPass();
            if (const Read* read = std::get_if<Read>(&step)) {
                EXPECT_EQ(sanity.judge("TC0D", read->celsius), read->expected)
                    << c.name << ", step " << n;
            }
        }
    }

    // Only a key that once read a temperature is a sensor of this machine.
    SensorSanity sanity;
    sanity.beginPass();
    sanity.judge("TS0D", -127);
    sanity.judge("TW0O", 0);
    sanity.judge("TB0T", 33);
    EXPECT_FALSE(sanity.everSane("TS0D"));
    EXPECT_FALSE(sanity.everSane("TW0O"));
    EXPECT_TRUE(sanity.everSane("TB0T"));
}

smc::testing::FakeKey ofType(const char* type, std::vector<std::uint8_t> bytes)
{
    return {type, std::move(bytes)};
}

using CoreSensorDiscovery = CoreMonitorFixture;

TEST_F(CoreSensorDiscovery, FindsTheKeysOfTemperatureTypesThatStartWithT)
{
    auto& keys = smc.state->keys;
    keys["F0Ac"] = fanSpeed(0x1F, 0x40);
    keys["TC0D"] = temperature(0x2F, 0xC0);
    keys["TG0D"] = temperature(0x40, 0x40);
    keys["TL2p"] = ofType("sp87", {0x1A, 0x80}); // 53 °C
    keys["TL3p"] = ofType("spa5", {0x06, 0xA0}); // 53 °C
    keys["TCFC"] = ofType("ui16", {0x00, 0x20});
    keys["TA35"] = ofType("flag", {0x01});
    keys["TCMe"] = ofType("flt ", {0, 0, 0, 0});
    keys["BT0D"] = temperature(0x20, 0x00); // a temperature, but not a T key
    keys["#KEY"] = ofType("ui32", {0, 0, 0, static_cast<std::uint8_t>(keys.size() + 1)});
    SmcConnection smcConnection;
    EXPECT_EQ(SensorDiscovery::find(smcConnection),
              (QList<QByteArray>{"TC0D", "TG0D", "TL2p", "TL3p"}));

    SMCVal val{};
    std::memcpy(val.dataType, "sp78", 5);
    val.dataSize = 2;
    val.bytes[0] = 0x2F;
    val.bytes[1] = 0xC0;
    EXPECT_EQ(SensorDiscovery::celsius(val), 47.75);
    val.bytes[0] = 0x80; // "no sensor"
    val.bytes[1] = 0x00;
    EXPECT_EQ(SensorDiscovery::celsius(val), -128.0);
    std::memcpy(val.dataType, "sp87", 5);
    val.bytes[0] = 0x1A;
    val.bytes[1] = 0x80;
    EXPECT_EQ(SensorDiscovery::celsius(val), 53.0);

    // An index this user may not walk is asked once, not once per key.
    smc.state->failIndex = kIOReturnNotPrivileged;
    smc.state->requests.clear();
    EXPECT_TRUE(SensorDiscovery::find(smcConnection).isEmpty());
    EXPECT_EQ(std::count_if(smc.state->requests.begin(), smc.state->requests.end(),
                            [](const SMCKeyData& r) { return r.command == SMC_CMD_READ_INDEX; }),
              1);
}

// A MacBookPro-like SMC: the CPU at 40 °C, the GPU at 70 °C, the battery at
// 33 °C, a key that names no sensor, and a fan at 2000 rpm.
class CoreSensorsFixture : public CoreMonitorFixture
{
protected:
    void SetUp() override
    {
        auto& keys = smc.state->keys;
        keys["F0Ac"] = fanSpeed(0x1F, 0x40);
        keys["F1Ac"] = fanSpeed(0x1F, 0x40);
        keys["TC0D"] = temperature(40, 0);
        keys["TG0D"] = temperature(70, 0x80);
        keys["TB0T"] = temperature(33, 0);
        keys["TS0D"] = temperature(0x81, 0); // -127
        keys["#KEY"] = {"ui32", {0, 0, 0, static_cast<std::uint8_t>(keys.size() + 1)}};
    }

    // The temperature keys the last pass asked the SMC for.
    QList<QByteArray> temperaturesAsked()
    {
        QList<QByteArray> asked;
        for (const SMCKeyData& request : smc.state->requests) {
            char text[5];
            _ultostr(text, request.key);
            if (request.command == SMC_CMD_READ_BYTES && text[0] == 'T')
                asked.append(text);
        }
        smc.state->requests.clear();
        return asked;
    }
};

using CoreFanMonitorSensors = CoreSensorsFixture;

TEST_F(CoreFanMonitorSensors, EverySensorWhileWantedTheCpuAloneOtherwise)
{
    makeMonitor();
    int presentChanged = 0;
    QObject::connect(monitor.get(), &FanMonitor::presentSensorsChanged, [&] { ++presentChanged; });
    monitor->start();
    // The first pass reads them all, and learns which are present.
    EXPECT_EQ(monitor->temperatureKeys(), (QList<QByteArray>{"TB0T", "TC0D", "TG0D", "TS0D"}));
    EXPECT_EQ(monitor->presentSensors(), (QList<QByteArray>{"TB0T", "TC0D", "TG0D"}));
    EXPECT_EQ(presentChanged, 1);
    EXPECT_TRUE(last.allSensors);
    const QMap<QByteArray, std::optional<double>> all{
        {"TB0T", 33.0}, {"TC0D", 40.0}, {"TG0D", 70.5}};
    EXPECT_EQ(last.sensors, all);
    EXPECT_EQ(last.followedKey, "TC0D");
    EXPECT_EQ(last.followedCelsius, 40.0);

    // Nothing shows them: the fans, the CPU and the CPU and GPU sensors the
    // heat guard watches; not the battery's or another's.
    smc.state->requests.clear();
    monitor->readFanData();
    EXPECT_EQ(temperaturesAsked(), (QList<QByteArray>{"TC0D", "TG0D"}));
    EXPECT_FALSE(last.allSensors);
    EXPECT_EQ(last.sensors,
              (QMap<QByteArray, std::optional<double>>{{"TC0D", 40.0}, {"TG0D", 70.5}}));

    // A window shows them.
    monitor->setAllSensorsWanted(true);
    monitor->readFanData();
    EXPECT_EQ(temperaturesAsked().size(), 4);
    EXPECT_EQ(last.sensors, all);
    monitor->setAllSensorsWanted(false);
    monitor->readFanData();
    EXPECT_EQ(temperaturesAsked().size(), 2);

    // A bus client asks: read now, since the last pass did not, and read
    // again by the next passes.
    const int before = passes;
    EXPECT_TRUE(monitor->requestAllSensors());
    EXPECT_EQ(passes, before + 1);
    EXPECT_TRUE(last.allSensors);
    EXPECT_TRUE(monitor->requestAllSensors());
    EXPECT_EQ(passes, before + 1);
    monitor->readFanData();
    EXPECT_TRUE(last.allSensors);

    // A sleeping monitor has nothing fresh to give.
    monitor->stop();
    EXPECT_FALSE(monitor->requestAllSensors());
    EXPECT_EQ(passes, before + 2);
}

TEST_F(CoreFanMonitorSensors, TheSettingNamesTheSensorFollowed)
{
    const struct
    {
        const char* setting;
        QByteArray key;
        std::optional<double> celsius;
        QList<QByteArray> asked; // by a pass that shows nothing, the CPU and GPU always
    } cases[] = {
        {nullptr, "TC0D", 40.0, {"TC0D", "TG0D"}},
        {"cpu", "TC0D", 40.0, {"TC0D", "TG0D"}},
        {"hottest", "TG0D", 70.5, {"TC0D", "TG0D"}},
        {"TB0T", "TB0T", 33.0, {"TC0D", "TG0D", "TB0T"}},
        {"TS0D", "TS0D", std::nullopt, {"TC0D", "TG0D", "TS0D"}}, // never reads sanely
        {"gpu", "TC0D", 40.0, {"TC0D", "TG0D"}},                  // none of the three
        {"TZ9Z", "TC0D", 40.0, {"TC0D", "TG0D"}},                 // a key this machine lacks
    };
    for (const auto& c : cases) {
        if (c.setting)
            settings.setObject(key::ControlSensor, QString::fromLatin1(c.setting));
        else
            settings.removeObject(key::ControlSensor);
        makeMonitor().readFanData();
        smc.state->requests.clear();
        monitor->readFanData();
        EXPECT_EQ(temperaturesAsked(), c.asked) << c.setting;
        EXPECT_EQ(last.followedKey, c.key) << c.setting;
        EXPECT_EQ(last.followedCelsius, c.celsius) << c.setting;
        // The CPU's reading stays what the warning and the status item show.
        EXPECT_EQ(last.celsius, 40.0) << c.setting;
    }

    // "hottest" follows whichever is hotter now.
    settings.setObject(key::ControlSensor, QStringLiteral("hottest"));
    smc.state->keys["TC0D"] = temperature(80, 0);
    makeMonitor().readFanData();
    monitor->readFanData();
    EXPECT_EQ(last.followedKey, "TC0D");
    EXPECT_EQ(last.followedCelsius, 80.0);
}

// Automatic control fed by the monitor, on a machine of 2000..6000 rpm with
// the band 40..55 °C: from 2000 rpm at 40 °C a step aims at 2333 rpm.
class CoreAutomaticControlSensors : public CoreSensorsFixture
{
protected:
    void SetUp() override
    {
        CoreSensorsFixture::SetUp();
        settings.setObject(key::mode, 1);
        temperatures.addRecord({{QStringLiteral("currentTemp"), 40.0}});
        fans.setValue(QStringLiteral("idletemp"), 40);
        fans.setValue(QStringLiteral("maxtemp"), 55);
        fans.setValue(QStringLiteral("noise"), false);
        const SmcWrite write = [this](const QString& key, const QString& value,
                                      PrivilegedWriter::Done done) {
            writes << key + QLatin1Char('=') + value;
            if (done)
                done(PrivilegedWriter::Outcome::Written);
        };
        manual = std::make_unique<ManualControl>(settings, twoFanProfile(), write, &temperatures);
        bands = std::make_unique<TemperatureBands>(settings, nullptr, &fans);
        automatic = std::make_unique<AutomaticControl>(settings, twoFanProfile(), write, *manual,
                                                       nullptr, &fans, &temperatures, *bands);
    }

    // A pass of a monitor made now, heard by automatic control.
    void pass()
    {
        if (!monitor) {
            makeMonitor();
            QObject::connect(monitor.get(), &FanMonitor::readingsChanged, automatic.get(),
                             &AutomaticControl::readingsChanged);
        }
        monitor->readFanData();
    }
    void startController()
    {
        automatic->selectAuto();
        automatic->activeAutomator(); // one step now
    }

    QStringList writes;
    RecordController temperatures;
    Record fans;
    std::unique_ptr<ManualControl> manual;
    std::unique_ptr<TemperatureBands> bands;
    std::unique_ptr<AutomaticControl> automatic;
};

// What automatic control logs of its sensor.
QStringList sensorMessages;
void keepSensorMessages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QLatin1String("automatic control's sensor")))
        sensorMessages << message;
}

TEST_F(CoreAutomaticControlSensors, NoStepFromAnUnknownTemperatureAndOneMessageEachWay)
{
    sensorMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepSensorMessages);
    // The first fan at 3000 rpm: taken at its word, -128 °C would bring it down.
    smc.state->keys["F0Ac"] = fanSpeed(0x2E, 0xE0);
    smc.state->keys["TC0D"] = temperature(0x80, 0); // -128
    pass();
    startController();
    pass();
    automatic->automator();
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_FALSE(automatic->lastTarget());
    EXPECT_EQ(automatic->followedSensor(), "TC0D");
    EXPECT_EQ(automatic->followedCelsius(), std::nullopt);

    smc.state->keys["TC0D"] = temperature(40, 0);
    pass();
    pass();
    automatic->automator();
    qInstallMessageHandler(previous);
    // 3000 + (4000 - 3000) / 6
    EXPECT_EQ(automatic->lastTarget(), 3166);
    EXPECT_EQ(writes, (QStringList{QStringLiteral("F0Mn=3178"), QStringLiteral("F1Mn=3178")}));
    ASSERT_EQ(sensorMessages.size(), 2) << sensorMessages.join('\n').toStdString();
    EXPECT_TRUE(sensorMessages[0].contains(QLatin1String("TC0D reads no temperature")));
    EXPECT_TRUE(sensorMessages[1].contains(QLatin1String("TC0D reads a temperature again")));
}

TEST_F(CoreAutomaticControlSensors, HottestFollowsAHotGpu)
{
    pass();
    startController();
    EXPECT_EQ(automatic->lastTarget(), 2333);

    // 70 °C is above the band: the target is the maximum, a sixth of the way there.
    settings.setObject(key::ControlSensor, QStringLiteral("hottest"));
    pass();
    automatic->automator();
    EXPECT_EQ(automatic->followedSensor(), "TG0D");
    EXPECT_EQ(automatic->followedCelsius(), 70.5);
    EXPECT_EQ(automatic->lastTarget(), 2666);
}

TEST_F(CoreAutomaticControlSensors, AfterAWakeNoStepUntilTheSensorReadsSanely)
{
    pass();
    startController();
    automatic->suspend();
    writes.clear();
    ASSERT_TRUE(automatic->resume());
    // The readings from before the sleep are not stepped from.
    automatic->automator();
    EXPECT_TRUE(writes.isEmpty());
    smc.state->keys["TC0D"] = temperature(0, 0);
    monitor->stop();
    monitor->start(); // a pass at once, as the monitor starts
    automatic->automator();
    EXPECT_TRUE(writes.isEmpty());
    smc.state->keys["TC0D"] = temperature(40, 0);
    pass();
    automatic->automator();
    EXPECT_EQ(writes, (QStringList{QStringLiteral("F0Mn=2474"), QStringLiteral("F1Mn=2474")}));
}

} // namespace
} // namespace ventaro::test
