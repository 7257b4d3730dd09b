// SPDX-License-Identifier: GPL-3.0-or-later
#include "Appcast.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace ventaro {

namespace {

// Reduces a dot-separated component to its leading ASCII digits without leading zeros, so that
// compareNumbers can order by length and then text. For example, "007rc1" gives "7", "000" keeps a
// single "0", and an empty or non-numeric component gives "0".
QStringView leadingDigits(QStringView component)
{
    qsizetype n = 0;
    // The < 128 test rejects digits that isDigit accepts outside ASCII, so such text ends the
    // number like any other letter.
    while (n < component.size() && component.at(n).isDigit() && component.at(n).unicode() < 128)
        ++n;
    QStringView digits = component.left(n);
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.mid(1);
    return digits.isEmpty() ? QStringView(u"0") : digits;
}

// Decimal digit strings of any length, without leading zeros.
int compareNumbers(QStringView a, QStringView b)
{
    // With leading zeros gone, a longer string is the larger number: "10" beats "9" on length,
    // while "12" against "19" is settled by text. Nothing is converted to int, so long components
    // cannot overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

QUrl pageUrl(const QString& text, const QUrl& base)
{
    const QUrl url = base.resolved(QUrl(text.trimmed()));
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == u"https" || scheme == u"http") ? url : QUrl();
}

// Reads the feed in a single pass. read() checks the rss root and hands the first channel to
// readChannel, which hands each item to readItem. Items with a version build up in m_appcast, and
// the channel link becomes their default download page at the end.
class Reader
{
public:
    // m_empty is taken before parsing, so whitespace-only input gets its own message instead of a
    // parser error.
    Reader(const QByteArray& xml, const QUrl& feedUrl)
        : m_xml(xml), m_base(feedUrl), m_empty(xml.trimmed().isEmpty())
    {}

    std::optional<Appcast> read(QString* error);

private:
    void readChannel();
    void readItem();
    bool isOurs() const { return m_xml.namespaceUri() == QLatin1String(Appcast::kNamespace); }
    bool isPlain(const char* name) const
    {
        return m_xml.namespaceUri().isEmpty() && m_xml.name() == QLatin1String(name);
    }

    QXmlStreamReader m_xml;
    QUrl m_base;
    bool m_empty;
    QUrl m_channelLink;
    Appcast m_appcast;
    // Counts every item element, with or without a version, so read() can tell a channel without
    // items (valid) from one whose items all lack a version (refused).
    int m_itemsSeen = 0;
};

std::optional<Appcast> Reader::read(QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<Appcast> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (m_empty)
        return fail(QStringLiteral("empty document"));
    if (!m_xml.readNextStartElement())
        return fail(m_xml.hasError() ? m_xml.errorString() : QStringLiteral("no element"));
    if (!isPlain("rss"))
        return fail(QStringLiteral("the document is not an RSS feed"));
    bool sawChannel = false;
    // Only the first channel is read; later channels and any other children of rss are skipped
    // whole.
    while (m_xml.readNextStartElement()) {
        if (isPlain("channel") && !sawChannel) {
            sawChannel = true;
            readChannel();
        } else {
            m_xml.skipCurrentElement();
        }
    }
    while (!m_xml.atEnd()) // a damaged tail is a damaged feed too
        m_xml.readNext();
    if (m_xml.hasError())
        return fail(QStringLiteral("line %1: %2").arg(m_xml.lineNumber()).arg(m_xml.errorString()));
    if (!sawChannel)
        return fail(QStringLiteral("the feed has no channel"));
    if (m_itemsSeen > 0 && m_appcast.items.isEmpty())
        return fail(QStringLiteral("no item of the feed carries a version"));
    // The default is applied only after the whole channel is read, because the channel's link may
    // come after its items.
    for (AppcastItem& item : m_appcast.items) {
        if (item.downloadPageUrl.isEmpty())
            item.downloadPageUrl = m_channelLink;
    }
    return m_appcast;
}

void Reader::readChannel()
{
    while (m_xml.readNextStartElement()) {
        if (isPlain("item"))
            readItem();
        else if (isPlain("link"))
            m_channelLink = pageUrl(m_xml.readElementText(), m_base);
        else
            m_xml.skipCurrentElement();
    }
}

// The version element takes precedence over the enclosure's version attribute, whatever their
// order, because the fallback is applied only once the item has ended.
void Reader::readItem()
{
    ++m_itemsSeen;
    AppcastItem item;
    QString enclosureVersion;
    while (m_xml.readNextStartElement()) {
        if (isPlain("title")) {
            item.title = m_xml.readElementText().trimmed();
        } else if (isPlain("link")) {
            item.downloadPageUrl = pageUrl(m_xml.readElementText(), m_base);
        } else if (isPlain("description")) {
            item.description = m_xml.readElementText().trimmed();
        } else if (isPlain("enclosure")) {
            enclosureVersion =
                m_xml.attributes()
                    .value(QLatin1String(Appcast::kNamespace), QLatin1String("version"))
                    .toString()
                    .trimmed();
            // After the attributes are read, this moves past the enclosure's end, so the loop
            // stays at the item's level.
            m_xml.skipCurrentElement();
        } else if (isOurs() && m_xml.name() == u"version") {
            item.version = m_xml.readElementText().trimmed();
        } else if (isOurs() && m_xml.name() == u"releaseNotesLink") {
            item.releaseNotesUrl = pageUrl(m_xml.readElementText(), m_base);
        } else {
            m_xml.skipCurrentElement();
        }
    }
    if (item.version.isEmpty())
        item.version = enclosureVersion;
    // Items without any version are dropped here but were already counted in m_itemsSeen.
    if (!item.version.isEmpty())
        m_appcast.items.append(item);
}

} // namespace

std::optional<Appcast> Appcast::parse(const QByteArray& xml, const QUrl& feedUrl, QString* error)
{
    return Reader(xml, feedUrl).read(error);
}

// The strict > keeps the first of equal versions; an empty list returns nullptr.
const AppcastItem* Appcast::newest() const
{
    const AppcastItem* best = nullptr;
    for (const AppcastItem& item : items) {
        if (!best || compareVersions(item.version, best->version) > 0)
            best = &item;
    }
    return best;
}

// For "1.10" against "1.9", the first components are both "1", then "10" against "9" differs in
// length, so the result is positive. For "1.0" against "1", the missing component becomes an empty
// view, which leadingDigits turns into "0", so 0 is returned. The sign comes from
// QStringView::compare, not necessarily -1 or 1.
int compareVersions(const QString& a, const QString& b)
{
    const QList<QStringView> left = QStringView(a).split(u'.');
    const QList<QStringView> right = QStringView(b).split(u'.');
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView x = leadingDigits(i < left.size() ? left.at(i) : QStringView());
        const QStringView y = leadingDigits(i < right.size() ? right.at(i) : QStringView());
        if (const int order = compareNumbers(x, y))
            return order;
    }
    return 0;
}

} // namespace ventaro
