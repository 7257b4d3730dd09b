#include "LoginItems.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using ventaro::LoginItem;
using ventaro::LoginItems;

namespace {

const QByteArray kOtherApp = "# written by another program: kept as it is\n"
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Notes\n"
                             "Exec=/usr/bin/notes  --minimized   %U\n"
                             "X-GNOME-Autostart-enabled=true\n";

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

// Sets HOME for the lifetime of the object.
class HomeOverride
{
public:
    explicit HomeOverride(const QString& home) : m_old(qgetenv("HOME"))
    {
        qputenv("HOME", home.toUtf8());
    }
    ~HomeOverride() { qputenv("HOME", m_old); }

private:
    QByteArray m_old;
};

} // namespace

class PlatformLoginItemsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString autostart() const { return m_tmp.filePath(QStringLiteral("autostart")); }

private slots:
    void init()
    {
        QDir(autostart()).removeRecursively();
        QFile::remove(autostart());
        QVERIFY(QDir().mkpath(autostart()));
    }

    void defaultDirectoryIsUnderXdgConfigHome()
    {
        QCOMPARE(LoginItems::defaultDirectory(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart");
        QCOMPARE(LoginItems().directory(), LoginItems::defaultDirectory());
    }

    void readsEntries_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("hide");
        QTest::addColumn<bool>("ours");

        const QByteArray head = "[Desktop Entry]\nType=Application\nName=X\n";
        QTest::newRow("plain") << head + "Exec=/opt/Ventaro.app/bin/ventaro\n"
                               << "/opt/Ventaro.app/bin/ventaro" << false << true;
        QTest::newRow("tilde") << head + "Exec=~/Applications/Ventaro.app/bin/ventaro --x\n"
                               << "~/Applications/Ventaro.app/bin/ventaro" << false << true;
        QTest::newRow("quoted with spaces")
            << head + "Exec=\"/home/u/My Apps/Ventaro.app/bin/ventaro\" %U\n"
            << "/home/u/My Apps/Ventaro.app/bin/ventaro" << false << true;
        QTest::newRow("backslash before a space")
            << head + "Exec=/home/u/My\\ Apps/Ventaro.app/bin/ventaro\n"
            << "/home/u/My Apps/Ventaro.app/bin/ventaro" << false << true;
        QTest::newRow("\\s separates words") << head + "Exec=/home/u/My\\sVentaro.app/bin/v\n"
                                             << "/home/u/My" << false << false;
        QTest::newRow("escapes inside quotes")
            << head + "Exec=\"/opt/a\\\\\\\\b \\\\$x \\\\\"q\\\\\"/Ventaro.app/v\" -a\n"
            << "/opt/a\\b $x \"q\"/Ventaro.app/v" << false << true;
        QTest::newRow("single quotes") << head + "Exec='/opt/My Ventaro.app/v' -a\n"
                                       << "/opt/My Ventaro.app/v" << false << true;
        QTest::newRow("doubled percent") << head + "Exec=/opt/100%%/Ventaro.app/bin/ventaro\n"
                                         << "/opt/100%/Ventaro.app/bin/ventaro" << false << true;
        QTest::newRow("wrapper program counts, not its argument")
            << head + "Exec=env A=1 /opt/Ventaro.app/bin/ventaro\n"
            << "env" << false << false;
        QTest::newRow("letter case differs") << head + "Exec=/opt/ventaro.app/bin/ventaro\n"
                                             << "/opt/ventaro.app/bin/ventaro" << false << false;
        QTest::newRow("Hidden") << head + "Exec=/opt/Ventaro.app/bin/ventaro\nHidden=true\n"
                                << "/opt/Ventaro.app/bin/ventaro" << true << true;
        QTest::newRow("switched off")
            << head + "X-GNOME-Autostart-enabled=false\nExec=/usr/bin/notes\n"
            << "/usr/bin/notes" << true << false;
        QTest::newRow("only the main group's Exec")
            << head + "Exec=/usr/bin/notes\n[Desktop Action x]\nExec=/opt/Ventaro.app/v\n"
            << "/usr/bin/notes" << false << false;
        QTest::newRow("first Exec wins")
            << head + "Exec = /usr/bin/notes\nExec=/opt/Ventaro.app/v\n"
            << "/usr/bin/notes" << false << false;
        QTest::newRow("no Exec") << head + "Hidden=true\n"
                                 << "" << true << false;
    }

    void readsEntries()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, path);
        QFETCH(bool, hide);
        QFETCH(bool, ours);

        writeFile(autostart() + "/entry.desktop", entry);
        writeFile(autostart() + "/not-an-entry.txt", "[Desktop Entry]\nExec=/opt/Ventaro.app/v\n");
        const QList<LoginItem> items = LoginItems(autostart()).autoLaunchedApplications();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].path, path);
        QCOMPARE(items[0].hide, hide);
        QCOMPARE(items[0].fileName, autostart() + "/entry.desktop");
        QCOMPARE(LoginItems::belongsToVentaro(items[0].path), ours);
    }

    void membershipExpandsTheTilde_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ours");

        QTest::newRow("home holds the bundle") << "/srv/Ventaro.app"
                                               << "~/bin/ventaro" << true;
        QTest::newRow("home alone") << "/srv/Ventaro.app"
                                    << "~" << true;
        QTest::newRow("plain home") << "/home/u"
                                    << "~/bin/ventaro" << false;
        QTest::newRow("another user's home is not expanded") << "/srv/Ventaro.app"
                                                             << "~other/bin/ventaro" << false;
        QTest::newRow("substring anywhere") << "/home/u"
                                            << "/opt/Ventaro.app.old/x" << true;
        QTest::newRow("empty") << "/srv/Ventaro.app"
                               << "" << false;
    }

    void membershipExpandsTheTilde()
    {
        QFETCH(QString, home);
        QFETCH(QString, path);
        QFETCH(bool, ours);
        const HomeOverride override(home);
        QCOMPARE(LoginItems::belongsToVentaro(path), ours);
    }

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
        QVERIFY2(!exec.contains(u'\n') && !exec.contains(u'\t'), qPrintable(exec));
        QCOMPARE(LoginItems::programOfExec(exec), program);
    }

    void addedEntryIsValidAndReadBack()
    {
        const QString program = m_tmp.filePath("My \"Apps\" $HOME/Ventaro.app/bin/ventaro");
        LoginItems items(autostart());
        QVERIFY(items.add(program));

        const QList<LoginItem> read = items.autoLaunchedApplications();
        QCOMPARE(read.size(), 1);
        QCOMPARE(read[0], (LoginItem{program, false, autostart() + "/ventaro.desktop"}));

        const QByteArray text = readAll(read[0].fileName);
        for (const char* line : {"Type=Application\n", "Name=Ventaro\n", "Icon=ventaro\n",
                                 "X-GNOME-Autostart-enabled=true\n", "Comment="})
            QVERIFY2(text.contains(line), line);

        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {read[0].fileName});
        QVERIFY(validate.waitForFinished());
        const QByteArray complaints = validate.readAll();
        QVERIFY2(validate.exitCode() == 0 && complaints.isEmpty(), complaints.constData());
    }

    void updateFollowsTheChoice()
    {
        const QString other = autostart() + "/notes.desktop";
        writeFile(other, kOtherApp);
        LoginItems items(autostart());
        const QString program = "/opt/Ventaro.app/bin/ventaro";

        QVERIFY(items.update(true, program));
        QCOMPARE(filesIn(autostart()), (QStringList{"notes.desktop", "ventaro.desktop"}));
        QVERIFY(items.update(true, program)); // already there: nothing added
        QCOMPARE(filesIn(autostart()).size(), 2);

        QVERIFY(items.update(false, program));
        QCOMPARE(filesIn(autostart()), QStringList{"notes.desktop"});
        QVERIFY(items.update(false, program)); // nothing to remove
        QCOMPARE(readAll(other), kOtherApp);
    }

    void updateRemovesAnEntryWrittenWithATilde()
    {
        const HomeOverride override("/home/u");
        writeFile(autostart() + "/a-notes.desktop", kOtherApp);
        writeFile(
            autostart() + "/mine.desktop",
            "[Desktop Entry]\nType=Application\nName=V\nExec=~/Apps/Ventaro.app/bin/ventaro\n");
        QVERIFY(LoginItems(autostart()).update(false, "/opt/Ventaro.app/bin/ventaro"));
        QCOMPARE(filesIn(autostart()), QStringList{"a-notes.desktop"});
        QCOMPARE(readAll(autostart() + "/a-notes.desktop"), kOtherApp);
    }

    void onlyTheFirstEntryOfOursIsRemoved()
    {
        const QByteArray ours =
            "[Desktop Entry]\nType=Application\nName=V\nExec=/o/Ventaro.app/v\n";
        writeFile(autostart() + "/a.desktop", ours);
        writeFile(autostart() + "/b.desktop", ours);
        QVERIFY(LoginItems(autostart()).update(false, "/o/Ventaro.app/v"));
        QCOMPARE(filesIn(autostart()), QStringList{"b.desktop"});
    }

    void aProgramOutsideABundleIsAddedAtEveryCall()
    {
        // Another application's file by our name is never replaced either.
        writeFile(autostart() + "/ventaro.desktop", kOtherApp);
        LoginItems items(autostart());
        QVERIFY(items.update(true, "/usr/bin/ventaro"));
        QVERIFY(items.update(true, "/usr/bin/ventaro"));
        QCOMPARE(filesIn(autostart()),
                 (QStringList{"ventaro-2.desktop", "ventaro-3.desktop", "ventaro.desktop"}));
        QCOMPARE(readAll(autostart() + "/ventaro.desktop"), kOtherApp);
    }

    void failuresAreLoggedAndReported()
    {
        // A file where the folder should be: nothing can be written there, even as root.
        QVERIFY(QDir(autostart()).removeRecursively());
        writeFile(autostart(), "not a folder");
        LoginItems items(autostart());

        QTest::ignoreMessage(QtWarningMsg, qPrintable("Cannot create the login items folder \"" +
                                                      autostart() + "\""));
        QVERIFY(!items.update(true, "/opt/Ventaro.app/bin/ventaro"));
        QCOMPARE(readAll(autostart()), QByteArray("not a folder"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot remove the login item"));
        QVERIFY(
            !items.remove(LoginItem{"/opt/Ventaro.app/v", false, m_tmp.filePath("gone.desktop")}));
    }
};

QTEST_GUILESS_MAIN(PlatformLoginItemsTest)
#include "tst_loginitems.moc"
