// SPDX-License-Identifier: GPL-3.0-or-later
// The update check against a small HTTP server on 127.0.0.1 that serves the
// fixtures and the misbehaving answers a real server may give.
#include "Settings.h"
#include "UpdateChecker.h"

#include <QFile>
#include <QMetaEnum>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using ventaro::AppcastItem;
using ventaro::Settings;
using ventaro::UpdateChecker;

namespace {

// Path of the network module handed to every checker here; missingNetworkModuleFailsAsUnreachable
// passes a missing one instead.
const QString kNetworkModule = QStringLiteral(VENTARO_NETWORK_MODULE);

// Returns an empty array when the fixture cannot be opened; init checks that the main feed is not
// empty.
QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(VENTARO_FIXTURES_DIR "/appcast/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A canned HTTP answer. Without announceLength no Content-Length is sent, so the body ends only
// when the connection closes.
struct Response
{
    int status = 200;
    QByteArray body;
    QByteArray extraHeaders;
    bool announceLength = true;
    bool hang = false; // accept the request and never answer
};

Response answer(int status, QByteArray body, QByteArray extraHeaders = {})
{
    Response r;
    r.status = status;
    r.body = std::move(body);
    r.extraHeaders = std::move(extraHeaders);
    return r;
}

// One response per path; every connection is closed after its answer.
class FeedServer : public QObject
{
public:
    // Listens on the loopback interface on a port the system picks. Each accepted socket is
    // answered from its own readyRead signal.
    FeedServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
    }

    // A later route for the same path replaces the earlier one.
    void route(const QByteArray& path, Response response) { m_routes.insert(path, response); }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    int requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket)
    {
        // A request may arrive in several pieces. The bytes so far are kept in a dynamic property
        // on the socket until the blank line that ends the headers appears.
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n"))
            return;
        ++m_requests;
        // The path is the second space-separated token of the request line: "GET /moved HTTP/1.1"
        // gives "/moved". Paths without a route get a 404.
        const QByteArray path = request.split(' ').value(1);
        const Response response = m_routes.value(path, answer(404, "no such page"));
        // A hanging route is still counted as a request but gets no answer, and its connection
        // stays open until the client gives up.
        if (response.hang)
            return;
        // Each extraHeaders entry must end in "\r\n" itself. The reason phrase is fixed, since
        // only the status code is meant to matter.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Whatever\r\n" +
                          response.extraHeaders + "Connection: close\r\n";
        if (response.announceLength)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        socket->write(head + "\r\n" + response.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Response> m_routes;
    int m_requests = 0;
};

struct Outcome
{
    // An empty kind means no signal has arrived yet; the tests poll for it to become non-empty.
    QString kind;   // "found", "current" or "failed"
    QString detail; // the version, or the failure's name
    AppcastItem item;
    bool userInitiated = false;
};

// Each signal overwrites *out, so the last outcome wins. A failure is stored by its Failure
// enumerator name, such as "MalformedFeed", so that data rows can compare plain strings.
void record(UpdateChecker& checker, Outcome* out)
{
    QObject::connect(&checker, &UpdateChecker::updateFound,
                     [out](const AppcastItem& item, bool user) {
                         *out = {"found", item.version, item, user};
                     });
    QObject::connect(&checker, &UpdateChecker::upToDate, [out](const QString& newest, bool user) {
        *out = {"current", newest, {}, user};
    });
    QObject::connect(&checker, &UpdateChecker::checkFailed,
                     [out](UpdateChecker::Failure reason, const QString&, bool user) {
                         const char* name =
                             QMetaEnum::fromType<UpdateChecker::Failure>().valueToKey(int(reason));
                         *out = {"failed", QString::fromLatin1(name), {}, user};
                     });
}

} // namespace

class PlatformUpdateCheckerTest : public QObject
{
    Q_OBJECT

private:
    // One directory for the whole test object; init deletes the settings file in it so that each
    // case starts with no stored last check or interval.
    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<FeedServer> m_server;

