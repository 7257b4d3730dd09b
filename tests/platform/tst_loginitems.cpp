// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoginItems.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using ventaro::LoginItem;
using ventaro::LoginItems;

namespace {

// Exact bytes of an entry written by some other program, including a comment line and irregular
// spaces in Exec. Tests compare files against it byte for byte, so any rewrite or normalising of
// such a file shows up as a mismatch.
const QByteArray kOtherApp = "# written by another program: kept as it is\n"
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Notes\n"
                             "Exec=/usr/bin/notes  --minimized   %U\n"
                             "X-GNOME-Autostart-enabled=true\n";

// On a failed open, QVERIFY2 records the failure and returns from this helper only, so the calling
// test keeps running. Opening WriteOnly replaces whatever the file held.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// A file that cannot be opened reads as an empty array, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists only files, sorted by name, so the results can be compared with literal lists in a fixed
// order.
QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

} // namespace

class PlatformLoginItemsTest : public QObject
{
    Q_OBJECT

private:
    // One temporary directory for the whole test object; only its autostart folder is reset
    // between test functions.
    QTemporaryDir m_tmp;
    QString autostart() const { return m_tmp.filePath(QStringLiteral("autostart")); }

private slots:
    // Runs before each test function. The folder and a plain file of the same name are both
    // removed, because failuresAreLoggedAndReported leaves a file where the folder should be; then
    // an empty folder is made.
    void init()
    {
        QDir(autostart()).removeRecursively();
        QFile::remove(autostart());
        QVERIFY(QDir().mkpath(autostart()));
    }

