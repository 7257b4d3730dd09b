#include "PropertyList.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using ventaro::Settings;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class PlatformSettingsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("ventaro/settings.plist")); }

private slots:
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void defaultPathIsUnderXdgConfigHome()
    {
        QCOMPARE(Settings::defaultFilePath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + "/ventaro/settings.plist");
    }

    void storedValueHidesRegisteredDefault()
    {
        Settings s(path());
        s.registerDefaults({{"mode", 1}, {"resetD", false}});
        QCOMPARE(s.integerForKey("mode"), 1);
        QVERIFY(!s.hasStoredValue("mode"));

        s.setObject("mode", 0);
        QCOMPARE(s.object("mode"), QVariant(0));
        s.removeObject("mode");
        QCOMPARE(s.integerForKey("mode"), 1);
        s.setObject("mode", 0);
        s.setObject("mode", QVariant()); // an invalid value removes the key
        QCOMPARE(s.integerForKey("mode"), 1);
    }

    void absentKeysReadAsNothing()
    {
        Settings s(path());
        QVERIFY(!s.object("notifictemp").isValid());
        QCOMPARE(s.integerForKey("notifictemp"), 0);
        QCOMPARE(s.boolForKey("notific"), false);
        QCOMPARE(s.stringForKey("AuthUser"), QString());
        QVERIFY(!s.dateForKey("noticeDate").isValid());
    }

    void typedReadsConvert_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("asInt");
        QTest::addColumn<bool>("asBool");
        QTest::addRow("int") << QVariant(2500) << 2500 << true;
        QTest::addRow("zero") << QVariant(0) << 0 << false;
        QTest::addRow("bool true") << QVariant(true) << 1 << true;
        QTest::addRow("real truncates") << QVariant(2.9) << 2 << true;
        QTest::addRow("numeric string") << QVariant(QStringLiteral("40")) << 40 << true;
        QTest::addRow("text") << QVariant(QStringLiteral("abc")) << 0 << false;
        QTest::addRow("date") << QVariant(QDateTime::currentDateTimeUtc()) << 0 << false;
    }
    void typedReadsConvert()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, asInt);
        QFETCH(bool, asBool);
        Settings s(path());
        s.setObject("k", stored);
        QCOMPARE(s.integerForKey("k"), asInt);
        QCOMPARE(s.boolForKey("k"), asBool);
    }

    void typedValuesPersistAcrossInstances()
    {
        const QDateTime when = QDateTime(QDate(2024, 5, 17), QTime(8, 30, 15), Qt::UTC);
        const QVariantMap values{
            {"Minspeed1", 2160},
            {"big", QVariant::fromValue<qlonglong>(1LL << 40)},
            {"negative", -7},
            {"keychain", true},
            {"AuthUser", QStringLiteral("admin é")},
            {"ratio", 0.25},
            {"noticeDate", when},
            {"list", QVariantList{1, QStringLiteral("two"), false}},
            {"dict", QVariantMap{{"a", 1}, {"b", QVariantList{}}}},
        };
        {
            Settings s(path());
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                s.setObject(it.key(), it.value());
            QVERIFY(s.synchronize());
        }
        Settings again(path());
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QVariant read = again.object(it.key());
            QCOMPARE(read.metaType(), it.value().metaType());
            QCOMPARE(read, it.value());
        }
        QCOMPARE(again.dateForKey("noticeDate"), when);
    }

    void registeredDefaultsAreNeverWritten()
    {
        {
            Settings s(path());
            s.registerDefaults({{"Minspeed1", 2000}, {"mode", 1}});
            s.setObject("Unit", 1);
            QVERIFY(s.synchronize());
        }
        QVERIFY(!readAll(path()).contains("Minspeed1"));
        Settings again(path());
        QCOMPARE(again.storedValues(), QVariantMap({{"Unit", 1}}));
        QVERIFY(!again.object("mode").isValid());
    }

    void changesReachDiskWithoutSynchronize()
    {
        {
            Settings s(path());
            s.setObject("donate", 0);
        } // destruction writes what is pending
        QCOMPARE(Settings(path()).object("donate"), QVariant(0));

        Settings s(path());
        s.setSaveDelay(10);
        s.setObject("NSTA", 1);
        QTRY_VERIFY(readAll(path()).contains("NSTA"));
    }

    void valueChangedOnlyForVisibleChanges()
    {
        Settings s(path());
        QSignalSpy spy(&s, &Settings::valueChanged);
        s.setObject("Minspeed1", 3000);
        s.setObject("Minspeed1", 3000);
        QCOMPARE(spy.count(), 1);
        s.registerDefaults({{"Minspeed1", 2000}}); // hidden by the stored value
        QCOMPARE(spy.count(), 1);
        s.setObject("Minspeed1", true); // same number, other type: a change
        QCOMPARE(spy.count(), 2);
        s.removeObject("Minspeed1");
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("Minspeed1"));
        s.removeObject("Minspeed1");
        QCOMPARE(spy.count(), 3);
    }

    void valueWithoutPropertyListFormIsRefused()
    {
        Settings s(path());
        s.setObject("pos", 5);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Not storing pos"));
        s.setObject("pos", QPoint(1, 2));
        QCOMPARE(s.object("pos"), QVariant(5));
        QVERIFY(s.synchronize());
    }

    void damagedFileIsKeptAsideAndDefaultsApply_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("garbage") << QByteArray(
            "<?xml version=\"1.0\"?><plist><dict><key>mode</key><int");
        QTest::addRow("binary junk") << QByteArray("bplist00\x01\x02\x03", 11);
        QTest::addRow("not a dictionary") << ventaro::toPropertyList(QVariantList{1, 2});
        QTest::addRow("empty") << QByteArray();
    }
    void damagedFileIsKeptAsideAndDefaultsApply()
    {
        QFETCH(QByteArray, content);
        QDir().mkpath(QFileInfo(path()).absolutePath());
        writeFile(path(), content);

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("could not be read .* kept as .*damaged-"));
        Settings s(path());
        s.registerDefaults({{"mode", 1}});
        QCOMPARE(s.integerForKey("mode"), 1);
        QVERIFY(s.storedValues().isEmpty());

        const QStringList aside =
            QDir(QFileInfo(path()).absolutePath())
                .entryList({QStringLiteral("settings.plist.damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(QFileInfo(path()).absolutePath() + '/' + aside.first()), content);

        s.setObject("Unit", 1);
        QVERIFY(s.synchronize());
        QCOMPARE(Settings(path()).integerForKey("Unit"), 1);
    }

    void binaryFilesAreRead()
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QVERIFY(QFile::copy(VENTARO_FIXTURES_DIR "/settings-binary.plist", path()));
        Settings s(path());
        QCOMPARE(s.object("Minspeed1"), QVariant(2500));
        QCOMPARE(s.object("resetD"), QVariant(true));
        QCOMPARE(s.stringForKey("AuthUser"), QStringLiteral("admin"));
        QCOMPARE(s.doubleForKey("ratio"), 0.5);
        QCOMPARE(s.dateForKey("noticeDate"),
                 QDateTime(QDate(2024, 5, 17), QTime(8, 30, 15), Qt::UTC));
        QCOMPARE(s.object("list").toList().size(), 3);
    }

    void everyTruncatedFileLoadsOrIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("whole");
        QTest::addRow("xml") << ventaro::toPropertyList(QVariantMap{
            {"AuthUser", QStringLiteral("admin")},
            {"noticeDate", QDateTime::currentDateTimeUtc()},
            {"list", QVariantList{1, 2.5, QVariantMap{{"k", true}}}},
        });
        QFile binary(VENTARO_FIXTURES_DIR "/settings-binary.plist");
        QVERIFY(binary.open(QIODevice::ReadOnly));
        QTest::addRow("binary") << binary.readAll();
    }
    void everyTruncatedFileLoadsOrIsSetAside()
    {
        QFETCH(QByteArray, whole);
        for (qsizetype n = 0; n < whole.size(); ++n) {
            const QVariant parsed = ventaro::parsePropertyList(whole.left(n));
            QVERIFY(!parsed.isValid() || parsed.typeId() == QMetaType::QVariantMap);
        }
        QCOMPARE(ventaro::parsePropertyList(whole).toMap().value("AuthUser").toString(),
                 QStringLiteral("admin"));
    }

    void failedWriteKeepsValuesAndReportsIt()
    {
        writeFile(m_dir.filePath("blocker"), "a file where a directory should be");
        Settings s(m_dir.filePath("blocker/settings.plist"));
        s.setObject("Unit", 1);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Cannot create the settings directory"));
        QVERIFY(!s.synchronize());
        QCOMPARE(s.integerForKey("Unit"), 1);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Cannot create the settings directory"));
    }

    void standardInstanceCanBeReplaced()
    {
        Settings mine(path());
        Settings::setStandard(&mine);
        QCOMPARE(&Settings::standard(), &mine);
        Settings::setStandard(nullptr);
        QCOMPARE(Settings::standard().filePath(), Settings::defaultFilePath());
    }
};

QTEST_GUILESS_MAIN(PlatformSettingsTest)
#include "tst_settings.moc"
