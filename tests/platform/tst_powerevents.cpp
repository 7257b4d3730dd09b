// SPDX-License-Identifier: GPL-3.0-or-later
// Runs on a private system bus with python-dbusmock's logind template
// (tests/support/dbus-test-launcher.py --system-template logind).
#include "LogindPowerEvents.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using ventaro::LogindPowerEvents;

namespace {

// One row of logind's ListInhibitors reply. The uid and pid are read so the rest of the structure
// can be read, then dropped.
struct Inhibitor
{
    QString what, who, why, mode;
};

QDBusMessage logindCall(const QString& interface, const QString& method)
{
    return QDBusMessage::createMethodCall(LogindPowerEvents::kService, LogindPowerEvents::kPath,
                                          interface, method);
}

// An error reply gives an empty list, which init's wait for zero inhibitors would also accept.
QList<Inhibitor> inhibitors()
{
    const QDBusMessage reply = QDBusConnection::systemBus().call(
        logindCall(LogindPowerEvents::kInterface, QStringLiteral("ListInhibitors")));
    QList<Inhibitor> list;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return list;
    const auto array = reply.arguments().at(0).value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        Inhibitor i;
        uint uid = 0;
        uint pid = 0;
        array.beginStructure();
        array >> i.what >> i.who >> i.why >> i.mode >> uid >> pid;
        array.endStructure();
        list << i;
    }
    array.endArray();
    return list;
}

// Makes the mock logind emit PrepareForSleep with one boolean argument: true means the system is
// about to sleep, false means it has woken.
void prepareForSleep(bool start)
{
    QDBusMessage call = logindCall(QStringLiteral("org.freedesktop.DBus.Mock"), "EmitSignal");
    call << QString::fromLatin1(LogindPowerEvents::kInterface) << QStringLiteral("PrepareForSleep")
         << QStringLiteral("b") << QVariantList{QVariant::fromValue(QDBusVariant(start))};
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
}

// Counts this process's open file descriptors on Linux. The soak test uses it to show that
// repeatedly taking and releasing the inhibitor leaks none.
qsizetype openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
        .size();
}

// Spies on the four signals. They are built before start() so no emission is missed.
struct Spies
{
    explicit Spies(LogindPowerEvents& e)
        : canSleep(&e, &LogindPowerEvents::canSystemSleep),
          willSleep(&e, &LogindPowerEvents::systemWillSleep),
          poweredOn(&e, &LogindPowerEvents::systemHasPoweredOn),
          inhibitor(&e, &LogindPowerEvents::inhibitorChanged)
    {}
    QSignalSpy canSleep, willSleep, poweredOn, inhibitor;
};

} // namespace

class PlatformPowerEventsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::systemBus().isConnected(), "run under dbus-test-launcher.py");
    }

    // Runs before each test: any warning a test has not announced with ignoreMessage fails it.
    // Each test also starts only once no inhibitor from an earlier test is left.
    void init()
    {
        // Each failure is one line: any other warning fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QTRY_COMPARE(inhibitors().size(), 0);
    }

    void inhibitorFollowsSleepAndWake()
    {
        LogindPowerEvents events;
        Spies spies(events);
        events.start();
        // The first inhibitorChanged emission marks the delay inhibitor as taken.
        QVERIFY(spies.inhibitor.wait(5000));
        QList<Inhibitor> held = inhibitors();
        QCOMPARE(held.size(), 1);
        QCOMPARE(held.first().what, QStringLiteral("sleep"));
        QCOMPARE(held.first().who, QStringLiteral("Ventaro"));
        QCOMPARE(held.first().mode, QStringLiteral("delay"));
        QVERIFY(!held.first().why.isEmpty());

        // Allowing while awake gives nothing away.
        events.allowPowerChange();
        // Calling allowPowerChange with no sleep pending must keep the inhibitor.
        QVERIFY(events.holdsInhibitor());

        prepareForSleep(true);
        QVERIFY(spies.willSleep.wait(5000));
        QCOMPARE(inhibitors().size(), 1); // held until the application allows
        events.allowPowerChange();
        QVERIFY(!events.holdsInhibitor());
        QTRY_COMPARE(inhibitors().size(), 0);

        // After waking, the inhibitor is taken again asynchronously, so both checks poll.
        prepareForSleep(false);
        QVERIFY(spies.poweredOn.wait(5000));
        QTRY_VERIFY(events.holdsInhibitor());
        QTRY_COMPARE(inhibitors().size(), 1);
        QCOMPARE(spies.canSleep.size(), 0); // logind never asks
        QCOMPARE(spies.willSleep.size(), 1);
        QCOMPARE(spies.poweredOn.size(), 1);

        // After stop the inhibitor is released, and a later PrepareForSleep no longer emits
        // systemWillSleep.
        events.stop();
        QTRY_COMPARE(inhibitors().size(), 0);
        prepareForSleep(true);
        QTest::qWait(200); // a stray signal would have arrived by now
        QCOMPARE(spies.willSleep.size(), 1);
    }

    // Waking without the application ever allowing sleep must leave exactly one inhibitor, not a
    // second one next to the first.
    void wakeWithoutAllowKeepsOneInhibitor()
    {
        LogindPowerEvents events;
        Spies spies(events);
        events.start();
        QVERIFY(spies.inhibitor.wait(5000));
        prepareForSleep(true);
        QVERIFY(spies.willSleep.wait(5000));
        prepareForSleep(false);
        QVERIFY(spies.poweredOn.wait(5000));
        QTRY_VERIFY(events.holdsInhibitor());
        QTRY_COMPARE(inhibitors().size(), 1);
    }

    // One warm-up cycle runs before the descriptor count is taken, then 300 more. That is why both
    // willSleep and poweredOn end at 301. At the end there must still be exactly one inhibitor and
    // the same number of open descriptors.
    void soakKeepsOneInhibitorAndNoDescriptors()
    {
        LogindPowerEvents events;
        Spies spies(events);
        events.start();
        QVERIFY(spies.inhibitor.wait(5000));
        // One cycle first, so that lazily opened descriptors are not counted as growth.
        const auto cycle = [&] {
            prepareForSleep(true);
            QVERIFY(spies.willSleep.wait(5000));
            events.allowPowerChange();
            prepareForSleep(false);
            QVERIFY(spies.poweredOn.wait(5000));
            // The inhibitor may be taken again only after systemHasPoweredOn, so this waits for
            // inhibitorChanged first.
            if (!events.holdsInhibitor())
                QVERIFY(spies.inhibitor.wait(5000));
            QVERIFY(events.holdsInhibitor());
        };
        cycle();
        const qsizetype before = openDescriptors();
        for (int i = 0; i < 300; ++i) {
            cycle();
            // A failing QVERIFY inside the lambda returns only from the lambda, so the loop checks
            // the failure state here and stops, naming the failed cycle.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("cycle %1 failed").arg(i)));
        }
        QTRY_COMPARE(inhibitors().size(), 1);
        QCOMPARE(openDescriptors(), before);
        QCOMPARE(spies.willSleep.size(), 301);
        QCOMPARE(spies.poweredOn.size(), 301);
    }

    // On the session bus the inhibitor request fails with ServiceUnknown, which must give exactly
    // that one warning. PrepareForSleep is emitted on the system bus, which this object doesn't
    // watch. allowPowerChange and stop with nothing held must not warn either.
    void withoutLogind_oneLineAndNoEvents()
    {
        // The session bus has no logind on it.
        LogindPowerEvents events(QDBusConnection::sessionBus());
        Spies spies(events);
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("^No sleep inhibitor from logind.*"
                                             "org\\.freedesktop\\.DBus\\.Error\\.ServiceUnknown"));
        events.start();
        QTest::qWait(300);
        QVERIFY(!events.holdsInhibitor());
        prepareForSleep(true); // on the system bus, which this object does not watch
        QTest::qWait(200);
        QCOMPARE(spies.willSleep.size(), 0);
        events.allowPowerChange();
        events.stop();
    }

    // A connection to a socket that doesn't exist is never connected. Calling start twice must
    // still give the one expected warning: a second warning would fail the test through
    // failOnWarning.
    void withoutSystemBus_oneLineAndNoEvents()
    {
        const QDBusConnection nowhere = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/ventaro-bus"), QStringLiteral("nowhere"));
        QVERIFY(!nowhere.isConnected());
        LogindPowerEvents events(nowhere);
        Spies spies(events);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^No system bus: sleep and wake"));
        events.start();
        events.start(); // registers once
        QTest::qWait(100);
        QVERIFY(!events.holdsInhibitor());
        QCOMPARE(spies.inhibitor.size(), 0);
        events.stop();
    }
};

QTEST_GUILESS_MAIN(PlatformPowerEventsTest)
#include "tst_powerevents.moc"