    // The expectation is built directly from XDG_CONFIG_HOME plus "/autostart", and a
    // default-constructed LoginItems must use that same folder.
    void defaultDirectoryIsUnderXdgConfigHome()
    {
        QCOMPARE(LoginItems::defaultDirectory(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart");
        QCOMPARE(LoginItems().directory(), LoginItems::defaultDirectory());
    }

    // Each row gives the text of our entry, the program expected from it and the expected hide
    // flag. The program is the first word of the main group's Exec, after the string escapes and
    // then the Exec quoting are undone.
    void readsEntries_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("hide");

        const QByteArray head = "[Desktop Entry]\nType=Application\nName=X\n";
        QTest::newRow("plain") << head + "Exec=/opt/Ventaro.app/bin/ventaro\n"
                               << "/opt/Ventaro.app/bin/ventaro" << false;
        QTest::newRow("tilde") << head + "Exec=~/Applications/Ventaro.app/bin/ventaro --x\n"
                               << "~/Applications/Ventaro.app/bin/ventaro" << false;
        QTest::newRow("quoted with spaces")
            << head + "Exec=\"/home/u/My Apps/Ventaro.app/bin/ventaro\" %U\n"
            << "/home/u/My Apps/Ventaro.app/bin/ventaro" << false;
        QTest::newRow("backslash before a space")
            << head + "Exec=/home/u/My\\ Apps/Ventaro.app/bin/ventaro\n"
            << "/home/u/My Apps/Ventaro.app/bin/ventaro" << false;
        // In the file this reads My\sVentaro. The string escape \s becomes a space before Exec is
        // split into words, so the program ends at "/home/u/My".
        QTest::newRow("\\s separates words") << head + "Exec=/home/u/My\\sVentaro.app/bin/v\n"
                                             << "/home/u/My" << false;
        // In the file this is a double-quoted word containing four backslashes, then two before $,
        // then two before each inner quote. The string pass halves each pair, and the quoting pass
        // turns \\, \$ and \" into \, $ and ", giving /opt/a\b $x "q"/Ventaro.app/v.
        QTest::newRow("escapes inside quotes")
            << head + "Exec=\"/opt/a\\\\\\\\b \\\\$x \\\\\"q\\\\\"/Ventaro.app/v\" -a\n"
            << "/opt/a\\b $x \"q\"/Ventaro.app/v" << false;
        // Single quotes are honoured as well: the space stays inside the program path.
        QTest::newRow("single quotes") << head + "Exec='/opt/My Ventaro.app/v' -a\n"
                                       << "/opt/My Ventaro.app/v" << false;
        // %% is the Exec field code for a literal percent sign, so 100%% reads back as 100%.
        QTest::newRow("doubled percent") << head + "Exec=/opt/100%%/Ventaro.app/bin/ventaro\n"
                                         << "/opt/100%/Ventaro.app/bin/ventaro" << false;
        // Only the first word counts, so a wrapper such as env is reported as the program, even
        // though Ventaro.app appears later on the line.
        QTest::newRow("wrapper program counts, not its argument")
            << head + "Exec=env A=1 /opt/Ventaro.app/bin/ventaro\n"
            << "env" << false;
        QTest::newRow("Hidden") << head + "Exec=/opt/Ventaro.app/bin/ventaro\nHidden=true\n"
                                << "/opt/Ventaro.app/bin/ventaro" << true;
        // A disabled X-GNOME-Autostart-enabled flag sets hide just as Hidden=true does.
        QTest::newRow("switched off")
            << head + "X-GNOME-Autostart-enabled=false\nExec=/usr/bin/notes\n"
            << "/usr/bin/notes" << true;
        // Exec keys in other groups, such as a desktop action, are ignored.
        QTest::newRow("only the main group's Exec")
            << head + "Exec=/usr/bin/notes\n[Desktop Action x]\nExec=/opt/Ventaro.app/v\n"
            << "/usr/bin/notes" << false;
        // Spaces around = are accepted, and a later Exec key in the same group does not replace
        // the first one.
        QTest::newRow("first Exec wins")
            << head + "Exec = /usr/bin/notes\nExec=/opt/Ventaro.app/v\n"
            << "/usr/bin/notes" << false;
        // Without any Exec, an item is still returned with an empty path, and ok stays true.
        QTest::newRow("no Exec") << head + "Hidden=true\n"
                                 << "" << true;
        // Only the first bytes are read: an Exec line past them is not seen.
        QTest::newRow("beyond the bounded read")
            << head + QByteArray(LoginItems::kMaximumEntrySize, '#') + "\nExec=/far/away\n"
            << "" << false;
    }

    // The entry is always written under our fixed file name. Through ok, entry() reports whether
    // reading succeeded, which is separate from whether an item was found.
    void readsEntries()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, path);
        QFETCH(bool, hide);

