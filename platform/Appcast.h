// SPDX-License-Identifier: GPL-3.0-or-later
// An appcast: the RSS 2.0 feed that announces Ventaro's releases.
//
//   <rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
//     <channel>
//       <link>https://ventaro.org/</link>
//       <item>
//         <title>Ventaro 1.2</title>
//         <sparkle:version>1.2</sparkle:version>      (or the enclosure's sparkle:version)
//         <sparkle:releaseNotesLink>https://...</sparkle:releaseNotesLink>
//         <description>inline notes, used when there is no link</description>
//         <link>https://ventaro.org/download</link>    (the download page; else the channel's)
//         <enclosure url="..." sparkle:version="1.2" .../>
//       </item>
//     </channel>
//   </rss>
//
// Ventaro never downloads a release: the enclosure is only read for its version,
// and the user gets the download page. Relative links are resolved against the
// feed's address; links other than http(s) are dropped, so that a feed cannot
// make the browser open a local file or run a script.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace ventaro {

struct AppcastItem
{
    QString version;
    QString title;
    QUrl releaseNotesUrl;
    QString description; // inline release notes (often HTML); may be empty
    QUrl downloadPageUrl;
};

struct Appcast
{
    static constexpr char kNamespace[] = "http://www.andymatuschak.org/xml-namespaces/sparkle";

    // Items that carry a version, in feed order.
    QList<AppcastItem> items;

    // Reads a feed fetched from `feedUrl`. Nothing, with a reason in `error`, when the
    // text is not well-formed XML, not an RSS channel, or has items none of which
    // carries a version. A channel without items is a valid, empty appcast.
    static std::optional<Appcast> parse(const QByteArray& xml, const QUrl& feedUrl,
                                        QString* error = nullptr);

    // The item with the highest version (the first of equals), or nullptr.
    const AppcastItem* newest() const;
};

// Compares two versions numerically, component by component ("1.10" > "1.9").
// Components are separated by dots; a component's value is its leading digits
// (none: 0) and any text after them is ignored; missing components count as 0
// ("1.0" == "1"). Returns a negative number, 0 or a positive number.
int compareVersions(const QString& a, const QString& b);

} // namespace ventaro
