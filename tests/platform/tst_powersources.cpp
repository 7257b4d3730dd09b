// SPDX-License-Identifier: GPL-3.0-or-later
// UPower's devices as power-source descriptions, and the monitor on them end to
// end. Runs on a private system bus with python-dbusmock's upower template
// (tests/support/dbus-test-launcher.py --system-template upower).
#include "PowerN.h"
#include "UPowerPowerSources.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using ventaro::PowerN;
using ventaro::UPowerPowerSources;

namespace {

// kBattery and kUps are values of a device's UPower Type property, and kCharging and kDischarging
// are values of its State property. The describe() rows turn them into "InternalBattery" or "UPS"
// and into "Is Charging".
constexpr uint kBattery = 2;
constexpr uint kUps = 3;
constexpr uint kCharging = 1;
constexpr uint kDischarging = 2;

// Prefix of the mock devices' object paths. A device name such as "bat" is appended to it to reach
// that device.
const QString kDevices = QStringLiteral("/org/freedesktop/UPower/devices/");

// Calls a method of the mock's org.freedesktop.DBus.Mock interface on the UPower object and blocks
// until the reply comes. An error reply is logged as a warning, and init() turns any warning into
// a failure, so a rejected mock call cannot pass unseen. The reply is returned either way.
QDBusMessage mock(const QString& method, const QVariantList& args)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(UPowerPowerSources::kService, UPowerPowerSources::kPath,
                                       QStringLiteral("org.freedesktop.DBus.Mock"), method);
    call.setArguments(args);
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning() << method << reply.errorName() << reply.errorMessage();
    return reply;
}

void setDevice(const QString& name, const QVariantMap& properties)
{
    // The device is named by an object path, so it goes out as a QDBusObjectPath and not as a
    // string, followed by the map of properties to set.
    mock(QStringLiteral("SetDeviceProperties"),
         {QVariant::fromValue(QDBusObjectPath(kDevices + name)), properties});
}

void setOnBattery(bool onBattery)
{
    // Sets the daemon's OnBattery through the standard Properties.Set call. Set needs the value as
    // a D-Bus variant, hence the QDBusVariant. Unlike mock(), this does not look at the reply.
    QDBusMessage call = QDBusMessage::createMethodCall(
        UPowerPowerSources::kService, UPowerPowerSources::kPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    call << QString::fromLatin1(UPowerPowerSources::kInterface) << QStringLiteral("OnBattery")
         << QVariant::fromValue(QDBusVariant(onBattery));
    QDBusConnection::systemBus().call(call);
}

} // namespace

class PlatformPowerSourcesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every test here needs the launcher's private system bus. A plain run stops here with the
        // hint instead of failing in each test.
        QVERIFY2(QDBusConnection::systemBus().isConnected(), "run under dbus-test-launcher.py");
    }

    // Any warning during a test fails it. Tests that expect a warning declare it first with
    // ignoreMessage.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void deviceDescriptions_data()
    {
        // An invalid onBattery stands for a daemon whose OnBattery was never read. An empty
        // description means the device is not a power source.
        QTest::addColumn<QVariant>("onBattery");
        QTest::addColumn<QVariantMap>("device");
        QTest::addColumn<QVariantMap>("description");

        // TimeToEmpty 11100 s reads as 185 minutes. Energy 42.5 and EnergyFull 50.0 become
        // capacities 42500 and 50000, scaled by 1000. A TimeToFull of 0 adds no "Time to Full
        // Charge" key.
        QTest::addRow("battery discharging")
            << QVariant(true)
            << QVariantMap{{"Type", kBattery},           {"PowerSupply", true},
                           {"IsPresent", true},          {"Model", "bq20z451"},
                           {"State", kDischarging},      {"TimeToEmpty", qlonglong(11100)},
                           {"TimeToFull", qlonglong(0)}, {"Energy", 42.5},
                           {"EnergyFull", 50.0}}
            << QVariantMap{{"Name", "bq20z451"},
                           {"Type", "InternalBattery"},
                           {"Transport Type", "Internal"},
                           {"Is Present", true},
                           {"Power Source State", "Battery Power"},
                           {"Is Charging", false},
                           {"Time to Empty", 185},
                           {"Current Capacity", 42500},
                           {"Max Capacity", 50000}};
        // With EnergyFull 0, the capacities come from Percentage: 84.6 gives 85 of 100. TimeToFull
        // 89 s reads as 1 minute. With no Model, the name is the last part of the object path,
        // battery_BAT0.
        QTest::addRow("battery charging, energy unknown: percentage, name from path")
            << QVariant(false)
            << QVariantMap{{"Type", kBattery},
                           {"State", kCharging},
                           {"TimeToFull", qlonglong(89)},
                           {"EnergyFull", 0.0},
                           {"Percentage", 84.6}}
            << QVariantMap{{"Name", "battery_BAT0"},       {"Type", "InternalBattery"},
                           {"Transport Type", "Internal"}, {"Power Source State", "AC Power"},
                           {"Is Charging", true},          {"Time to Full Charge", 1},
                           {"Current Capacity", 85},       {"Max Capacity", 100}};
        // Without OnBattery and State, neither "Power Source State" nor "Is Charging" appears;
        // only name, type and transport remain.
        QTest::addRow("daemon unread: no state, no charging")
            << QVariant() << QVariantMap{{"Type", kBattery}}
            << QVariantMap{{"Name", "battery_BAT0"},
                           {"Type", "InternalBattery"},
                           {"Transport Type", "Internal"}};
        // A UPS takes its power state from its own State, so Discharging gives "Battery Power"
        // even though OnBattery is false. Its transport is USB.
        QTest::addRow("UPS on its battery, whatever the machine's")
            << QVariant(false) << QVariantMap{{"Type", kUps}, {"State", kDischarging}}
            << QVariantMap{{"Name", "battery_BAT0"},
                           {"Type", "UPS"},
                           {"Transport Type", "USB"},
                           {"Power Source State", "Battery Power"},
                           {"Is Charging", false}};
        // A battery with PowerSupply false does not power the machine, so it gives no description.
        QTest::addRow("a mouse's battery is none")
            << QVariant(true)
            << QVariantMap{{"Type", kBattery}, {"PowerSupply", false}, {"State", kDischarging}}
            << QVariantMap{};
        QTest::addRow("line power is none")
            << QVariant(true) << QVariantMap{{"Type", 1u}, {"Online", true}} << QVariantMap{};
        QTest::addRow("no type is none")
            << QVariant(true) << QVariantMap{{"PowerSupply", true}, {"Online", true}}
            << QVariantMap{};
    }
    void deviceDescriptions()
    {
        QFETCH(QVariant, onBattery);
        QFETCH(QVariantMap, device);
        QFETCH(QVariantMap, description);
        // describe() is static, so these rows need no bus. The object path passed in is what the
        // name falls back to.
        QCOMPARE(UPowerPowerSources::describe(onBattery, kDevices + "battery_BAT0", device),
                 description);
    }

    void unpluggingIsLogged()
    {
        mock("AddAC", {"ac", "Mains"});
        // Its 85 and 11100 s are the 85% and 185 minutes the entries below expect.
        mock("AddDischargingBattery", {"bat", "bq20z451", 85.0, qlonglong(11100)});
        // The mock's energies are percentages; make them a battery's.
        setDevice("bat", {{"Energy", 4.25}, {"EnergyFull", 5.0}});
        // Starting on AC power makes the later unplugging a change of kind.
        setOnBattery(false);

        UPowerPowerSources sources(QDBusConnection::systemBus());
        // Devices are read asynchronously, so QTRY polls until the one battery is described.
        QTRY_COMPARE(sources.descriptions().size(), 1); // the AC is no power source
        QStringList entries;
        PowerN monitor(sources, [&](const QString& e) { entries << e; });
        // The spy is made after the first reading, so each wait below counts only a later change.
        QSignalSpy changed(&sources, &UPowerPowerSources::sourcesChanged);
        QVERIFY(entries.isEmpty()); // the first reading reports nothing

        setOnBattery(true);
        // Unplugging logs two entries: the kind, then the details. 11100 s / 60 = 185 minutes, and
        // 4.25 / 5.0 gives 85%.
        QVERIFY(changed.wait(5000));
        QCOMPARE(entries, (QStringList{"On battery power",
                                       "Time remaining: 185 minutes\nCurrent charge: 85%"}));

        // A device's own change is followed too; the kind stays, so nothing is logged.
        setDevice("bat", {{"TimeToEmpty", qlonglong(6000)}});
        QVERIFY(changed.wait(5000));
        // 6000 s reads as 100 minutes. The entries stay at two because only the time changed.
        QTRY_COMPARE(sources.descriptions().value(0).value("Time to Empty").toInt(), 100);
        QCOMPARE(entries.size(), 2);

        setOnBattery(false);
        QVERIFY(changed.wait(5000));
        // Going back to AC logs the kind followed by an empty details entry.
        QCOMPARE(entries.mid(2), (QStringList{"On A/C power", ""}));

        // Removing the only battery leaves no descriptions. The charging battery's 3600 s then
        // read as 60 minutes to full.
        mock("RemoveDevice", {QVariant::fromValue(QDBusObjectPath(kDevices + "bat"))});
        QTRY_VERIFY(sources.descriptions().isEmpty());
        mock("AddChargingBattery", {"bat2", "bq20z451", 50.0, qlonglong(3600)});
        QTRY_COMPARE(sources.descriptions().size(), 1);
        QCOMPARE(sources.descriptions().first().value("Time to Full Charge").toInt(), 60);
        // Both devices are removed so the shared mock daemon holds none when the test ends.
        mock("RemoveDevice", {QVariant::fromValue(QDBusObjectPath(kDevices + "bat2"))});
        mock("RemoveDevice", {QVariant::fromValue(QDBusObjectPath(kDevices + "ac"))});
    }

    void withoutUPower_oneLineAndNoSources()
    {
        // Only this warning may appear, and it must name ServiceUnknown, because the session bus
        // has no UPower on it.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("^No power sources from UPower: "
                                             "org\\.freedesktop\\.DBus\\.Error\\.ServiceUnknown"));
        // The session bus has no UPower on it.
        UPowerPowerSources sources(QDBusConnection::sessionBus());
        QSignalSpy changed(&sources, &UPowerPowerSources::sourcesChanged);
        // The 300 ms give a late reply or signal time to arrive. Even so, nothing is described and
        // no change is signalled.
        QTest::qWait(300);
        QVERIFY(sources.descriptions().isEmpty());
        QCOMPARE(changed.size(), 0);
    }
};

QTEST_GUILESS_MAIN(PlatformPowerSourcesTest)
#include "tst_powersources.moc"
