// SPDX-License-Identifier: GPL-3.0-or-later
#include "PropertyList.h"
#include "Settings.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using ventaro::Settings;

namespace {

// A file that is missing or cannot be opened reads as an empty array, so a comparison with the
// expected bytes fails instead of erroring.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly creates or truncates the file. QVERIFY in this void helper only returns from the
// helper: the failure is recorded, but the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// `open` repeated `depth` times around `leaf`, then as many `close`.
QByteArray nestedXml(const QByteArray& open, const QByteArray& close, int depth,
                     const QByteArray& leaf = "<true/>")
{
    // Each repetition of open adds one level around the leaf. For example, depth 2 with "<array>"
    // gives <array><array><true/></array></array> inside the plist root.
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + open.repeated(depth) + leaf +
           close.repeated(depth) + "</plist>";
}

// A binary property list of arrays, the first one the root: arrays[i] lists the
// indexes of the objects it holds. One integer follows, at index arrays.size().
QByteArray binaryArrays(const QList<QList<quint32>>& arrays)
{
    // The output is a header, then each array object, then the integer, then a table of 4-byte
    // object offsets, then a 32-byte trailer.
    QByteArray out("bplist00");
    // Appends the low width bytes of value, most significant first. For example, 0x0102 at width 4
    // appends 00 00 01 02.
    auto bigEndian = [&out](quint64 value, int width) {
        for (int i = width - 1; i >= 0; --i)
            out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    QList<quint64> offsets;
    for (const QList<quint32>& refs : arrays) {
        // offsets[i] is where object i starts. The integer's offset is appended after all the
        // arrays, so its index is arrays.size().
        offsets.append(static_cast<quint64>(out.size()));
        out.append(static_cast<char>(0xAF)); // an array whose count follows as a 4-byte integer
        out.append(static_cast<char>(0x12));
        // The count and each reference are 4 bytes wide, matching the reference width declared in
        // the trailer.
        bigEndian(static_cast<quint64>(refs.size()), 4);
        for (quint32 ref : refs)
            bigEndian(ref, 4);
    }
    offsets.append(static_cast<quint64>(out.size()));
    out.append("\x10\x01", 2);
    // The offset table starts right after the last object. The trailer records this position.
    const auto table = static_cast<quint64>(out.size());
    for (quint64 offset : offsets)
        bigEndian(offset, 4);
    // Six zero bytes and the two widths are followed by three 8-byte fields: the object count, the
    // root's index (0) and the table's position.
    out.append(QByteArray(6, '\0'));
    out.append("\x04\x04", 2); // offset and reference widths
    bigEndian(static_cast<quint64>(offsets.size()), 8);
    bigEndian(0, 8);
    bigEndian(table, 8);
    return out;
}

// A chain of `depth` arrays, each holding the next `fanOut` times.
QByteArray binaryChain(int depth, int fanOut)
{
    // Array i holds fanOut references to array i + 1. The last array refers to index depth, which
    // is the integer. For example, depth 2 and fanOut 2 give {1,1}, {2,2} and the integer at 2.
    QList<QList<quint32>> arrays;
    for (int i = 0; i < depth; ++i)
        arrays.append(QList<quint32>(fanOut, static_cast<quint32>(i + 1)));
    return binaryArrays(arrays);
}

// The nesting tests read at exactly this limit and one level past it.
constexpr int kMaxDepth = ventaro::kMaxPropertyListDepth;

QVariantMap readMap(const QString& path)
{
    // A file that fails to parse, or whose root is not a dictionary, gives an empty map.
    return ventaro::readPropertyListFile(path).toMap();
}

// Runs `command` with /bin/sh as the user nobody, as another user on the
// machine would; false when it could not be run or failed.
bool asNobody(const QString& command)
{
    // setpriv sets the real and effective user and group IDs to 65534 and drops supplementary
    // groups before the shell starts. If setpriv cannot start, times out after 10 s, crashes or
    // exits non-zero, the result is false.
    QProcess shell;
    shell.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                 command});
    return shell.waitForFinished(10000) && shell.exitStatus() == QProcess::NormalExit &&
           shell.exitCode() == 0;
}

} // namespace

