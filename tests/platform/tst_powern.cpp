// SPDX-License-Identifier: GPL-3.0-or-later
// The power-source monitor's reports, driven through a fake list of power sources.
#include "PowerN.h"

#include <QTest>

#include "../support/FakePowerSources.h"

using ventaro::FakePowerSources;
using ventaro::PowerN;

namespace {

// Builds one power-source dictionary with the keys the monitor reads. An invalid QVariant leaves
// its key out. The minutes go under "Time to Full Charge" when charging and under "Time to Empty"
// otherwise.
QVariantMap battery(const QString& state, bool charging, const QVariant& minutes,
                    const QVariant& current, const QVariant& maximum)
{
    QVariantMap d{{"Type", "InternalBattery"},
                  {"Transport Type", "Internal"},
                  {"Is Present", true},
                  {"Power Source State", state},
                  {"Is Charging", charging}};
    if (minutes.isValid())
        d.insert(charging ? "Time to Full Charge" : "Time to Empty", minutes);
    if (current.isValid())
        d.insert("Current Capacity", current);
    if (maximum.isValid())
        d.insert("Max Capacity", maximum);
    return d;
}

// A UPS on battery power. The transport defaults to USB; the rows below show that only an exact
// "Internal" counts as an internal battery.
QVariantMap ups(const QString& transport = "USB")
{
    return {
        {"Type", "UPS"}, {"Transport Type", transport}, {"Power Source State", "Battery Power"}};
}

// An invalid QVariant, passed to battery() to leave a key out.
const QVariant none;

// Collects every reported string in order. sources is declared before monitor, so it is
// constructed first and is ready when the monitor receives its reference.
struct Monitor
{
    FakePowerSources sources;
    QStringList entries;
    PowerN monitor{sources, [this](const QString& e) { entries << e; }};
};

} // namespace

class PlatformPowerNTest : public QObject
{
    Q_OBJECT

private slots:
    // Each report is a pair of strings: a title and a details text. The last column is the
    // expected lastPowerSource value: 0 for A/C, 1 for battery, 2 for UPS, and -1 when nothing was
    // reported.
    void firstNotification_data()
    {
        QTest::addColumn<QList<QVariantMap>>("sources");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("last");

        // The charge is 4250 of 5000, which is 85 percent.
        QTest::addRow("unplugged: minutes and charge")
            << QList{battery("Battery Power", false, 185, 4250, 5000)}
            << QStringList{"On battery power", "Time remaining: 185 minutes\nCurrent charge: 85%"}
            << 1;
        // 1 of 200 is 0.5 percent, which rounds up to 1; 4999 of 5000 is 99.98 percent, which
        // rounds to 100.
        QTest::addRow("1 of 200 rounds half away from zero")
            << QList{battery("Battery Power", false, none, 1, 200)}
            << QStringList{"On battery power", "Current charge: 1%"} << 1;
        QTest::addRow("4999 of 5000 is 100")
            << QList{battery("Battery Power", false, none, 4999, 5000)}
            << QStringList{"On battery power", "Current charge: 100%"} << 1;
        // With a maximum capacity of 0, or a capacity given as a string, no charge line is
        // written; the minutes still are.
        QTest::addRow("max capacity 0: no charge")
            << QList{battery("Battery Power", false, 185, 10, 0)}
            << QStringList{"On battery power", "Time remaining: 185 minutes"} << 1;
        QTest::addRow("capacity not a number")
            << QList{battery("Battery Power", false, 30, "4250", 5000)}
            << QStringList{"On battery power", "Time remaining: 30 minutes"} << 1;
        QTest::addRow("AC, charging, everything known")
            << QList{battery("AC Power", true, 40, 2500, 5000)}
            << QStringList{"On A/C power",
                           "Battery charging...\nTime to charge: 40\nCurrent charge: 50%"}
            << 0;
        QTest::addRow("AC, charging, only the charge")
            << QList{battery("AC Power", true, none, 2500, 5000)}
            << QStringList{"On A/C power", "Battery charging...\nCurrent charge: 50%"} << 0;
        QTest::addRow("AC, charging, nothing known")
            << QList{battery("AC Power", true, none, none, none)}
            << QStringList{"On A/C power", "Battery charging..."} << 0;
        // A/C power without charging gives an empty details string even when minutes and charge
        // are known.
        QTest::addRow("AC without charging: empty details")
            << QList{battery("AC Power", false, 185, 2500, 5000)} << QStringList{"On A/C power", ""}
            << 0;
        // A transport of "internal" in lower case, or no transport at all, is reported as UPS
        // power.
        QTest::addRow("transport differs in letter case")
            << QList{ups("internal")} << QStringList{"On UPS power", ""} << 2;
        QTest::addRow("no transport") << QList{QVariantMap{{"Power Source State", "AC Power"}}}
                                      << QStringList{"On UPS power", ""} << 2;
        // A state that is neither A/C nor battery reports nothing, and lastPowerSource stays at
        // -1.
        QTest::addRow("state neither AC nor battery: nothing")
            << QList{battery("Off Line", false, 185, 2500, 5000)} << QStringList{} << -1;
        QVariantMap absent = battery("Battery Power", false, 185, 2500, 5000);
        absent.insert("Is Present", false);
        QTest::addRow("absent source skipped") << QList{absent} << QStringList{} << -1;
        QVariantMap unsaid = battery("Battery Power", false, none, none, none);
        unsaid.remove("Is Present");
        QTest::addRow("missing Is Present counts as present")
            << QList{unsaid} << QStringList{"On battery power", ""} << 1;
        QTest::addRow("desktop without battery") << QList<QVariantMap>{} << QStringList{} << -1;
    }
    // change() hands the list to the monitor. Each row checks the reports and the stored kind
    // after that single change.
    void firstNotification()
    {
        QFETCH(QList<QVariantMap>, sources);
        QFETCH(QStringList, entries);
        QFETCH(int, last);
        Monitor m;
        m.sources.change(sources);
        QCOMPARE(m.entries, entries);
        QCOMPARE(m.monitor.lastPowerSource(), last);
    }

