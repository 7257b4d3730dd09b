// SPDX-License-Identifier: GPL-3.0-or-later
#include "MachineList.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using ventaro::cpuTemperatureKey;
using ventaro::findMachineProfile;
using ventaro::loadMachineList;

class PlatformMachineListTest : public QObject
{
    Q_OBJECT

private:
    // Reads the list from the source tree at a path given at build time through
    // VENTARO_SOURCE_DIR.
    QVariantList shipped() const
    {
        return loadMachineList(VENTARO_SOURCE_DIR "/resources/Machines.plist");
    }

private slots:
    // A minspeed of -1 means findMachineProfile must return nothing. The rows show that the
    // Machine value must match the whole model string, with case taken into account.
    void matching_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("minspeed"); // -1: no profile
        QTest::addColumn<QString>("tempKey");
        // Per the row name, the fixture lists this model more than once, and the values of the
        // later listing are expected.
        QTest::addRow("last duplicate wins") << "MacBookPro5,1" << 2100 << "TC0P";
        // Per the row name, this entry has no TempKey, so cpuTemperatureKey falls back to TC0D.
        QTest::addRow("single entry, default key") << "Macmini3,1" << 1500 << "TC0D";
        QTest::addRow("case matters") << "MACMINI3,1" << -1 << "";
        QTest::addRow("no prefix match") << "Macmini3" << -1 << "";
        QTest::addRow("unlisted") << "iMac9,1" << -1 << "";
        QTest::addRow("empty model") << "" << -1 << "";
    }
    void matching()
    {
        QFETCH(QString, model);
        QFETCH(int, minspeed);
        QFETCH(QString, tempKey);
        const QVariantList list =
            loadMachineList(VENTARO_FIXTURES_DIR "/machines-duplicates.plist");
        // Pins the fixture's size, so edits to the fixture cannot quietly change what these rows
        // test.
        QCOMPARE(list.size(), 5);
        const auto profile = findMachineProfile(list, model);
        // Whether a profile is found must agree with the -1 marker.
        QCOMPARE(profile.has_value(), minspeed >= 0);
        if (profile) {
            QCOMPARE(profile->value("Minspeed").toInt(), minspeed);
            QCOMPARE(cpuTemperatureKey(*profile), tempKey);
        }
    }

    // Both failures give an empty list, each with its own warning: a missing file, and a plist
    // whose root is a dict rather than an array.
    void unreadableListsAreEmpty()
    {
        QTemporaryDir dir;
        const QString notArray = dir.filePath("dict.plist");
        QFile f(notArray);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?><plist "
                "version=\"1.0\"><dict><key>Machine</key><string>x</string></dict></plist>");
        f.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot read the machine list"));
        QVERIFY(loadMachineList(dir.filePath("missing.plist")).isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not an array"));
        QVERIFY(loadMachineList(notArray).isEmpty());
    }

    void shippedListHasOnlyControllableMachines()
    {
        const QVariantList list = shipped();
        // loadMachineList returns an empty list when it fails, so this lower bound also catches a
        // list that did not load or was cut short.
        QVERIFY(list.size() > 50);
        // Anchored at both ends, so only whole model names are excluded, never longer names that
        // merely start the same way.
        static const QRegularExpression excluded(
            QStringLiteral("^(iMac([7-9]|1[0-2]),\\d|MacPro[1-5],1|Xserve\\d,1|MacBook(8|9|10),1"
                           "|MacBookAir([89]),\\d|MacBookPro1[56],\\d|Macmini8,1|MacPro7,1|"
                           "iMacPro1,1|iMac20,\\d)$"));
        QSet<QString> seen;
        for (const QVariant& entry : list) {
            const QVariantMap p = entry.toMap();
            const QString model = p.value("Machine").toString();
            QVERIFY2(!excluded.match(model).hasMatch(), qPrintable(model));
            // Each model may appear only once, so lookups in the shipped list never depend on a
            // later listing winning.
            QVERIFY2(!seen.contains(model), qPrintable(model + " is listed twice"));
            seen.insert(model);
            const int fans = p.value("NumFans").toInt();
            QVERIFY2(fans == 1 || fans == 2, qPrintable(model));
            // Every shipped profile needs a minimum above zero and strictly below its maximum.
            QVERIFY2(p.value("Minspeed").toInt() > 0 &&
                         p.value("Minspeed").toInt() < p.value("Maxspeed").toInt(),
                     qPrintable(model));
        }
    }

    void shippedProfiles_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("fans");
        QTest::addColumn<int>("minspeed");
        QTest::addColumn<int>("maxspeed");
        QTest::addColumn<QString>("tempKey");
        // Two fans with different ranges: the larger minimum, the smaller maximum.
        QTest::addRow("MacBookPro10,1") << "MacBookPro10,1" << 2 << 2160 << 5499 << "TCXC";
        QTest::addRow("MacBookPro13,2") << "MacBookPro13,2" << 2 << 1350 << 6336 << "TCXC";
        QTest::addRow("MacBookPro5,3") << "MacBookPro5,3" << 2 << 2000 << 6200 << "TC0D";
        QTest::addRow("MacBookPro8,1") << "MacBookPro8,1" << 1 << 2000 << 6200 << "TC0D";
        QTest::addRow("MacBookPro9,2") << "MacBookPro9,2" << 1 << 2000 << 6200 << "TCXC";
        QTest::addRow("MacBookAir5,2") << "MacBookAir5,2" << 1 << 2000 << 6500 << "TC0D";
        QTest::addRow("MacBookAir6,2") << "MacBookAir6,2" << 1 << 1200 << 6500 << "TCXC";
        QTest::addRow("Macmini6,2") << "Macmini6,2" << 1 << 1800 << 5500 << "TC0D";
        QTest::addRow("Macmini7,1") << "Macmini7,1" << 1 << 1800 << 4800 << "TCXC";
        // TCXc differs from TCXC only in case, and keys are compared exactly.
        QTest::addRow("iMac13,1") << "iMac13,1" << 1 << 1400 << 2800 << "TCXc";
        QTest::addRow("MacPro6,1") << "MacPro6,1" << 1 << 790 << 1900 << "TCXc";
        QTest::addRow("MacBook7,1") << "MacBook7,1" << 1 << 2000 << 6200 << "TC0D";
    }
    void shippedProfiles()
    {
        QFETCH(QString, model);
        QFETCH(int, fans);
        QFETCH(int, minspeed);
        QFETCH(int, maxspeed);
        QFETCH(QString, tempKey);
        const auto profile = findMachineProfile(shipped(), model);
        QVERIFY(profile);
        QCOMPARE(profile->value("NumFans").toInt(), fans);
        QCOMPARE(profile->value("Minspeed").toInt(), minspeed);
        QCOMPARE(profile->value("Maxspeed").toInt(), maxspeed);
        QCOMPARE(cpuTemperatureKey(*profile), tempKey);
        // TempKey is present exactly when the expected key is not TC0D. So TC0D is what
        // cpuTemperatureKey returns without a TempKey, and the shipped list never spells it out.
        QCOMPARE(profile->contains("TempKey"), tempKey != "TC0D");
    }
};

QTEST_GUILESS_MAIN(PlatformMachineListTest)
#include "tst_machinelist.moc"
