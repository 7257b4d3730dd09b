// SPDX-License-Identifier: GPL-3.0-or-later
// Runs on a private session bus (tests/support/dbus-test-launcher.py) whose only
// notification service is an activatable one that fails to start, until the test
// starts python-dbusmock's notification daemon itself.
#include "FreedesktopNotifier.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using ventaro::FreedesktopNotifier;

namespace {

// "Update" is a known notification name but not a default one. onlyRegisteredDefaultNamesAreShown
// relies on that difference.
const QVariantMap kRegistration{
    {"ApplicationName", QStringLiteral("Ventaro")},
    {"AllNotifications", QStringList{"Automatic", "Manual", "Update"}},
    {"DefaultNotifications", QStringList{"Automatic", "Manual"}},
};

// Builds a call to python-dbusmock's control interface, addressed to the notification service and
// object the notifier itself uses.
QDBusMessage mockCall(const QString& method)
{
    return QDBusMessage::createMethodCall(FreedesktopNotifier::kService, FreedesktopNotifier::kPath,
                                          QStringLiteral("org.freedesktop.DBus.Mock"), method);
}

// The arguments of every Notify call the mock daemon received, oldest first.
QList<QVariantList> notifyCalls()
{
    // GetMethodCalls filtered to "Notify" replies with an array of (timestamp, array of variants)
    // structures. Each structure is unpacked into one list of the call's arguments, and the
    // timestamp is dropped.
    QDBusMessage call = mockCall(QStringLiteral("GetMethodCalls"));
    call << QStringLiteral("Notify");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    QList<QVariantList> calls;
    // An error reply, for example when no daemon owns the name, gives an empty list.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return calls;
    const auto list = reply.arguments().at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong timestamp = 0;
        QVariantList args;
        list.beginStructure();
        list >> timestamp;
        list.beginArray();
        while (!list.atEnd()) {
            QDBusVariant v;
            list >> v;
            args << v.variant();
        }
        list.endArray();
        list.endStructure();
        calls << args;
    }
    list.endArray();
    return calls;
}

// Argument 6 of a Notify call is the hints dictionary. It arrives still marshalled as a
// QDBusArgument, so it is cast into a map here.
QVariantMap hintsOf(const QVariantList& call)
{
    return qdbus_cast<QVariantMap>(call.at(6).value<QDBusArgument>());
}

} // namespace