    QDateTime lastCheck() const { return m_settings->dateForKey(UpdateChecker::kLastCheckKey); }

private slots:
    void init()
    {
        QFile::remove(m_dir.filePath("settings.plist"));
        m_settings = std::make_unique<Settings>(m_dir.filePath("settings.plist"));
        // A fresh server per case, so requests() counts only that case's traffic.
        m_server = std::make_unique<FeedServer>();
        const QByteArray feed = fixture("appcast.xml");
        QVERIFY(!feed.isEmpty());
        // The feed padded with 2 MiB of spaces. The outcome rows expect it to fail as
        // MalformedFeed, whether or not the length is announced.
        const QByteArray big = feed + QByteArray(2 * 1024 * 1024, ' ');
        m_server->route("/appcast.xml", answer(200, feed));
        m_server->route("/truncated.xml", answer(200, fixture("truncated.xml")));
        m_server->route("/big", answer(200, big));
        Response unannounced = answer(200, big);
        unannounced.announceLength = false;
        m_server->route("/big-unannounced", unannounced);
        // /moved redirects relatively to the same server and must be followed. /moved-out points
        // to plain http on another host and must end as InsecureAddress.
        m_server->route("/moved", answer(302, {}, "Location: /appcast.xml\r\n"));
        m_server->route("/moved-out",
                        answer(301, {}, "Location: http://example.com/appcast.xml\r\n"));
        Response hang;
        hang.hang = true;
        m_server->route("/hang", hang);
    }

    // Plain http is allowed only to literal loopback addresses: the whole 127/8 net, ::1, the
    // IPv4-mapped form and 0x7f.1, which classic IPv4 parsing reads as 127.0.0.1. The name
    // localhost, file URLs and a URL with no host are refused.
    void addresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://ventaro.org/appcast.xml" << true;
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/a" << true;
        QTest::newRow("http loopback net") << "http://127.9.0.1/a" << true;
        QTest::newRow("http IPv6 loopback") << "http://[::1]/a" << true;
        QTest::newRow("http IPv4-mapped loopback") << "http://[::ffff:127.0.0.1]/a" << true;
        QTest::newRow("http loopback, short hex form") << "http://0x7f.1/a" << true;
        QTest::newRow("http by name") << "http://localhost/a" << false;
        QTest::newRow("http elsewhere") << "http://ventaro.org/appcast.xml" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("no host") << "https:///appcast.xml" << false;
    }

    void addresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(UpdateChecker::isAllowedAddress(QUrl(url)), allowed);
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("detail");

