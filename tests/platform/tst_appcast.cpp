// SPDX-License-Identifier: GPL-3.0-or-later
#include "Appcast.h"

#include <QTest>

using ventaro::Appcast;
using ventaro::compareVersions;

namespace {

const QUrl kFeed("https://ventaro.org/feeds/appcast.xml");

// Wraps the given markup in a minimal RSS 2.0 channel that declares the sparkle namespace. Each
// case then supplies only its items and channel-level elements, and an empty argument gives a
// valid channel with no items.
QByteArray feed(const QByteArray& items)
{
    return "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/"
           "sparkle\"><channel><title>Ventaro</title>" +
           items + "</channel></rss>";
}

} // namespace

class PlatformAppcastTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives two versions and the expected sign of their comparison. Parts are compared as
    // numbers, so 10 > 9 makes "1.10" newer than "1.9", and "1.010" reads as 10 as well. A missing
    // part counts as 0, parts longer than 64 bits still order correctly, and text after a part's
    // digits is ignored, so "1.2b3" equals "1.2".
    void versions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("numeric, not textual") << "1.10"
                                              << "1.9" << 1;
        QTest::newRow("equal") << "2.0.1"
                               << "2.0.1" << 0;
        QTest::newRow("missing parts are 0") << "1.0"
                                             << "1" << 0;
        QTest::newRow("extra part") << "1.0.1"
                                    << "1" << 1;
        QTest::newRow("leading zeros") << "1.010"
                                       << "1.9" << 1;
        QTest::newRow("beyond 64 bits") << "1.99999999999999999999"
                                        << "1.99999999999999999998" << 1;
        QTest::newRow("text after the digits") << "1.2b3"
                                               << "1.2" << 0;
        QTest::newRow("older major") << "0.9.9"
                                     << "1.0" << -1;
    }

    void versions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        // Only the sign of compareVersions is checked, so any positive or negative magnitude
        // passes.
        const auto sign = [](int x) { return (x > 0) - (x < 0); };
        QCOMPARE(sign(compareVersions(a, b)), order);
        // Swapping the arguments must flip the sign, which also checks that equal pairs give 0
        // both ways.
        QCOMPARE(sign(compareVersions(b, a)), -order);
    }

    void readsItems()
    {
        // The channel carries a relative link. The first item sets its version both as an element
        // and on its enclosure. The second item has a script link and a local-file release-notes
        // link. The third item has no version anywhere, and the expected count of 2 shows that it
        // is dropped.
        const auto appcast = Appcast::parse(
            feed("<link>/download</link>"
                 "<item><title> Ventaro 2.0 </title><sparkle:version>2.0</sparkle:version>"
                 "<description><![CDATA[<b>Faster</b>]]></description>"
                 "<enclosure url=\"x.tgz\" sparkle:version=\"9.9\"/></item>"
                 "<item><title>Ventaro 2.1</title>"
                 "<enclosure url=\"y.tgz\" sparkle:version=\"2.1\"/>"
                 "<link>javascript:alert(1)</link>"
                 "<sparkle:releaseNotesLink>file:///etc/passwd</sparkle:releaseNotesLink></item>"
                 "<item><title>no version</title><sparkle:releaseNotesLink>n.html"
                 "</sparkle:releaseNotesLink></item>"),
            kFeed);
        QVERIFY(appcast);
        QCOMPARE(appcast->items.size(), 2);

        const ventaro::AppcastItem& first = appcast->items[0];
        QCOMPARE(first.title, QString("Ventaro 2.0"));
        QCOMPARE(first.version, QString("2.0")); // the item's own version beats the enclosure's
        QCOMPARE(first.description, QString("<b>Faster</b>"));
        // The first item has no link of its own, so the channel's relative link, resolved against
        // kFeed, is expected here.
        QCOMPARE(first.downloadPageUrl, QUrl("https://ventaro.org/download"));

        const ventaro::AppcastItem* newest = appcast->newest();
        QVERIFY(newest);
        QCOMPARE(newest->version, QString("2.1"));
        QVERIFY(newest->releaseNotesUrl.isEmpty()); // neither a local file...
        // The javascript: link is refused, so the item keeps the channel's download page instead.
        QCOMPARE(newest->downloadPageUrl, QUrl("https://ventaro.org/download")); // ...nor a script
    }

    // A channel without any items still parses, and newest() then returns null. This differs from
    // the "no versions" row below, where items exist but none of them carries a version.
    void emptyChannelIsValid()
    {
        const auto appcast = Appcast::parse(feed(""), kFeed);
        QVERIFY(appcast);
        QCOMPARE(appcast->newest(), nullptr);
    }

    void refusesWhatIsNoAppcast_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("error");
        // Each error is matched by prefix, so the parser may append details after the expected
        // text.
        QTest::newRow("empty") << QByteArray() << "empty document";
        QTest::newRow("HTML page") << QByteArray("<html><body>Not found</body></html>")
                                   << "the document is not an RSS feed";
        QTest::newRow("no channel")
            << QByteArray("<rss version=\"2.0\"></rss>") << "the feed has no channel";
        QTest::newRow("no versions") << feed("<item><title>Ventaro</title></item>")
                                     << "no item of the feed carries a version";
        QTest::newRow("garbage after the end") << feed("") + "<rss>"
                                               << "line 1";
    }

    void refusesWhatIsNoAppcast()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, error);
        QString why;
        // On failure parse returns an empty result and writes its reason into why; the message is
        // shown when the prefix check fails.
        QVERIFY(!Appcast::parse(xml, kFeed, &why));
        QVERIFY2(why.startsWith(error), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(PlatformAppcastTest)
#include "tst_appcast.moc"
