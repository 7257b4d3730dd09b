// SPDX-License-Identifier: GPL-3.0-or-later
// The update check's one use of the network. Its Qt Network side is the module
// ventaro-network.so (NetworkFeedFetcher.cpp), which UpdateChecker loads when it
// first checks: Qt Network, and the Kerberos, proxy and resolver libraries it
// brings, would otherwise be mapped and relocated at every start for a check that
// comes an interval later, if at all.
//
// A plain interface, header only: the module shares nothing with the executable
// but this header and the Qt libraries (the executable exports no symbols).
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

namespace ventaro {

class FeedFetcher
{
public:
    struct Request
    {
        QUrl url;
        QString userAgent;
        int maximumRedirects = 0;
        // A body larger than this is refused while it arrives.
        qint64 maximumSize = 0;
        // Asked before each redirect is followed.
        std::function<bool(const QUrl&)> allowRedirect;
    };

    struct Response
    {
        enum class Outcome {
            Completed,       // the transfer ended normally, whatever the HTTP status
            TransferFailed,  // no connection, or it broke off (`message`)
            TooLarge,        // the body, announced or received, exceeds maximumSize
            RedirectRefused, // allowRedirect refused `refusedRedirect`
        };
        Outcome outcome = Outcome::Completed;
        int httpStatus = 0; // 0: no HTTP answer
        QString reasonPhrase;
        QByteArray body;
        QString message;
        QUrl refusedRedirect;
    };

    virtual ~FeedFetcher() = default;

    // Starts `request`, abandoning any transfer under way. `finished` is called
    // once, from the event loop, unless the transfer is abandoned first; it may
    // start the next fetch, or delete this fetcher.
    virtual void fetch(Request request, std::function<void(const Response&)> finished) = 0;
    // Abandons the transfer under way, if any: its `finished` is not called.
    virtual void abort() = 0;
};

// The module's one export: a new fetcher, which the caller owns.
using CreateFeedFetcher = FeedFetcher* (*)();
inline constexpr char kCreateFeedFetcher[] = "ventaro_create_feed_fetcher";

} // namespace ventaro