// The slots run in declaration order and depend on it. The failure test needs the daemon absent,
// startDaemon then starts it, and every later slot needs it running.
class PlatformNotifierTest : public QObject
{
    Q_OBJECT

private:
    // Started in startDaemon and kept running through the remaining slots until cleanupTestCase.
    QProcess m_daemon;

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-test-launcher.py");
    }

    void urgencyFollowsPriority()
    {
        // Negative priorities map to low urgency (0), and 0 and 1 map to normal (1). Priority 2
        // maps to critical (2) only when sticky, otherwise normal.
        QCOMPARE(FreedesktopNotifier::urgencyForPriority(-2, false), uchar{0});
        QCOMPARE(FreedesktopNotifier::urgencyForPriority(-1, true), uchar{0});
        QCOMPARE(FreedesktopNotifier::urgencyForPriority(0, false), uchar{1});
        QCOMPARE(FreedesktopNotifier::urgencyForPriority(1, true), uchar{1});
        // Critical notices never expire: only a sticky one is sent as critical.
        QCOMPARE(FreedesktopNotifier::urgencyForPriority(2, true), uchar{2});
        QCOMPARE(FreedesktopNotifier::urgencyForPriority(2, false), uchar{1});
    }

    // The bus knows an activatable notification service, so the notifier reports it installed.
    // Activating it fails, so the Notify call ends in a Spawn error. That error must come back
    // both through the failed signal and as exactly one warning.
    void installedButNotRunning_failureIsLogged()
    {
        FreedesktopNotifier notifier;
        QVERIFY(notifier.isInstalled());
        QVERIFY(!notifier.isRunning());

        notifier.registerApplication(kRegistration);
        QSignalSpy failed(&notifier, &FreedesktopNotifier::failed);
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(
                              "^Notification failed: org\\.freedesktop\\.DBus\\.Error\\.Spawn\\."));
        notifier.notify("Automatic Mode ON", "Start Automatic Mode", "Manual", 0, false);
        QVERIFY(failed.wait(10000));
        QVERIFY(failed.first().at(0).toString().startsWith("org.freedesktop.DBus.Error.Spawn."));
    }

    // Starts dbusmock's notification_daemon template, then waits up to 10 seconds for a fresh
    // notifier to see it running. The daemon is not stopped here, because the later slots use it.
    void startDaemon()
    {
        m_daemon.setProgram(QStringLiteral("/usr/bin/python3"));
        m_daemon.setArguments({"-m", "dbusmock", "--template", "notification_daemon"});
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.start();
        QVERIFY(m_daemon.waitForStarted());
        FreedesktopNotifier notifier;
        QTRY_VERIFY_WITH_TIMEOUT(notifier.isRunning(), 10000);
        QVERIFY(notifier.isInstalled());
    }

    // The timeout column is the expected expire_timeout of the Notify call: -1 for a non-sticky
    // notice, 0 for a sticky one.
    void noticeCarriesTextsNameAndUrgency_data()
    {
        QTest::addColumn<int>("priority");
        QTest::addColumn<bool>("sticky");
        QTest::addColumn<int>("urgency");
        QTest::addColumn<int>("timeout");
        QTest::addRow("warning") << 2 << false << 1 << -1;
        QTest::addRow("sticky emergency") << 2 << true << 2 << 0;
        QTest::addRow("mode notice") << 0 << false << 1 << -1;
        QTest::addRow("low, sticky") << -1 << true << 0 << 0;
    }
    void noticeCarriesTextsNameAndUrgency()
    {
        QFETCH(int, priority);
        QFETCH(bool, sticky);
        QFETCH(int, urgency);
        QFETCH(int, timeout);
        // Clears the daemon's call log so that notifyCalls sees only this row's notice.
        QDBusConnection::sessionBus().call(mockCall("ClearCalls"));

        FreedesktopNotifier notifier;
        notifier.registerApplication(kRegistration);
        QSignalSpy delivered(&notifier, &FreedesktopNotifier::delivered);
        notifier.notify("Warning Temerature", "High value of temperature", "Manual", priority,
                        sticky);
        QVERIFY(delivered.wait(10000));

        const QList<QVariantList> calls = notifyCalls();
        QCOMPARE(calls.size(), 1);
        const QVariantList& c = calls.first();
        QCOMPARE(c.at(0).toString(), QStringLiteral("Ventaro"));
        // A replaces_id of 0 asks the daemon for a new notice rather than replacing one.
        QCOMPARE(c.at(1).toUInt(), 0u);
        QCOMPARE(c.at(3).toString(), QStringLiteral("Warning Temerature"));
        QCOMPARE(c.at(4).toString(), QStringLiteral("High value of temperature"));
        QCOMPARE(c.at(7).toInt(), timeout);
        const QVariantMap hints = hintsOf(c);
        // The urgency hint must be marshalled as a byte, not an int, so its type is checked before
        // its value.
        QCOMPARE(hints.value("urgency").metaType(), QMetaType::fromType<uchar>());
        QCOMPARE(hints.value("urgency").toInt(), urgency);
        QCOMPARE(hints.value(FreedesktopNotifier::kNameHint).toString(), QStringLiteral("Manual"));
        QCOMPARE(hints.value("desktop-entry").toString(), QStringLiteral("org.ventaro.Ventaro"));
    }

    // The same title sent again reuses the id of the notice first shown, even after another notice
    // arrived in between. A different title gets replaces_id 0.
    void repeatedWarningReplacesTheOneShown()
    {
        QDBusConnection::sessionBus().call(mockCall("ClearCalls"));
        FreedesktopNotifier notifier;
        notifier.registerApplication(kRegistration);
        QSignalSpy delivered(&notifier, &FreedesktopNotifier::delivered);
        notifier.notify("Warning Temerature", "High value of temperature", "Manual", 2, false);
        QVERIFY(delivered.wait(10000));
        // The first argument of delivered is the id the daemon assigned to the notice.
        const uint first = delivered.first().at(0).toUInt();
        notifier.notify("Automatic Mode ON", "Start Automatic Mode", "Manual", 0, false);
        QVERIFY(delivered.wait(10000));
        notifier.notify("Warning Temerature", "High value of temperature", "Manual", 2, false);
        QVERIFY(delivered.wait(10000));
        const QList<QVariantList> calls = notifyCalls();
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls.at(1).at(1).toUInt(), 0u); // another title: a notice of its own
        QCOMPARE(calls.at(2).at(1).toUInt(), first);
    }

    // Three notices must be dropped: one sent before registration, one with a name that is
    // registered but not a default, and one with a name never registered. Only the "Automatic"
    // notice may reach the daemon. delivered.wait returns at that notice, and the short wait after
    // it lets any wrongly sent notice show up in the call log.
    void onlyRegisteredDefaultNamesAreShown()
    {
        QDBusConnection::sessionBus().call(mockCall("ClearCalls"));
        FreedesktopNotifier notifier;
        QSignalSpy delivered(&notifier, &FreedesktopNotifier::delivered);
        notifier.notify("before registration", "", "Manual", 0, false);
        notifier.registerApplication(kRegistration);
        notifier.notify("not a default", "", "Update", 0, false);
        notifier.notify("never registered", "", "Other", 0, false);
        notifier.notify("shown", "", "Automatic", 0, false);
        QVERIFY(delivered.wait(10000));
        QTest::qWait(100); // any stray notice would have arrived by now
        const QList<QVariantList> calls = notifyCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().at(3).toString(), QStringLiteral("shown"));
    }

    // The daemon is terminated only if it is still running; it is not if startDaemon failed before
    // starting it.
    void cleanupTestCase()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
    }
};

QTEST_GUILESS_MAIN(PlatformNotifierTest)
#include "tst_notifier.moc"
