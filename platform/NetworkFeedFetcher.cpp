// SPDX-License-Identifier: GPL-3.0-or-later
// FeedFetcher on Qt Network, built as the module ventaro-network.so (see
// FeedFetcher.h). No meta-object: the QObject base is only the receiver of the
// reply's signals, so that they can all be cut off at once.
#include "FeedFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>

#include <utility>

namespace ventaro {

namespace {

using Outcome = FeedFetcher::Response::Outcome;

class NetworkFeedFetcher final : public QObject, public FeedFetcher
{
public:
    // Drops the callback and the reply, so `finished` never runs once the fetcher is destroyed.
    ~NetworkFeedFetcher() override { abort(); }

    void fetch(Request request, std::function<void(const Response&)> finished) override
    {
        // A fetch already running is ended and its callback dropped without being called.
        abort();
        m_request = std::move(request);
        m_finished = std::move(finished);
        m_body.clear();
        // Completed means no cut-off; onFinished then decides from the reply's error.
        m_cutOff = Outcome::Completed;
        m_refusedRedirect.clear();

        QNetworkRequest get(m_request.url);
        // With this policy each redirect waits for redirectAllowed(), which onRedirected emits
        // only when allowRedirect accepts the URL.
        get.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
        get.setMaximumRedirectsAllowed(m_request.maximumRedirects);
        get.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
        get.setHeader(QNetworkRequest::UserAgentHeader, m_request.userAgent);
        m_reply = m_manager.get(get);
        connect(m_reply, &QNetworkReply::redirected, this,
                [this](const QUrl& url) { onRedirected(url); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { onReadyRead(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    }

    void abort() override
    {
        // Cleared first so a reply that still finishes cannot call back.
        m_finished = nullptr;
        if (QNetworkReply* reply = std::exchange(m_reply, nullptr)) {
            // Disconnected before abort(), because abort() emits finished, which would otherwise
            // reach onFinished.
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    }

private:
    void onRedirected(const QUrl& url)
    {
        // A request without allowRedirect refuses every redirect.
        if (m_request.allowRedirect && m_request.allowRedirect(url)) {
            emit m_reply->redirectAllowed();
            return;
        }
        m_refusedRedirect = url;
        cutOff(Outcome::RedirectRefused);
    }

    void onReadyRead()
    {
        const qint64 limit = m_request.maximumSize;
        // Without a Content-Length header the value is 0, so only the body size check applies.
        const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced <= limit)
            m_body += m_reply->read(limit + 1 - m_body.size());
        if (announced > limit || m_body.size() > limit)
            cutOff(Outcome::TooLarge);
    }

    // Ends the transfer at once, and with it the fetch: `finished` runs before
    // this returns, and may delete this fetcher.
    void cutOff(Outcome why)
    {
        // Recorded before abort() so onFinished reports this reason rather than TransferFailed.
        m_cutOff = why;
        m_reply->abort();
    }

    void onFinished()
    {
        QNetworkReply* reply = std::exchange(m_reply, nullptr);
        reply->disconnect(this);
        reply->deleteLater();
        Response response;
        // A cut-off reason comes first, since the abort that caused it also sets a reply error.
        response.outcome = m_cutOff != Outcome::Completed             ? m_cutOff
                           : reply->error() != QNetworkReply::NoError ? Outcome::TransferFailed
                                                                      : Outcome::Completed;
        // 0 when no HTTP status arrived, e.g. after a connection failure.
        response.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.reasonPhrase =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        response.body = std::exchange(m_body, {});
        // After a cut-off the reply is closed, so only the bytes read so far are returned.
        if (reply->isOpen()) // not after abort()
            response.body += reply->readAll();
        response.message = reply->errorString();
        response.refusedRedirect = m_refusedRedirect;
        // Last: the caller may start the next fetch or delete this one.
        const auto finished = std::exchange(m_finished, nullptr);
        // Called from a local copy, so the callback may start a new fetch or delete this fetcher.
        finished(response);
    }

    QNetworkAccessManager m_manager;
    Request m_request;
    std::function<void(const Response&)> m_finished;
    QNetworkReply* m_reply = nullptr;
    QByteArray m_body;
    Outcome m_cutOff = Outcome::Completed;
    QUrl m_refusedRedirect;
};

} // namespace

} // namespace ventaro

// The module's C entry point; the fetcher is allocated with new and belongs to the caller.
extern "C" Q_DECL_EXPORT ventaro::FeedFetcher* ventaro_create_feed_fetcher()
{
    return new ventaro::NetworkFeedFetcher;
}