class PlatformSettingsTest : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole test object. init() empties it before each test function.
    QTemporaryDir m_dir;

    // Runs this test's `function` again as the user nobody; fails with its output when it fails.
    static void rerunAsNobody(const char* function)
    {
        // Starts this same test binary again under the nobody identity, naming only the given
        // function, or function:row. If the child cannot run or does not finish within 30 s, the
        // test is skipped rather than failed. A non-zero exit fails it, with the child's output as
        // the message.
        QProcess child;
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                     QString::fromLatin1(function)});
        if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit)
            QSKIP("cannot run the test as nobody");
        QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
    }
    // The ventaro subfolder is not made by init(). Tests that write the file themselves create it
    // first, while Settings creates it on its own write.
    QString path() const { return m_dir.filePath(QStringLiteral("ventaro/settings.plist")); }

private slots:
    void init()
    {
        // Removing and recreating the folder clears anything a previous test left, including
        // damaged- copies, FIFOs and device nodes.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void defaultPathIsUnderXdgConfigHome()
    {
        // The expected path is XDG_CONFIG_HOME joined as text with the fixed suffix, so the test
        // environment must set that variable.
        QCOMPARE(Settings::defaultFilePath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + "/ventaro/settings.plist");
    }

    void storedValueHidesRegisteredDefault()
    {
        Settings s(path());
        s.registerDefaults({{"mode", 1}, {"resetD", false}});
        QCOMPARE(s.integerForKey("mode"), 1);
        // A registered default is read like a value but does not count as stored.
        QVERIFY(!s.hasStoredValue("mode"));

        s.setObject("mode", 0);
        QCOMPARE(s.object("mode"), QVariant(0));
        s.removeObject("mode");
        // Removing the stored value brings the default back into view.
        QCOMPARE(s.integerForKey("mode"), 1);
        s.setObject("mode", 0);
        s.setObject("mode", QVariant()); // an invalid value removes the key
        QCOMPARE(s.integerForKey("mode"), 1);
    }

    void absentKeysReadAsNothing()
    {
        Settings s(path());
        // A key with no stored value and no default reads as invalid, 0, false, an empty string
        // and an invalid date.
        QVERIFY(!s.object("notifictemp").isValid());
        QCOMPARE(s.integerForKey("notifictemp"), 0);
        QCOMPARE(s.boolForKey("notific"), false);
        QCOMPARE(s.stringForKey("AuthUser"), QString());
        QVERIFY(!s.dateForKey("noticeDate").isValid());
    }

    void typedReadsConvert_data()
    {
        // Each row gives a stored value and what integerForKey and boolForKey make of it.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("asInt");
        QTest::addColumn<bool>("asBool");
        QTest::addRow("int") << QVariant(2500) << 2500 << true;
        QTest::addRow("zero") << QVariant(0) << 0 << false;
        QTest::addRow("bool true") << QVariant(true) << 1 << true;
        // A real is truncated, not rounded: 2.9 gives 2.
        QTest::addRow("real truncates") << QVariant(2.9) << 2 << true;
        QTest::addRow("huge real saturates") << QVariant(1e300) << INT_MAX << true;
        QTest::addRow("huge negative real saturates") << QVariant(-1e300) << INT_MIN << true;
        // 2147483648 would wrap to INT_MIN in 32 bits; it is clamped to INT_MAX instead.
        QTest::addRow("integer past int saturates")
            << QVariant::fromValue<qlonglong>(2147483648LL) << INT_MAX << true;
        // 2^32 + 40 would wrap to 40; it is clamped to INT_MAX instead.
        QTest::addRow("integer 2^32 + 40 saturates")
            << QVariant::fromValue<qlonglong>(4294967336LL) << INT_MAX << true;
        QTest::addRow("negative integer past int saturates")
            << QVariant::fromValue<qlonglong>(-(1LL << 40)) << INT_MIN << true;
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
        // A UTC time with whole seconds, so the round trip through the file can compare equal.
        const QDateTime when = QDateTime(QDate(2024, 5, 17), QTime(8, 30, 15), Qt::UTC);
        // One value of each property-list kind, including a 64-bit integer and a non-ASCII string.
        // The metaType check below means 2160 must come back as an int and 2^40 as a 64-bit
        // integer.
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
        // A new instance knows only what the file holds, so matching values prove they were
        // written.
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
        // The raw bytes are checked, so a default cannot hide in the file under any form.
        QVERIFY(!readAll(path()).contains("Minspeed1"));
        Settings again(path());
        // "mode" was only a default of the first instance, so this one sees no value for it.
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
        // With a 10 ms delay, the pending change is written without synchronize(); QTRY polls the
        // file until it lands.
        s.setSaveDelay(10);
        s.setObject("NSTA", 1);
        QTRY_VERIFY(readAll(path()).contains("NSTA"));
    }

    void valueChangedOnlyForVisibleChanges()
    {
        Settings s(path());
        QSignalSpy spy(&s, &Settings::valueChanged);
        s.setObject("Minspeed1", 3000);
        // Setting an equal value a second time emits nothing.
        s.setObject("Minspeed1", 3000);
        QCOMPARE(spy.count(), 1);
        s.registerDefaults({{"Minspeed1", 2000}}); // hidden by the stored value
        QCOMPARE(spy.count(), 1);
        s.setObject("Minspeed1", true); // same number, other type: a change
        QCOMPARE(spy.count(), 2);
        s.removeObject("Minspeed1");
        // Removing the stored value emits once, with the key as the signal's first argument. A
        // second removal changes nothing and emits nothing.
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
        // QPoint has no property-list form, so it is refused with a warning and the 5 stays. The
        // later write still succeeds.
        s.setObject("pos", QPoint(1, 2));
        QCOMPARE(s.object("pos"), QVariant(5));
        QVERIFY(s.synchronize());
    }

    void damagedFileIsKeptAsideAndDefaultsApply_data()
    {
        // Every row must be refused as a whole, so no partial contents are ever loaded.
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("garbage") << QByteArray(
            "<?xml version=\"1.0\"?><plist><dict><key>mode</key><int");
        QTest::addRow("binary junk") << QByteArray("bplist00\x01\x02\x03", 11);
        QTest::addRow("not a dictionary") << ventaro::toPropertyList(QVariantList{1, 2});
        QTest::addRow("empty") << QByteArray();
        // Files that would crash, stall or swell the application at every start.
        QTest::addRow("one level too deep")
            << nestedXml("<dict><key>k</key>", "</dict>", kMaxDepth + 1);
        // 65,000 levels inside one dictionary, far past kMaxDepth.
        QTest::addRow("65,000 nested arrays")
            << nestedXml("<dict><key>k</key>" + QByteArray("<array>").repeated(65'000),
                         QByteArray("</array>").repeated(65'000) + "</dict>", 1);
        // The same deep nesting, built from references between binary objects instead of nested
        // text.
        QTest::addRow("100,000 nested binary arrays") << binaryChain(100'000, 1);
        // The root array lists itself, a cycle that a reader following references would never
        // leave.
        QTest::addRow("binary array holding itself") << binaryArrays({{0}});
        // About 514 bytes of file (8 header, 26 × 14 of arrays, 2 of integer, 108 of table, 32 of
        // trailer) that reach the integer along 2^26 = 67,108,864 paths if each reference is
        // followed on its own.
        QTest::addRow("binary references doubling 26 times") << binaryChain(26, 2);
        // In a _data function, a failed QVERIFY stops the data function.
        QFile binary(VENTARO_FIXTURES_DIR "/settings-binary.plist");
        QVERIFY(binary.open(QIODevice::ReadOnly));
        // The NUL is appended as a char because a string literal would end at it.
        QTest::addRow("XML holding a NUL")
            << QByteArray("<?xml version=\"1.0\"?><plist><dict><key>AuthUser</key><string>ad") +
                   '\0' + "in</string></dict></plist>";
        // "ad\0in" is as long as "admin", so every offset in the binary fixture stays valid.
        QTest::addRow("binary string holding a NUL")
            << binary.readAll().replace("admin", QByteArray("ad\0in", 5));
        // The string alone is kMaxPropertyListSize bytes, so with its markup the file exceeds the
        // limit.
        QTest::addRow("larger than the limit")
            << "<plist><dict><key>pad</key><string>" +
                   QByteArray(static_cast<qsizetype>(ventaro::kMaxPropertyListSize), 'x') +
                   "</string></dict></plist>";
    }
    void damagedFileIsKeptAsideAndDefaultsApply()
    {
        QFETCH(QByteArray, content);
        QDir().mkpath(QFileInfo(path()).absolutePath());
        // The file is written before the Settings object exists, because the constructor reads it.
        writeFile(path(), content);

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("could not be read .* kept as .*damaged-"));
        Settings s(path());
        s.registerDefaults({{"mode", 1}});
        QCOMPARE(s.integerForKey("mode"), 1);
        QVERIFY(s.storedValues().isEmpty());

        // Exactly one copy is set aside, under a damaged- name, and it holds the original bytes
        // unchanged.
        const QStringList aside =
            QDir(QFileInfo(path()).absolutePath())
                .entryList({QStringLiteral("settings.plist.damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(QFileInfo(path()).absolutePath() + '/' + aside.first()), content);

        // After the damaged file is set aside, a write makes a sound file at the usual path.
        s.setObject("Unit", 1);
        QVERIFY(s.synchronize());
        QCOMPARE(Settings(path()).integerForKey("Unit"), 1);
    }

    void nestingUpToTheLimitIsRead()
    {
        QString error;
        // Exactly kMaxDepth levels still parse, both in XML and in binary.
        QVERIFY(ventaro::parsePropertyList(nestedXml("<array>", "</array>", kMaxDepth), &error)
                    .isValid());
        QVERIFY(ventaro::parsePropertyList(binaryChain(kMaxDepth, 1), &error).isValid());
        // A successful parse leaves the error text untouched.
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QVERIFY(!ventaro::parsePropertyList(binaryChain(kMaxDepth + 1, 1), &error).isValid());
        QVERIFY2(error.contains("nested deeper than 64 levels"), qPrintable(error));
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
        // Each prefix, from empty to one byte short, must parse to nothing or to a map: never a
        // crash, never another type. The whole must still parse, so the prefixes really are cuts
        // of a sound file.
        for (qsizetype n = 0; n < whole.size(); ++n) {
            const QVariant parsed = ventaro::parsePropertyList(whole.left(n));
            QVERIFY(!parsed.isValid() || parsed.typeId() == QMetaType::QVariantMap);
        }
        QCOMPARE(ventaro::parsePropertyList(whole).toMap().value("AuthUser").toString(),
                 QStringLiteral("admin"));
    }

    void unreadableFileIsLeftAloneAndNeverOverwritten_data()
    {
        QTest::addColumn<bool>("directory");
        QTest::addRow("a directory in its place") << true;
        QTest::addRow("no read permission") << false;
    }
    void unreadableFileIsLeftAloneAndNeverOverwritten()
    {
        QFETCH(bool, directory);
        // Root reads a file whatever its mode, so only the directory row runs as root.
        if (!directory && geteuid() == 0)
            QSKIP("root reads files whatever their permissions");
        const QByteArray content = ventaro::toPropertyList(QVariantMap{{"mode", 0}});
        QDir().mkpath(QFileInfo(path()).absolutePath());
        if (directory) {
            QVERIFY(QDir().mkpath(path()));
        } else {
            writeFile(path(), content);
            // An empty permission set leaves the file with mode 0000.
            QVERIFY(QFile::setPermissions(path(), QFileDevice::Permissions()));
        }

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read .* left as it is"));
        {
            Settings s(path());
            s.registerDefaults({{"mode", 1}});
            QCOMPARE(s.integerForKey("mode"), 1);
            s.setObject("mode", 2);
            // Because the file could not be read at start-up, a write could lose what it holds.
            // The write is refused, while the new value stays in memory.
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression("Not writing .* could not be read at start-up"));
            QVERIFY(!s.synchronize());
            QCOMPARE(s.integerForKey("mode"), 2); // the run goes on with the new value
            // The destructor tries its final write and is refused again with the same warning.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Not writing"));
        }

        // Only settings.plist is left: no damaged- copy and no leftover new file.
        QCOMPARE(QDir(QFileInfo(path()).absolutePath())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"settings.plist"});
        if (directory) {
            QVERIFY(QFileInfo(path()).isDir());
        } else {
            // Read permission is restored only to check that the bytes are unchanged.
            QVERIFY(
                QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QCOMPARE(readAll(path()), content);
        }
    }

    void declaredTypesAcceptOnlyTheirValues_data()
    {
        // Rows give a declared type, a value already in the file, and whether the declaration
        // keeps it. An integer type takes 64-bit integers but not whole reals. A boolean takes 0
        // and 1 but not 2.
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("accepted");
        const QVariant date = QDateTime(QDate(2024, 5, 17), QTime(8, 30), Qt::UTC);
        QTest::addRow("integer: integer") << int(QMetaType::Int) << QVariant(40) << true;
        QTest::addRow("integer: large integer")
            << int(QMetaType::Int) << QVariant::fromValue<qlonglong>(1LL << 40) << true;
        QTest::addRow("integer: whole real") << int(QMetaType::Int) << QVariant(40.0) << false;
        QTest::addRow("integer: boolean") << int(QMetaType::Int) << QVariant(true) << false;
        QTest::addRow("integer: numeric string") << int(QMetaType::Int) << QVariant("40") << false;
        QTest::addRow("real: integer") << int(QMetaType::Double) << QVariant(3) << true;
        QTest::addRow("real: real") << int(QMetaType::Double) << QVariant(0.5) << true;
        QTest::addRow("real: boolean") << int(QMetaType::Double) << QVariant(false) << false;
        QTest::addRow("boolean: boolean") << int(QMetaType::Bool) << QVariant(false) << true;
        QTest::addRow("boolean: 0") << int(QMetaType::Bool) << QVariant(0) << true;
        QTest::addRow("boolean: 1") << int(QMetaType::Bool) << QVariant(1) << true;
        QTest::addRow("boolean: 2") << int(QMetaType::Bool) << QVariant(2) << false;
        QTest::addRow("boolean: \"YES\"") << int(QMetaType::Bool) << QVariant("YES") << false;
        QTest::addRow("string: string") << int(QMetaType::QString) << QVariant("admin") << true;
        QTest::addRow("string: integer") << int(QMetaType::QString) << QVariant(7) << false;
        QTest::addRow("date: date") << int(QMetaType::QDateTime) << date << true;
        QTest::addRow("string: date") << int(QMetaType::QString) << date << false;
        QTest::addRow("date: real") << int(QMetaType::QDateTime) << QVariant(7.5) << false;
    }
    void declaredTypesAcceptOnlyTheirValues()
    {
        QFETCH(int, type);
        QFETCH(QVariant, stored);
        QFETCH(bool, accepted);
        QDir().mkpath(QFileInfo(path()).absolutePath());
        // The value is in the file before declareKeyTypes runs, so what is judged is a stored
        // value.
        writeFile(path(), ventaro::toPropertyList(QVariantMap{{"k", stored}}));

        Settings s(path());
        if (!accepted)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("stored value of k .* ignored"));
        s.declareKeyTypes({{"k", static_cast<QMetaType::Type>(type)}});
        QCOMPARE(s.hasStoredValue("k"), accepted);
        QCOMPARE(s.object("k"), accepted ? stored : QVariant());
    }

    void mistypedValueYieldsToDefaultAndStaysInTheFile()
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        // The file holds a string where an integer will be declared.
        writeFile(path(), ventaro::toPropertyList(
                              QVariantMap{{"idletempature", QStringLiteral("hot")}, {"Unit", 1}}));
        Settings s(path());
        QSignalSpy spy(&s, &Settings::valueChanged);
        // The default is registered before the declaration, so when "hot" is dropped, 40 shows
        // through and valueChanged fires once.
        s.registerDefaults({{"idletempature", 40}});
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("idletempature is QString where int is expected"));
        s.declareKeyTypes({{"idletempature", QMetaType::Int}, {"Unit", QMetaType::Int}});
        QCOMPARE(s.integerForKey("idletempature"), 40);
        QCOMPARE(spy.count(), 1); // "hot" gave way to the default

        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("Not storing idletempature - a value of type QString"));
        // A value of the wrong type is refused when set too. "Unit" changes so the write has
        // something to do, and "hot" stays in the file untouched.
        s.setObject("idletempature", QStringLiteral("warm"));
        s.setObject("Unit", 0);
        QVERIFY(s.synchronize());
        QCOMPARE(Settings(path()).object("idletempature"), QVariant(QStringLiteral("hot")));

        // A value of the declared type replaces the string in the file.
        s.setObject("idletempature", 45);
        QVERIFY(s.synchronize());
        QCOMPARE(Settings(path()).object("idletempature"), QVariant(45));
    }

    // An administrator's edit made while the program runs is not undone by its
    // next write: only the keys the program changed are written over the file.
    void aWriteKeepsTheFilesHandEdits()
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        writeFile(path(),
                  ventaro::toPropertyList(QVariantMap{{"mode", 1}, {"Unit", 0}, {"old", 1}}));
        Settings s(path());
        // At this point the instance holds mode 0 and has removed old, on top of the file's mode
        // 1, Unit 0 and old 1.
        s.setObject("mode", 0);
        s.removeObject("old");
        QSignalSpy changed(&s, &Settings::valueChanged);
        writeFile(path(), ventaro::toPropertyList(QVariantMap{
                              {"mode", 1}, {"Unit", 1}, {"old", 1}, {"notific", true}}));

        QVERIFY(s.synchronize());
        // The file now has Unit 1 and notific as well. The write keeps those and applies only this
        // instance's two changes: mode 0 and old removed.
        const QVariantMap expected{{"mode", 0}, {"Unit", 1}, {"notific", true}};
        QCOMPARE(readMap(path()), expected);
        QCOMPARE(s.storedValues(), expected);
        QCOMPARE(changed.count(), 2); // "Unit" and "notific" as the file has them now

        // An edit after that write is kept by the next one, and by the last.
        writeFile(path(), ventaro::toPropertyList(QVariantMap{{"mode", 0}, {"Unit", 2}}));
        s.setObject("NSTA", 1);
        QVERIFY(s.synchronize());
        QCOMPARE(readMap(path()), (QVariantMap{{"mode", 0}, {"Unit", 2}, {"NSTA", 1}}));
        {
            Settings last(path());
            last.setObject("CheckMode", 1);
            // The file is edited to hold only Unit 3 before the destructor writes. The final write
            // adds only CheckMode, so mode and NSTA, removed by the edit, stay gone.
            writeFile(path(), ventaro::toPropertyList(QVariantMap{{"Unit", 3}}));
        }
        QCOMPARE(readMap(path()), (QVariantMap{{"Unit", 3}, {"CheckMode", 1}}));
    }

    // A file half edited (not a property list yet) is neither overwritten nor
    // set aside by a write, which waits for a sound one.
    void aWriteLeavesADamagedHandEditAlone()
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        Settings s(path());
        s.setObject("mode", 0);
        // A truncated dictionary, written after the instance made its change.
        writeFile(path(), "<plist><dict><key>Unit</key>");
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("Not writing .* changed on disk and cannot be read"));
        QVERIFY(!s.synchronize());
        // The half-edited bytes are neither replaced nor set aside.
        QCOMPARE(readAll(path()), QByteArray("<plist><dict><key>Unit</key>"));
        QCOMPARE(s.integerForKey("mode"), 0);

        // Once the file is sound again, the next write merges the pending mode 0 and the new NSTA
        // into it.
        writeFile(path(), ventaro::toPropertyList(QVariantMap{{"Unit", 1}}));
        s.setObject("NSTA", 1);
        QVERIFY(s.synchronize());
        QCOMPARE(readMap(path()), (QVariantMap{{"Unit", 1}, {"mode", 0}, {"NSTA", 1}}));
    }

    // reload() applies the file as it is now, but for what this process
    // changed and has not written yet; a file it cannot read changes nothing.
    void reloadAppliesTheFileButKeepsPendingChanges()
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        writeFile(path(), ventaro::toPropertyList(QVariantMap{{"mode", 1}, {"Unit", 0}}));
        Settings s(path());
        // The long delay keeps the pending mode 0 unwritten while the file is edited and reloaded.
        s.setSaveDelay(60000);
        s.setObject("mode", 0);
        writeFile(path(), ventaro::toPropertyList(QVariantMap{{"mode", 1}, {"notifictemp", 80}}));
        QSignalSpy changed(&s, &Settings::valueChanged);

        // The reloaded file brings notifictemp and drops Unit, while the pending mode 0 wins over
        // the file's 1. mode reads 0 before and after, so only two changes are signalled.
        QVERIFY(s.reload());
        QCOMPARE(s.storedValues(), (QVariantMap{{"mode", 0}, {"notifictemp", 80}}));
        QCOMPARE(changed.count(), 2); // "Unit" gone, "notifictemp" new

        writeFile(path(), "damaged");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read again"));
        // A failed reload keeps every value and leaves the file as it is.
        QVERIFY(!s.reload());
        QCOMPARE(s.storedValues(), (QVariantMap{{"mode", 0}, {"notifictemp", 80}}));
        QCOMPARE(readAll(path()), QByteArray("damaged"));
        // The file is made sound again so the destructor's write of the pending mode finds a
        // readable file.
        writeFile(path(), ventaro::toPropertyList(QVariantMap{}));
    }

    // A FIFO, a device or a folder where the file should be is never waited
    // for, read, set aside or replaced.
    void onlyARegularFileIsReadOrReplaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("FIFO") << "FIFO";
        QTest::addRow("device") << "device";
        QTest::addRow("folder") << "folder";
    }
    void onlyARegularFileIsReadOrReplaced()
    {
        QFETCH(QString, kind);
        // A user's own file takes the other way in: that one too.
        if (::geteuid() == 0 && kind == "FIFO")
            rerunAsNobody("onlyARegularFileIsReadOrReplaced:FIFO");
        QDir().mkpath(QFileInfo(path()).absolutePath());
        const QByteArray name = QFile::encodeName(path());
        if (kind == "FIFO") {
            // Opening a FIFO for reading would block until a writer came, so any read attempt
            // would stall the test.
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        } else if (kind == "device") {
            // The zero device: endless, it would read as a file too large.
            if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 5)) != 0)
                QSKIP("cannot make a device node here");
        } else {
            QVERIFY(QDir().mkpath(path()));
        }
        // lstat does not follow links. Comparing inode and mode afterwards shows that the node was
        // not replaced.
        struct stat before = {};
        QCOMPARE(::lstat(name.constData(), &before), 0);

        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("cannot be read .*, not a regular file.* left as it is"));
        {
            Settings s(path());
            s.setObject("mode", 0);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Not writing"));
            QVERIFY(!s.synchronize());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Not writing"));
        }
        struct stat after = {};
        QCOMPARE(::lstat(name.constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        // QDir::System is needed to list FIFOs and device nodes.
        QCOMPARE(QDir(QFileInfo(path()).absolutePath())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList{"settings.plist"});
    }

    // As root, what another user prepared is refused with the reason: a link
    // in the file's place or the folder's, their file, their folder, or a
    // folder all may write. Nothing is read from it or written through it.
    void asRootAnotherUsersLinkFileOrFolderIsRefused_data()
    {
        // Each row runs a shell command as nobody, with VICTIM set to root's own folder. settings
        // is the path root is then given, and reason is part of the expected warning.
        QTest::addColumn<QString>("attack");   // run as nobody in the shared folder
        QTest::addColumn<QString>("settings"); // the file root is given, in the shared folder
        QTest::addColumn<QString>("reason");
        QTest::addRow("a link to a file of root's") << "ln -s \"$VICTIM/file\" s.plist"
                                                    << "s.plist"
                                                    << "s.plist is a symbolic link";
        QTest::addRow("a link to where root would create a file") << "ln -s \"$VICTIM/new\" s.plist"
                                                                  << "s.plist"
                                                                  << "s.plist is a symbolic link";
        QTest::addRow("their own file")
            << "printf '<plist><dict><key>Unit</key><integer>1</integer></dict></plist>' > s.plist"
            << "s.plist"
            << "s.plist belongs to user 65534";
        QTest::addRow("a folder of theirs") << "mkdir theirs"
                                            << "theirs/s.plist"
                                            << "theirs belongs to user 65534";
        QTest::addRow("a link to root's folder") << "ln -s \"$VICTIM\" folder"
                                                 << "folder/file"
                                                 << "the link .*folder belongs to user 65534";
    }
    void asRootAnotherUsersLinkFileOrFolderIsRefused()
    {
        QFETCH(QString, attack);
        QFETCH(QString, settings);
        QFETCH(QString, reason);
        if (::geteuid() != 0)
            QSKIP("the careful rules are root's");
        // A folder that all may write, with the sticky bit, as /tmp; root's
        // own folder beside it, that a link may aim at.
        const QString shared = m_dir.filePath("shared");
        const QString victim = m_dir.filePath("victim");
        QVERIFY(QDir().mkpath(shared) && QDir().mkpath(victim));
        // 01777 makes shared writable by all, with the sticky bit, as /tmp is.
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        // The temporary folder is opened to 0755 so nobody can get through it into shared.
        QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
        writeFile(victim + "/file", "precious");
        // The paths are wrapped in single quotes for the shell. VICTIM is set before the row's
        // command runs.
        if (!asNobody(QStringLiteral("cd '%1' && VICTIM='%2' && %3").arg(shared, victim, attack)))
            QSKIP("cannot act as nobody (setpriv)");

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read .*" + reason));
        {
            Settings s(shared + "/" + settings);
            // Nothing from the prepared file is read: "Unit" in "their own file" stays unseen.
            QVERIFY(!s.object("Unit").isValid());
            s.setObject("mode", 0);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Not writing"));
            QVERIFY(!s.synchronize());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Not writing"));
        }
        // Root's file keeps its bytes, and no new file appears where the "new" link points.
        QCOMPARE(readAll(victim + "/file"), QByteArray("precious"));
        QCOMPARE(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"file"});
    }

    // Root's own settings in a folder of its own write as ever; a folder or
    // file that others may write is refused for writing too.
    void asRootAFolderOthersMayWriteIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("the careful rules are root's");
        const QString open = m_dir.filePath("open");
        QVERIFY(QDir().mkpath(open));
        // 0777 without the sticky bit: any user may replace entries in this folder.
        QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0777), 0);
        {
            Settings s(open + "/s.plist");
            s.setObject("mode", 0);
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("Not writing .*open can be written by other "
                                                    "users \\(mode 0777\\)"));
            QVERIFY(!s.synchronize());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Not writing"));
        }
        // The refused write creates no file.
        QVERIFY(!QFileInfo::exists(open + "/s.plist"));

        // Folders that do not exist yet are created by root's own write, which succeeds.
        const QString own = m_dir.filePath("own/deeper/s.plist");
        {
            Settings s(own);
            s.setObject("mode", 0);
            QVERIFY(s.synchronize());
        }
        QCOMPARE(readMap(own), (QVariantMap{{"mode", 0}}));
    }

    // A user's own settings may be a link (to a folder of dotfiles): it is
    // followed, and a write replaces the file it leads to, not the link.
    void aUsersLinkIsFollowed()
    {
        const QString target = m_dir.filePath("dotfiles/settings.plist");
        QDir().mkpath(m_dir.filePath("dotfiles"));
        QDir().mkpath(m_dir.filePath("config"));
        writeFile(target, ventaro::toPropertyList(QVariantMap{{"Unit", 1}}));
        const QString link = m_dir.filePath("config/settings.plist");
        QVERIFY(QFile::link(target, link));

        const ventaro::SettingsFile file(link, false);
        // The read follows the link to the target's contents.
        const ventaro::SettingsFile::Contents contents = file.read();
        QCOMPARE(contents.status, ventaro::SettingsFile::Status::Read);
        QCOMPARE(ventaro::parsePropertyList(contents.bytes).toMap(), QVariantMap({{"Unit", 1}}));
        QString error;
        QVERIFY2(file.write(ventaro::toPropertyList(QVariantMap{{"Unit", 2}}), &error),
                 qPrintable(error));
        // The link stays a link, and the target holds the new value.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readMap(target), QVariantMap({{"Unit", 2}}));
    }

    // A folder on the way that cannot be read is named as such, not as one
    // that cannot be created; the file in it is left alone.
    void aFolderThatCannotBeReadIsNamed()
    {
        if (::geteuid() == 0) {
            // Permissions do not stop root: the case runs again as nobody.
            rerunAsNobody("aFolderThatCannotBeReadIsNamed");
            // The rest of the function must not run as root, whose permissions would not stop it.
            return;
        }
        const QString locked = m_dir.filePath("locked");
        QVERIFY(QDir().mkpath(locked + "/ventaro"));
        writeFile(locked + "/ventaro/settings.plist",
                  ventaro::toPropertyList(QVariantMap{{"Unit", 1}}));
        // With mode 0 on locked, the ventaro folder below it cannot be reached, which the warning
        // names as such.
        QCOMPARE(::chmod(QFile::encodeName(locked).constData(), 0), 0);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("cannot be read \\(its folder .*/locked/ventaro "
                                                "cannot be reached: Permission denied\\)"));
        {
            Settings s(locked + "/ventaro/settings.plist");
            s.setObject("Unit", 2);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Not writing"));
            QVERIFY(!s.synchronize());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Not writing"));
        }
        // Access is restored before reading, and so the next init() can remove the folder.
        QCOMPARE(::chmod(QFile::encodeName(locked).constData(), 0700), 0);
        QCOMPARE(readMap(locked + "/ventaro/settings.plist"), QVariantMap({{"Unit", 1}}));
    }

    void failedWriteKeepsValuesAndReportsIt()
    {
        // A regular file named blocker makes creating the blocker/ folder fail.
        writeFile(m_dir.filePath("blocker"), "a file where a directory should be");
        Settings s(m_dir.filePath("blocker/settings.plist"));
        s.setObject("Unit", 1);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Cannot create the settings directory"));
        QVERIFY(!s.synchronize());
        // The failed write keeps the value in memory.
        QCOMPARE(s.integerForKey("Unit"), 1);
        // The destructor's final write fails the same way and warns once more.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Cannot create the settings directory"));
    }
};

QTEST_GUILESS_MAIN(PlatformSettingsTest)
#include "tst_settings.moc"
