// SPDX-License-Identifier: GPL-3.0-or-later
// SecretServiceKeyChain on a private session bus: first with no Secret Service at
// all, then against a gnome-keyring started here with its own HOME and an
// unlocked login collection. The item is checked from outside with secret-tool,
// as a user's keyring manager would see it. libsecret itself is loaded only when
// first used, and a keychain without it answers as one without a Secret Service.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "SecretServiceKeyChain.h"

#include <dlfcn.h>

using ventaro::KeyChain;
using ventaro::SecretServiceKeyChain;

namespace {

std::optional<QByteArray> load(KeyChain& keychain, const QString& account)
{
    bool answered = false;
    std::optional<QByteArray> password;
    keychain.load(account, [&](const std::optional<QByteArray>& p) {
        answered = true;
        password = p;
    });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(answered, 10000); }();
    return password;
}

bool save(KeyChain& keychain, const QString& account, const QByteArray& password)
{
    std::optional<bool> stored;
    keychain.save(account, password, [&](bool ok) { stored = ok; });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(stored.has_value(), 10000); }();
    return stored.value_or(false);
}

// secret-tool's view of the items of `account`: "label", "attribute.account", ...
QList<QMap<QString, QString>> itemsOf(const QString& account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                               QStringLiteral("account"), account});
    tool.waitForFinished(10000);
    QList<QMap<QString, QString>> items;
    const QString text =
        QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) {
            items.append(QMap<QString, QString>());
        } else if (const qsizetype eq = line.indexOf(QLatin1String(" = "));
                   eq > 0 && !items.isEmpty()) {
            items.last().insert(line.left(eq), line.mid(eq + 3));
        }
    }
    return items;
}

bool isLoaded(const char* library)
{
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

} // namespace

class KeyChainTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs first, before anything here loads libsecret.
    void loadsTheLibraryWhenFirstUsed()
    {
        QVERIFY2(!isLoaded(SecretServiceKeyChain::kLibrary), "the test must not link libsecret");
        {
            SecretServiceKeyChain unused;
        }
        SecretServiceKeyChain keychain;
        QVERIFY(!isLoaded(SecretServiceKeyChain::kLibrary));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("cannot look up the password")));
        QCOMPARE(load(keychain, QStringLiteral("alice")), std::nullopt);
        QVERIFY(isLoaded(SecretServiceKeyChain::kLibrary));
    }

    // A file that is not there, and one without libsecret's functions.
    void withoutTheLibrary_data()
    {
        QTest::addColumn<QByteArray>("library");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QByteArray("libsecret-missing.so.0")
                                 << QStringLiteral("libsecret-missing.so.0: cannot open");
        QTest::newRow("not libsecret")
            << QByteArray("libglib-2.0.so.0")
            << QStringLiteral("undefined symbol: secret_password_lookup");
    }

    void withoutTheLibrary()
    {
        QFETCH(QByteArray, library);
        QFETCH(QString, reason);
        SecretServiceKeyChain keychain(nullptr, library);
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("cannot load the Secret Service library.*") +
                               QRegularExpression::escape(reason)));
        QVERIFY(!save(keychain, QStringLiteral("alice"), "secret"));
        // Told once per process, not on every call nor by every keychain.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QCOMPARE(load(keychain, QStringLiteral("alice")), std::nullopt);
        // The answer comes later, never from inside the call, and goes with its keychain.
        bool answered = false;
        {
            SecretServiceKeyChain another(nullptr, library);
            another.load(QStringLiteral("alice"),
                         [&](const std::optional<QByteArray>&) { answered = true; });
            QVERIFY(!answered);
        }
        QCoreApplication::sendPostedEvents();
        QVERIFY(!answered);
    }

    // Runs before any Secret Service is on the bus.
    void withoutSecretService()
    {
        SecretServiceKeyChain keychain;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "cannot store the password of alice in the keychain")));
        QVERIFY(!save(keychain, QStringLiteral("alice"), "secret"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "cannot look up the password of alice in the keychain")));
        QCOMPARE(load(keychain, QStringLiteral("alice")), std::nullopt);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "cannot look up the password of alice in the keychain")));
        QCOMPARE(keychain.loadNow(QStringLiteral("alice"), QDeadlineTimer(10000)), std::nullopt);
    }

    void startKeyring()
    {
        // A fresh keyring on every run: the daemon keeps its collections under XDG_DATA_HOME.
        QVERIFY(m_data.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
        QProcess daemon;
        daemon.setProcessEnvironment(environment);
        daemon.start(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        daemon.write("login password");
        daemon.closeWriteChannel();
        QVERIFY(daemon.waitForFinished(10000)); // it forks and its first process returns
        auto* bus = QDBusConnection::sessionBus().interface();
        QTRY_VERIFY_WITH_TIMEOUT(
            bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")), 10000);
    }

    void storeLookUpReplace()
    {
        SecretServiceKeyChain keychain;
        QCOMPARE(load(keychain, QStringLiteral("alice")), std::nullopt);

        // Bytes as typed: spaces, quotes, non-ASCII, a trailing newline.
        const QByteArray first = "s p\"a'c\xc3\xa9\n";
        QVERIFY(save(keychain, QStringLiteral("alice"), first));
        QVERIFY(save(keychain, QStringLiteral("bob"), "bob's"));
        QCOMPARE(load(keychain, QStringLiteral("alice")), first);

        QVERIFY(save(keychain, QStringLiteral("alice"), "second"));
        QCOMPARE(load(keychain, QStringLiteral("alice")), QByteArray("second"));
        QCOMPARE(load(keychain, QStringLiteral("bob")), QByteArray("bob's"));
        QCOMPARE(load(keychain, QStringLiteral("carol")), std::nullopt);

        const auto items = itemsOf(QStringLiteral("alice"));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].value(QStringLiteral("label")), QStringLiteral("ventaro"));
        QCOMPARE(items[0].value(QStringLiteral("attribute.account")), QStringLiteral("alice"));
        QCOMPARE(items[0].value(QStringLiteral("attribute.description")),
                 QStringLiteral("Zoojmllwdgz-Nmuyfgwn"));
        QCOMPARE(items[0].value(QStringLiteral("secret")), QStringLiteral("second"));
    }

    // An item made by hand with the same attributes is the account's password too.
    void findsItemMadeByHand()
    {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("store"), QStringLiteral("--label=ventaro"),
                    QStringLiteral("account"), QStringLiteral("dave"),
                    QStringLiteral("description"), QStringLiteral("Zoojmllwdgz-Nmuyfgwn")});
        tool.write("by hand");
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 0);
        SecretServiceKeyChain keychain;
        QCOMPARE(load(keychain, QStringLiteral("dave")), QByteArray("by hand"));
    }

    // The way out asks and waits without running the event loop.
    void loadNowWaitsWithoutTheEventLoop()
    {
        SecretServiceKeyChain keychain;
        QCOMPARE(keychain.loadNow(QStringLiteral("alice"), QDeadlineTimer(10000)),
                 QByteArray("second"));
        QCOMPARE(keychain.loadNow(QStringLiteral("carol"), QDeadlineTimer(10000)), std::nullopt);
    }

    void answersDroppedWithTheKeychain()
    {
        bool answered = false;
        {
            SecretServiceKeyChain keychain;
            keychain.load(QStringLiteral("alice"),
                          [&](const std::optional<QByteArray>&) { answered = true; });
        }
        QTest::qWait(300);
        QVERIFY(!answered);
    }

private:
    QTemporaryDir m_data;
};

QTEST_GUILESS_MAIN(KeyChainTest)
#include "tst_keychain.moc"
