#include "UpdateChecker.h"

#include "Settings.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace ventaro {

namespace {

constexpr int kMaximumRedirects = 5;
// The longest the schedule timer sleeps before it looks at the wall clock again.
constexpr qint64 kLongestWaitMs = 3600 * 1000;

} // namespace

UpdateChecker::UpdateChecker(Settings& settings, QUrl feedUrl, QString currentVersion,
                             QObject* parent)
    : QObject(parent), m_settings(settings), m_feedUrl(std::move(feedUrl)),
      m_currentVersion(std::move(currentVersion)), m_network(new QNetworkAccessManager(this)),
      m_scheduleTimer(new QTimer(this)), m_deadline(new QTimer(this))
{
    m_scheduleTimer->setSingleShot(true);
    m_scheduleTimer->setTimerType(Qt::VeryCoarseTimer);
    connect(m_scheduleTimer, &QTimer::timeout, this, &UpdateChecker::onTimer);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        m_abortReason = QStringLiteral("no answer within %1 ms").arg(m_timeoutMs);
        m_abortFailure = Failure::Unreachable;
        m_reply->abort();
    });
}

UpdateChecker::~UpdateChecker()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

bool UpdateChecker::isAllowedAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    return url.scheme() == u"http" && QHostAddress(url.host()).isLoopback();
}

QDateTime UpdateChecker::nextCheckTime(const QDateTime& lastCheck, qint64 intervalSeconds,
                                       const QDateTime& now)
{
    if (intervalSeconds <= 0)
        return {};
    if (!lastCheck.isValid())
        return now;
    return std::max(std::min(lastCheck, now).addSecs(intervalSeconds), now);
}

void UpdateChecker::checkForUpdates()
{
    startCheck(true);
}

void UpdateChecker::scheduleCheckWithInterval(double seconds)
{
    m_intervalSeconds = seconds > 0 ? static_cast<qint64>(seconds) : 0;
    reschedule();
}

void UpdateChecker::startScheduledChecks(const QVariant& bundleInterval)
{
    const QVariant stored = m_settings.object(QString::fromLatin1(kIntervalKey));
    scheduleCheckWithInterval((stored.isValid() ? stored : bundleInterval).toDouble());
}

void UpdateChecker::reschedule()
{
    m_scheduleTimer->stop();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The application does not check at start-up: a first run counts as the
    // last check, so the first scheduled one comes an interval later.
    const QString lastCheckKey = QString::fromLatin1(kLastCheckKey);
    if (m_intervalSeconds > 0 && !m_settings.dateForKey(lastCheckKey).isValid())
        m_settings.setObject(lastCheckKey, now);
    m_nextCheck = m_feedUrl.isEmpty()
                      ? QDateTime()
                      : nextCheckTime(m_settings.dateForKey(QString::fromLatin1(kLastCheckKey)),
                                      m_intervalSeconds, now);
    if (!m_nextCheck.isValid() || isChecking())
        return; // a running check reschedules when it ends
    m_scheduleTimer->start(
        static_cast<int>(std::clamp<qint64>(now.msecsTo(m_nextCheck), 0, kLongestWaitMs)));
}

void UpdateChecker::onTimer()
{
    if (QDateTime::currentDateTimeUtc() >= m_nextCheck)
        startCheck(false);
    else
        reschedule();
}

void UpdateChecker::startCheck(bool userInitiated)
{
    if (m_reply) {
        m_userInitiated = m_userInitiated || userInitiated;
        return;
    }
    m_scheduleTimer->stop();
    m_userInitiated = userInitiated;
    if (!isAllowedAddress(m_feedUrl)) {
        recordCheck();
        fail(Failure::InsecureAddress,
             QStringLiteral("refusing the feed address \"%1\": it must be https")
                 .arg(m_feedUrl.toDisplayString()),
             userInitiated);
        return;
    }

    QNetworkRequest request(m_feedUrl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaximumRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Ventaro/%1").arg(m_currentVersion));
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::redirected, this, &UpdateChecker::onRedirected);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateChecker::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateChecker::onFinished);
    m_deadline->start(m_timeoutMs);
}

void UpdateChecker::onRedirected(const QUrl& url)
{
    if (isAllowedAddress(url)) {
        emit m_reply->redirectAllowed();
        return;
    }
    m_abortReason = QStringLiteral("refusing the redirect to \"%1\": it must be https")
                        .arg(url.toDisplayString());
    m_abortFailure = Failure::InsecureAddress;
    m_reply->abort();
}

void UpdateChecker::onReadyRead()
{
    QNetworkReply* reply = m_reply;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (announced <= m_maximumFeedSize)
        m_body += reply->read(m_maximumFeedSize + 1 - m_body.size());
    if (announced > m_maximumFeedSize || m_body.size() > m_maximumFeedSize) {
        m_abortReason = QStringLiteral("the feed is larger than %1 bytes").arg(m_maximumFeedSize);
        m_abortFailure = Failure::MalformedFeed;
        reply->abort(); // finishes the check at once: no member may be used after this
    }
}

void UpdateChecker::onFinished()
{
    m_deadline->stop();
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();
    const QByteArray body = std::exchange(m_body, {}) + reply->readAll();
    const QString abortReason = std::exchange(m_abortReason, {});
    const bool user = m_userInitiated;
    // The schedule moves before anyone hears of the outcome: a listener may start
    // the next check right away.
    recordCheck();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!abortReason.isEmpty()) {
        fail(m_abortFailure, abortReason, user);
    } else if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        fail(Failure::HttpError,
             QStringLiteral("HTTP %1 %2")
                 .arg(status.toInt())
                 .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()),
             user);
    } else if (reply->error() != QNetworkReply::NoError) {
        fail(Failure::Unreachable, reply->errorString(), user);
    } else {
        evaluate(body, user);
    }
}

void UpdateChecker::evaluate(const QByteArray& body, bool userInitiated)
{
    if (body.size() > m_maximumFeedSize) {
        fail(Failure::MalformedFeed,
             QStringLiteral("the feed is larger than %1 bytes").arg(m_maximumFeedSize),
             userInitiated);
        return;
    }
    QString error;
    const std::optional<Appcast> appcast = Appcast::parse(body, m_feedUrl, &error);
    if (!appcast) {
        fail(Failure::MalformedFeed, QStringLiteral("the feed cannot be read: %1").arg(error),
             userInitiated);
        return;
    }
    const AppcastItem* newest = appcast->newest();
    if (newest && compareVersions(newest->version, m_currentVersion) > 0) {
        qCInfo(lcUpdate) << "Version" << newest->version << "is available (running"
                         << m_currentVersion << ")";
        emit updateFound(*newest, userInitiated);
    } else {
        qCDebug(lcUpdate) << "Up to date: running" << m_currentVersion;
        emit upToDate(newest ? newest->version : QString(), userInitiated);
    }
}

void UpdateChecker::fail(Failure reason, const QString& message, bool userInitiated)
{
    qCWarning(lcUpdate).noquote() << "Update check of" << m_feedUrl.toDisplayString()
                                  << "failed:" << message;
    emit checkFailed(reason, message, userInitiated);
}

void UpdateChecker::recordCheck()
{
    m_settings.setObject(QString::fromLatin1(kLastCheckKey), QDateTime::currentDateTimeUtc());
    reschedule();
}

} // namespace ventaro
