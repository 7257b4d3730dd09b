// SPDX-License-Identifier: GPL-3.0-or-later
// Runs on a private system bus with python-dbusmock's polkitd template
// (tests/support/dbus-test-launcher.py --system-policy FILE --system-template polkitd).
// The caller polkit is asked about is another user's connection: nobody's when
// the test runs as root (root is authorized without polkit), else the test's own.
#include "SystemBusPolkitAuthority.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>

#include <unistd.h>

using ventaro::PolkitAuthority;
using ventaro::SystemBusPolkitAuthority;

namespace {

// The action whose authorization is asked about, and the one the mock allows or refuses through
// SetAllowed.
const QString kAction = QStringLiteral("org.ventaro.Ventaro.control");

// Calls dbusmock's control interface on the polkit service. The argument is appended only when
// valid, so ReleaseHangingCalls is sent without one. An error reply fails the current test;
// because QVERIFY returns from this function, the caller itself keeps running.
void mock(const QString& method, const QVariant& argument = {})
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(SystemBusPolkitAuthority::kService),
                                       QString::fromLatin1(SystemBusPolkitAuthority::kPath),
                                       QStringLiteral("org.freedesktop.DBus.Mock"), method);
    if (argument.isValid())
        call << argument;
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
}

// Starts the check and then polls the event loop for up to 10 seconds until the callback fires.
// The QVERIFY macros sit inside lambdas because they expand to a bare return, which this
// value-returning function can't use. If the callback never fires, the test has failed and a
// default Answer is returned.
PolkitAuthority::Answer ask(PolkitAuthority& authority, const QString& caller)
{
    std::optional<PolkitAuthority::Answer> answer;
    authority.checkAuthorization(caller,
                                 [&answer](const PolkitAuthority::Answer& a) { answer = a; });
    // The answer comes from the event loop, never from within the call.
    [&answer] { QVERIFY(!answer); }();
    [&answer] { QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000); }();
    return answer.value_or(PolkitAuthority::Answer{});
}

} // namespace

class PlatformPolkitAuthorityTest : public QObject
{
    Q_OBJECT

private slots:
    // As a normal user, the test's own unique bus name is the caller. As root, setpriv runs gdbus
    // wait as nobody; gdbus waits up to 60 seconds for a name nobody owns, which keeps nobody's
    // connection open for the whole test case.
    void initTestCase()
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        QVERIFY2(bus.isConnected() && bus.interface()->isServiceRegistered(
                                          QString::fromLatin1(SystemBusPolkitAuthority::kService)),
                 "run under dbus-test-launcher.py with the polkitd template");
        if (::getuid() != 0) {
            m_caller = bus.baseService();
            return;
        }
        // Nobody's connection, kept open for the test's length.
        m_nobody.start(QStringLiteral("setpriv"),
                       {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups"), QStringLiteral("gdbus"),
                        QStringLiteral("wait"), QStringLiteral("--system"),
                        QStringLiteral("--timeout"), QStringLiteral("60"),
                        QStringLiteral("org.ventaro.Never")});
        QVERIFY(m_nobody.waitForStarted());
        const auto pid = static_cast<uint>(m_nobody.processId());
        // Polls the bus until some unique name belongs to the child's pid. The assignment inside
        // the condition stores that name in m_caller.
        QTRY_VERIFY_WITH_TIMEOUT(!(m_caller = connectionOf(pid)).isEmpty(), 10000);
    }

    void cleanupTestCase()
    {
        if (m_nobody.state() != QProcess::NotRunning) {
            m_nobody.kill();
            m_nobody.waitForFinished();
        }
    }

    // Runs after each test. It turns hanging off and releases any calls the mock is still holding,
    // so a hung row doesn't stall the rows after it.
    void cleanup()
    {
        mock(QStringLiteral("SimulateHang"), false);
        mock(QStringLiteral("ReleaseHangingCalls"));
    }

    // Columns: the actions the mock allows; whether polkit hangs; whether the caller is a name no
    // connection owns; the expected decision; and the expected prefix of the reason.
    void answersWhatPolkitDecides_data()
    {
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<bool>("hangs");
        QTest::addColumn<bool>("unknownCaller");
        QTest::addColumn<int>("decision");
        QTest::addColumn<QString>("reason");
        QTest::newRow("authorized") << QStringList{kAction} << false << false
                                    << int(PolkitAuthority::Decision::Authorized) << QString();
        QTest::newRow("refused") << QStringList{QStringLiteral("org.other.action")} << false
                                 << false << int(PolkitAuthority::Decision::NotAuthorized)
                                 << QStringLiteral("polkit did not authorize ") + kAction;
        QTest::newRow("no answer in time")
            << QStringList{kAction} << true << false << int(PolkitAuthority::Decision::Failed)
            << QStringLiteral("polkit did not answer in time "
                              "(org.freedesktop.DBus.Error.NoReply)");
        QTest::newRow("caller gone")
            << QStringList{kAction} << false << true << int(PolkitAuthority::Decision::Failed)
            << QStringLiteral("the bus does not know the caller's user: "
                              "org.freedesktop.DBus.Error.NameHasNoOwner");
    }

    void answersWhatPolkitDecides()
    {
        QFETCH(QStringList, allowed);
        QFETCH(bool, hangs);
        QFETCH(bool, unknownCaller);
        QFETCH(int, decision);
        QFETCH(QString, reason);
        mock(QStringLiteral("SetAllowed"), allowed);
        mock(QStringLiteral("SimulateHang"), hangs);
        // A short wait only where polkit hangs: a busy machine must not fail the rest.
        SystemBusPolkitAuthority authority(QDBusConnection::systemBus(), kAction,
                                           hangs ? 300
                                                 : SystemBusPolkitAuthority::kDefaultTimeoutMs);
        // ":1.99999" names no connection, so asking the bus for the caller's user fails with
        // NameHasNoOwner.
        const PolkitAuthority::Answer answer =
            ask(authority, unknownCaller ? QStringLiteral(":1.99999") : m_caller);
        QCOMPARE(int(answer.decision), decision);
        // Only the beginning of the reason is compared; the full reason is printed when the
        // comparison fails.
        QVERIFY2(answer.reason.startsWith(reason), qPrintable(answer.reason));
    }

    // Nothing is allowed and polkit hangs, so Authorized within 500 ms can only come from the root
    // path that never asks polkit.
    void rootIsAuthorizedWithoutPolkit()
    {
        if (::getuid() != 0)
            QSKIP("the caller must be root");
        mock(QStringLiteral("SetAllowed"), QStringList{});
        mock(QStringLiteral("SimulateHang"), true);
        SystemBusPolkitAuthority authority(QDBusConnection::systemBus(), kAction, 500);
        QCOMPARE(int(ask(authority, QDBusConnection::systemBus().baseService()).decision),
                 int(PolkitAuthority::Decision::Authorized));
    }

private:
    // Scans the unique names (those starting with ':') for one whose process id equals pid.
    // Returns an empty string while the child has not yet connected.
    static QString connectionOf(uint pid)
    {
        QDBusConnectionInterface* bus = QDBusConnection::systemBus().interface();
        for (const QString& name : bus->registeredServiceNames().value()) {
            if (name.startsWith(QLatin1Char(':')) && bus->servicePid(name).value() == pid)
                return name;
        }
        return {};
    }

    // The child that holds nobody's connection when the test runs as root. It is killed in
    // cleanupTestCase.
    QProcess m_nobody;
    QString m_caller;
};

QTEST_GUILESS_MAIN(PlatformPolkitAuthorityTest)

#include "tst_polkitauthority.moc"