        // Versions compare numerically by component, so 1.10 is newer than 1.9, and 1.10.0 counts
        // as equal to 1.10. For "current", the detail is the feed's newest version.
        QTest::newRow("newer") << "/appcast.xml"
                               << "1.9"
                               << "found"
                               << "1.10";
        QTest::newRow("same") << "/appcast.xml"
                              << "1.10"
                              << "current"
                              << "1.10";
        QTest::newRow("same, longer form") << "/appcast.xml"
                                           << "1.10.0"
                                           << "current"
                                           << "1.10";
        QTest::newRow("older") << "/appcast.xml"
                               << "1.11"
                               << "current"
                               << "1.10";
        QTest::newRow("redirect followed") << "/moved"
                                           << "1.9"
                                           << "found"
                                           << "1.10";
        QTest::newRow("redirect to plain http") << "/moved-out"
                                                << "1.9"
                                                << "failed"
                                                << "InsecureAddress";
        QTest::newRow("malformed") << "/truncated.xml"
                                   << "1.9"
                                   << "failed"
                                   << "MalformedFeed";
        QTest::newRow("HTTP 404") << "/missing"
                                  << "1.9"
                                  << "failed"
                                  << "HttpError";
        QTest::newRow("oversized") << "/big"
                                   << "1.9"
                                   << "failed"
                                   << "MalformedFeed";
        QTest::newRow("oversized, length not announced") << "/big-unannounced"
                                                         << "1.9"
                                                         << "failed"
                                                         << "MalformedFeed";
        QTest::newRow("no answer") << "/hang"
                                   << "1.9"
                                   << "failed"
                                   << "Unreachable";
    }

    void outcomes()
    {
        QFETCH(QString, path);
        QFETCH(QString, running);
        QFETCH(QString, kind);
        QFETCH(QString, detail);

        UpdateChecker checker(*m_settings, m_server->url(path), running, kNetworkModule);
        // A 500 ms timeout makes /hang fail as Unreachable well within the 10 s poll.
        checker.setTimeout(500);
        Outcome outcome;
        record(checker, &outcome);
        if (kind == "failed")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Update check of .* failed: "));
        checker.checkForUpdates();
        // The check is asynchronous: it is still running after checkForUpdates() returns.
        QVERIFY(checker.isChecking());
        QTRY_VERIFY_WITH_TIMEOUT(!outcome.kind.isEmpty(), 10000);
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.detail, detail);
        // A check started by checkForUpdates() reports itself as user initiated.
        QVERIFY(outcome.userInitiated);
        QVERIFY(!checker.isChecking());
        // The last-check time is stored on failure too, and it must lie within a minute of now.
        QVERIFY(qAbs(lastCheck().secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }

    void newerVersionCarriesItsPages()
    {
        UpdateChecker checker(*m_settings, m_server->url("/appcast.xml"), "1.9", kNetworkModule);
        Outcome outcome;
        record(checker, &outcome);
        checker.checkForUpdates();
        QTRY_COMPARE(outcome.kind, QString("found"));
        QCOMPARE(outcome.item.title, QString("Ventaro 1.10"));
        // The port changes per run, so the fixture cannot hold this URL. Its release notes link
        // must be resolved against the feed's own URL.
        QCOMPARE(outcome.item.releaseNotesUrl, m_server->url("/notes/1.10.html"));
        QCOMPARE(outcome.item.downloadPageUrl, QUrl("https://ventaro.org/download"));
    }

    void unreachableAndRefusedFeeds_data()
    {
        QTest::addColumn<QUrl>("feed");
        QTest::addColumn<QString>("failure");
        // Binds a free port and closes it again, so connecting there is refused and the check ends
        // as Unreachable.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QTest::newRow("closed port")
            << QUrl(QStringLiteral("http://127.0.0.1:%1/a").arg(port)) << "Unreachable";
        QTest::newRow("plain http") << QUrl("http://ventaro.org/appcast.xml") << "InsecureAddress";
        // An empty URL is refused as InsecureAddress, like plain http to a public host.
        QTest::newRow("no address") << QUrl() << "InsecureAddress";
    }

    void unreachableAndRefusedFeeds()
    {
        QFETCH(QUrl, feed);
        QFETCH(QString, failure);
        UpdateChecker checker(*m_settings, feed, "1.0", kNetworkModule);
        Outcome outcome;
        record(checker, &outcome);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Update check of .* failed: "));
        checker.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(!outcome.kind.isEmpty(), 10000);
        QCOMPARE(outcome.kind, QString("failed"));
        QCOMPARE(outcome.detail, failure);
    }

    // The application never maps Qt Network until a check runs; without the module
    // a check fails like any other unreachable feed, and says why.
    void missingNetworkModuleFailsAsUnreachable()
    {
        const QString absent = m_dir.filePath("absent/ventaro-network.so");
        UpdateChecker checker(*m_settings, m_server->url("/appcast.xml"), "1.0", absent);
        Outcome outcome;
        record(checker, &outcome);
        QString message;
        QObject::connect(
            &checker, &UpdateChecker::checkFailed,
            [&message](UpdateChecker::Failure, const QString& m, bool) { message = m; });
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("^Update check of .* failed: cannot load the network module: " +
                               QRegularExpression::escape(absent)));
        // Loading fails before any request is made, so the outcome is already set when
        // checkForUpdates() returns. No waiting is needed, and the server sees no request.
        checker.checkForUpdates();
        QCOMPARE(outcome.kind, QString("failed"));
        QCOMPARE(outcome.detail, QString("Unreachable"));
        QVERIFY(outcome.userInitiated);
        // The message carries the loader's reason for the missing file.
        QVERIFY2(message.contains("No such file"), qPrintable(message));
        QVERIFY(!checker.isChecking());
        // Even this early failure records a last-check time.
        QVERIFY(lastCheck().isValid());
        QCOMPARE(m_server->requests(), 0);
    }

    void schedule_data()
    {
        QTest::addColumn<QDateTime>("last");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<QDateTime>("next");

        const QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
        // An interval of zero or less yields an invalid time, meaning no scheduled checks.
        QTest::newRow("interval 0 never checks") << now.addYears(-5) << qint64(0) << QDateTime();
        QTest::newRow("negative interval") << now.addYears(-5) << qint64(-1) << QDateTime();
        // No previous check, or one that is overdue or exactly due, schedules the check for now.
        QTest::newRow("never checked") << QDateTime() << qint64(86400) << now;
        QTest::newRow("long ago: at once") << now.addYears(-5) << qint64(86400) << now;
        // With a check an hour ago and a one-day interval, the next is 86400 − 3600 = 82800 s
        // after now, that is last + interval.
        QTest::newRow("an hour ago")
            << now.addSecs(-3600) << qint64(86400) << now.addSecs(86400 - 3600);
        QTest::newRow("a week, due right now") << now.addSecs(-604800) << qint64(604800) << now;
        // A last check lying in the future is treated as if it happened now: the next check comes
        // one interval after now, not three days plus one interval.
        QTest::newRow("last check in the future")
            << now.addDays(3) << qint64(86400) << now.addSecs(86400);
    }

    void schedule()
    {
        QFETCH(QDateTime, last);
        QFETCH(qint64, interval);
        QFETCH(QDateTime, next);
        const QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
        QCOMPARE(UpdateChecker::nextCheckTime(last, interval, now), next);
    }

    void overdueScheduledCheckRunsAtOnce()
    {
        // A last check years ago makes the scheduled check overdue, so it runs at once and counts
        // as not user initiated.
        m_settings->setObject(UpdateChecker::kLastCheckKey,
                              QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
        UpdateChecker checker(*m_settings, m_server->url("/appcast.xml"), "1.10", kNetworkModule);
        Outcome outcome;
        record(checker, &outcome);
        checker.scheduleCheckWithInterval(86400);
        QTRY_COMPARE(outcome.kind, QString("current"));
        QVERIFY(!outcome.userInitiated);
        QCOMPARE(m_server->requests(), 1);
        // After that check, the last-check time is now, and the next one is planned a full
        // interval after it.
        QCOMPARE(checker.nextScheduledCheck(), lastCheck().addSecs(86400));
        QVERIFY(qAbs(lastCheck().secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }

    void firstRunChecksOneIntervalLaterNotAtStartUp()
    {
        UpdateChecker checker(*m_settings, m_server->url("/appcast.xml"), "1.0", kNetworkModule);
        // With no last check stored, scheduling records now as the last check. The first check
        // then waits a whole interval, and none is sent at start-up.
        checker.scheduleCheckWithInterval(86400);
        QVERIFY(lastCheck().isValid());
        QCOMPARE(checker.nextScheduledCheck(), lastCheck().addSecs(86400));
        QTest::qWait(200);
        QCOMPARE(m_server->requests(), 0);
    }

    void intervalComesFromTheSettingsElseTheBundle()
    {
        const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
        m_settings->setObject(UpdateChecker::kLastCheckKey, hourAgo);
        UpdateChecker checker(*m_settings, m_server->url("/appcast.xml"), "1.0", kNetworkModule);

        // The argument is only a fallback. Without kIntervalKey in the settings, the week applies
        // from the check an hour ago.
        checker.startScheduledChecks(604800);
        QCOMPARE(checker.nextScheduledCheck(), hourAgo.addSecs(604800));
        // A stored interval of 0 overrides the fallback and disables scheduled checks.
        m_settings->setObject(UpdateChecker::kIntervalKey, 0);
        checker.startScheduledChecks(604800);
        QVERIFY(!checker.nextScheduledCheck().isValid());
        m_settings->setObject(UpdateChecker::kIntervalKey, 86400);
        checker.startScheduledChecks(604800);
        QCOMPARE(checker.nextScheduledCheck(), hourAgo.addSecs(86400));
        // Scheduling with an interval of 0 also clears the planned check. Because the last check
        // was an hour ago, no request is made at any step.
        checker.scheduleCheckWithInterval(0);
        QVERIFY(!checker.nextScheduledCheck().isValid());
        QCOMPARE(m_server->requests(), 0);
    }
};

QTEST_GUILESS_MAIN(PlatformUpdateCheckerTest)
#include "tst_updatechecker.moc"
