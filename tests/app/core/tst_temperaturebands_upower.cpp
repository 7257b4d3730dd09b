// SPDX-License-Identifier: GPL-3.0-or-later
// The temperature bands on UPower itself: python-dbusmock's upower template on
// a private system bus (tests/support/dbus-test-launcher.py --system-template upower).
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include "Record.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TemperatureBands.h"
#include "UPowerPowerSources.h"

namespace ventaro {

// Failures name the band, not its bytes.
void PrintTo(const TemperatureBand& band, std::ostream* out)
{
    *out << (band.battery ? "battery " : "AC ") << band.idle << ".." << band.max;
}

namespace {

bool mock(const QString& method, const QVariantList& args)
{
    // The Mock interface is added by python-dbusmock to the object it mocks, so it is reached at
    // UPower's own service and path.
    QDBusMessage call =
        QDBusMessage::createMethodCall(UPowerPowerSources::kService, UPowerPowerSources::kPath,
                                       QStringLiteral("org.freedesktop.DBus.Mock"), method);
    call.setArguments(args);
    // True only for a proper reply: an error reply or a timeout fails the calling ASSERT instead
    // of leaving a half-built mock behind.
    return QDBusConnection::systemBus().call(call).type() == QDBusMessage::ReplyMessage;
}

bool setOnBattery(bool onBattery)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        UPowerPowerSources::kService, UPowerPowerSources::kPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Properties.Set takes the interface, the property and a variant; wrapping the bool in
    // QDBusVariant makes it travel as a variant, which the "ssv" signature needs.
    call << QString::fromLatin1(UPowerPowerSources::kInterface) << QStringLiteral("OnBattery")
         << QVariant::fromValue(QDBusVariant(onBattery));
    return QDBusConnection::systemBus().call(call).type() == QDBusMessage::ReplyMessage;
}

// Runs entirely on the mocked UPower of a private system bus: the test builds its devices through
// the Mock interface, then flips OnBattery and checks that the band follows each flip exactly
// once.
TEST(CoreTemperatureBandsOnUPower, UnpluggingAndPluggingInSwitchTheBand)
{
    // Without the launcher's private system bus the calls below would reach the real UPower, so
    // the test stops here.
    ASSERT_TRUE(QDBusConnection::systemBus().isConnected()) << "run under dbus-test-launcher.py";
    ASSERT_TRUE(mock(QStringLiteral("AddAC"), {QStringLiteral("ac"), QStringLiteral("Mains")}));
    ASSERT_TRUE(mock(QStringLiteral("AddDischargingBattery"),
                     {QStringLiteral("bat"), QStringLiteral("bq20z451"), 85.0, qlonglong(11100)}));
    // Unplugged already when the application starts.
    ASSERT_TRUE(setOnBattery(true));

    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.plist")));
    // The battery band comes from the stored settings (50..80) and the AC band from the record
    // (40..55); the two differ in both ends, so a wrong pick cannot pass.
    settings.setObject(key::batteryIdleTemperature, 50);
    settings.setObject(key::batteryMaxTemperature, 80);
    Record acBand({{QStringLiteral("idletemp"), 40}, {QStringLiteral("maxtemp"), 55}});
    UPowerPowerSources sources(QDBusConnection::systemBus());
    TemperatureBands bands(settings, &sources, &acBand);
    // Connected before the first reading arrives, so the emission for that reading is counted too.
    QSignalSpy switched(&bands, &TemperatureBands::bandChanged);

    // The first reading comes without a signal; the next step still sees it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sources.descriptions().isEmpty(); }, 5000));
    EXPECT_EQ(bands.current(), (TemperatureBand{50, 80, true}));
    // One emission for the start-up reading, with no UPower signal behind it.
    ASSERT_EQ(switched.size(), 1);

    ASSERT_TRUE(setOnBattery(false));
    ASSERT_TRUE(switched.wait(5000));
    // The signal's first argument is the battery flag, false once plugged in.
    EXPECT_FALSE(switched.last().at(0).toBool());
    EXPECT_EQ(bands.current(), (TemperatureBand{40, 55, false}));

    ASSERT_TRUE(setOnBattery(true));
    ASSERT_TRUE(switched.wait(5000));
    EXPECT_TRUE(switched.last().at(0).toBool());
    EXPECT_EQ(bands.current(), (TemperatureBand{50, 80, true}));
    // Start-up, unplug-to-AC and back: one emission each, none repeated.
    EXPECT_EQ(switched.size(), 3);
}

} // namespace
} // namespace ventaro