        writeFile(autostart() + "/org.ventaro.Ventaro.desktop", entry);
        bool ok = false;
        const std::optional<LoginItem> item = LoginItems(autostart()).entry(&ok);
        QVERIFY(ok);
        QVERIFY(item);
        QCOMPARE(item->path, path);
        QCOMPARE(item->hide, hide);
        QCOMPARE(item->fileName, autostart() + "/org.ventaro.Ventaro.desktop");
    }

    // Each row holds a character that desktop-entry escaping, Exec field codes or word splitting
    // would otherwise change.
    void execValueRoundTrips_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/opt/Ventaro.app/bin/ventaro";
        QTest::newRow("spaces") << "/home/u/My Apps/Ventaro.app/bin/ventaro";
        QTest::newRow("shell characters") << "/tmp/a\"b`c$d\\e'f;g&h|i~j*k?/Ventaro.app/v";
        QTest::newRow("percent") << "/tmp/100%/Ventaro.app/v";
        QTest::newRow("tab and newline") << "/tmp/a\tb\nc/Ventaro.app/v";
        QTest::newRow("non-ASCII") << "/home/zoë/Ventaro.app/bin/ventaro";
    }

    void execValueRoundTrips()
    {
        QFETCH(QString, program);
        const QString exec = LoginItems::execValue(program);
        // A raw newline would end the key line in the file, and a raw tab would not survive as
        // typed, so both must come out escaped.
        QVERIFY2(!exec.contains(u'\n') && !exec.contains(u'\t'), qPrintable(exec));
        // programOfExec must undo execValue exactly, for every row.
        QCOMPARE(LoginItems::programOfExec(exec), program);
    }

    void addedEntryIsValidAndReadBack()
    {
        // The path need not exist. It carries a space, quotes and $HOME, so the written Exec must
        // quote all of them.
        const QString program = m_tmp.filePath("My \"Apps\" $HOME/Ventaro.app/bin/ventaro");
        LoginItems items(autostart());
        QVERIFY(items.add(program));

        const std::optional<LoginItem> read = items.entry();
        QVERIFY(read);
        // The whole LoginItem is compared: the program, hide set to false, and the fixed file name
        // in our folder.
        QCOMPARE(*read, (LoginItem{program, false, autostart() + "/org.ventaro.Ventaro.desktop"}));

        const QByteArray text = readAll(read->fileName);
        for (const char* line :
             {"Type=Application\n", "Name=Ventaro\n", "Icon=org.ventaro.Ventaro\n",
              "X-GNOME-Autostart-enabled=true\n", "Comment="})
            QVERIFY2(text.contains(line), line);

        // The key checks above have already passed by the time the external validator is looked
        // for and possibly skipped.
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {read->fileName});
        QVERIFY(validate.waitForFinished());
        const QByteArray complaints = validate.readAll();
        // With the channels merged, any warning the validator prints fails the test, even when it
        // exits with 0.
        QVERIFY2(validate.exitCode() == 0 && complaints.isEmpty(), complaints.constData());
    }

    // The other program's entry lies beside ours throughout. Repeating either choice must succeed
    // without adding or removing anything, and the other file must come through byte-identical.
    void updateFollowsTheChoice()
    {
        const QString other = autostart() + "/notes.desktop";
        writeFile(other, kOtherApp);
        LoginItems items(autostart());
        const QString program = "/opt/Ventaro.app/bin/ventaro";

        QVERIFY(items.update(true, program));
        QCOMPARE(filesIn(autostart()),
                 (QStringList{"notes.desktop", "org.ventaro.Ventaro.desktop"}));
        QVERIFY(items.update(true, program)); // already there: nothing added
        QCOMPARE(filesIn(autostart()).size(), 2);

        QVERIFY(items.update(false, program));
        QCOMPARE(filesIn(autostart()), QStringList{"notes.desktop"});
        QVERIFY(items.update(false, program)); // nothing to remove
        QCOMPARE(readAll(other), kOtherApp);
    }

    void otherEntriesAreNeverTouched()
    {
        // A user's own script that happens to live in a folder named after us.
        const QByteArray script = "[Desktop Entry]\nType=Application\nName=Backup\n"
                                  "Exec=/home/u/Ventaro.app/backup.sh\n";
        writeFile(autostart() + "/backup.desktop", script);
        writeFile(autostart() + "/notes.desktop", kOtherApp);
        LoginItems items(autostart());
        // The backup script's Exec mentions Ventaro.app, yet entry() does not take it as ours.
        QVERIFY(!items.entry());

        // Off, on, off: both other files are checked after each step, so neither adding nor
        // removing our file touches them.
        for (const bool atStartUp : {false, true, false}) {
            QVERIFY(items.update(atStartUp, "/usr/bin/ventaro"));
            QCOMPARE(items.entry().has_value(), atStartUp);
            QCOMPARE(readAll(autostart() + "/backup.desktop"), script);
            QCOMPARE(readAll(autostart() + "/notes.desktop"), kOtherApp);
        }
        QCOMPARE(filesIn(autostart()), (QStringList{"backup.desktop", "notes.desktop"}));
    }

    // A file with our name but foreign content counts as present: update(true) neither rewrites
    // nor duplicates it, and entry() reports its own Exec program.
    void ourFileIsKeptAsItIs()
    {
        // Whatever it says: the user may have edited it.
        writeFile(autostart() + "/org.ventaro.Ventaro.desktop", kOtherApp);
        LoginItems items(autostart());
        QVERIFY(items.update(true, "/usr/bin/ventaro"));
        QVERIFY(items.update(true, "/usr/bin/ventaro"));
        QCOMPARE(filesIn(autostart()), QStringList{"org.ventaro.Ventaro.desktop"});
        QCOMPARE(readAll(autostart() + "/org.ventaro.Ventaro.desktop"), kOtherApp);
        QCOMPARE(items.entry()->path, QStringLiteral("/usr/bin/notes"));
    }

    // Something other than a file in our file's place: a link to a device or to
    // nothing, a pipe, a folder. It is never read from nor written through;
    // switching the login item off removes the name, and only the name.
    void whatIsNotAFileIsNeitherReadNorFollowed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("folder") << "folder";
    }

    // The link target is removed first. If anything wrote through the dangling link, the file
    // would appear, and the exists checks below would catch it.
    void whatIsNotAFileIsNeitherReadNorFollowed()
    {
        QFETCH(QString, kind);
        const QString ours = autostart() + "/org.ventaro.Ventaro.desktop";
        const QString target = m_tmp.filePath("target");
        QFile::remove(target);
        if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", ours));
        else if (kind == "dangling")
            QVERIFY(QFile::link(target, ours));
        else if (kind == "pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(ours).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkdir(ours));
        LoginItems items(autostart());
        // System and Hidden are included so that pipes and dangling links are listed too, which a
        // plain file filter would miss.
        const auto entries = [this] {
            return QDir(autostart())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
        };

        // Each call that looks at our file logs this warning once, and ignoreMessage covers one
        // message, so it is set again before every call.
        const QRegularExpression cannotRead("^Cannot read the login item");
        QTest::ignoreMessage(QtWarningMsg, cannotRead);
        bool ok = true;
        QVERIFY(!items.entry(&ok));
        QVERIFY(!ok);

        QTest::ignoreMessage(QtWarningMsg, cannotRead);
        // update(true) fails instead of replacing the odd object or writing through it, and the
        // name is left in place.
        QVERIFY(!items.update(true, "/opt/Ventaro.app/bin/ventaro"));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(entries(), QStringList{"org.ventaro.Ventaro.desktop"});

        QTest::ignoreMessage(QtWarningMsg, cannotRead);
        // A folder cannot be removed as a file, so switching off also logs a removal warning and
        // fails. The row ends there.
        if (kind == "folder") {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot remove the login item"));
            QVERIFY(!items.update(false, "/opt/Ventaro.app/bin/ventaro"));
            return;
        }
        // For links and pipes, only the name goes away; the link target is still never created.
        QVERIFY(items.update(false, "/opt/Ventaro.app/bin/ventaro"));
        QVERIFY(entries().isEmpty());
        QVERIFY(!QFile::exists(target));
    }

    void failuresAreLoggedAndReported()
    {
        // A file where the folder should be: nothing can be written there, even as root.
        QVERIFY(QDir(autostart()).removeRecursively());
        // A plain file now sits at the folder's path, so neither the folder nor our file inside it
        // can be created.
        writeFile(autostart(), "not a folder");
        LoginItems items(autostart());

        QTest::ignoreMessage(QtWarningMsg, qPrintable("Cannot create the login items folder \"" +
                                                      autostart() + "\""));
        QVERIFY(!items.update(true, "/opt/Ventaro.app/bin/ventaro"));
        // The failed update must leave the blocking file's bytes unchanged.
        QCOMPARE(readAll(autostart()), QByteArray("not a folder"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot remove the login item"));
        // remove() on its own also logs and reports failure when our file cannot be removed.
        QVERIFY(!items.remove());
    }
};

QTEST_GUILESS_MAIN(PlatformLoginItemsTest)
#include "tst_loginitems.moc"