    // Setting the list without change() sends the monitor nothing. After the first report, further
    // A/C changes stay silent even when charging switches on and off. An "Unknown" state sets the
    // kind back to -1, so the next battery state is reported again as entries 4 and 5.
    void onlyChangesOfKindAreReported()
    {
        Monitor m;
        m.sources.sources = {battery("AC Power", true, 40, 2500, 5000)};
        QVERIFY(m.entries.isEmpty()); // nothing before the first notification
        QCOMPARE(m.monitor.lastPowerSource(), -1);

        m.sources.change({battery("AC Power", true, 40, 2500, 5000)});
        QCOMPARE(m.entries.size(), 2);
        m.sources.change({battery("AC Power", false, 10, 5000, 5000)});
        m.sources.change({battery("AC Power", true, 5, 4900, 5000)});
        QCOMPARE(m.entries.size(), 2);

        m.sources.change({battery("Battery Power", false, 185, 4250, 5000)});
        QCOMPARE(
            m.entries.mid(2),
            (QStringList{"On battery power", "Time remaining: 185 minutes\nCurrent charge: 85%"}));
        // An unknown state in between makes the same kind a change again.
        m.sources.change({battery("Unknown", false, 185, 4250, 5000)});
        QCOMPARE(m.monitor.lastPowerSource(), -1);
        m.sources.change({battery("Battery Power", false, 180, 4200, 5000)});
        QCOMPARE(m.entries.size(), 6);
        QCOMPARE(m.entries.at(4), QStringLiteral("On battery power"));
    }

    // With a battery and a UPS, the kind stored after each change is the last one seen, the UPS.
    // At the next change the battery differs from it and is reported again, so both sources are
    // reported on every change.
    void twoSourcesOfDifferentKindsReportEveryTime()
    {
        Monitor m;
        const QList sources{battery("Battery Power", false, 185, 4250, 5000), ups()};
        m.sources.change(sources);
        m.sources.change(sources);
        QCOMPARE(
            m.entries,
            (QStringList{"On battery power", "Time remaining: 185 minutes\nCurrent charge: 85%",
                         "On UPS power", "", "On battery power",
                         "Time remaining: 185 minutes\nCurrent charge: 85%", "On UPS power", ""}));
        QCOMPARE(m.monitor.lastPowerSource(), 2);
    }

    // While charging, "Time to charge" takes the "Time to Full Charge" value of 40 and ignores
    // "Time to Empty".
    void chargingTakesTimeToFullCharge()
    {
        Monitor m;
        QVariantMap d = battery("AC Power", true, 40, none, none);
        d.insert("Time to Empty", 300);
        m.sources.change({d});
        QCOMPARE(m.entries.value(1), QStringLiteral("Battery charging...\nTime to charge: 40"));
    }
};

QTEST_GUILESS_MAIN(PlatformPowerNTest)
#include "tst_powern.moc"
