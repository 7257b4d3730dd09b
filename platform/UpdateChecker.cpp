// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateChecker.h"

#include "Settings.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <utility>

namespace ventaro {

namespace {

// Passed to the fetcher with each request as its redirect limit. The request also carries the size
// cap and isAllowedAddress, which judges each redirect target.
constexpr int kMaximumRedirects = 5;
// The longest the schedule timer sleeps before it looks at the wall clock again.
constexpr qint64 kLongestWaitMs = 3600 * 1000;

// 127.0.0.0/8, ::1, or 127.0.0.0/8 mapped into IPv6, written as an address. QUrl
// has already brought every IPv4 notation (127.1, 0x7f.0.0.1, ...) to dotted decimal.
bool isLoopbackAddress(const QString& host)
{
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    // An IPv6 zone ("::1%lo") names the interface, not the address.
    const QByteArray v6text = host.section(QLatin1Char('%'), 0, 0).toLatin1();
    in6_addr v6{};
    // Text that is neither an IPv4 nor an IPv6 literal, hostnames included, is not loopback.
    if (::inet_pton(AF_INET6, v6text.constData(), &v6) != 1)
        return false;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

} // namespace

// Both timers have this object as their Qt parent, so they are deleted with it.
UpdateChecker::UpdateChecker(Settings& settings, QUrl feedUrl, QString currentVersion,
                             QString networkModule, QObject* parent)
    : QObject(parent), m_settings(settings), m_feedUrl(std::move(feedUrl)),
      m_currentVersion(std::move(currentVersion)), m_networkModule(std::move(networkModule)),
      m_scheduleTimer(new QTimer(this)), m_deadline(new QTimer(this))
{
    // Single-shot: reschedule() starts it again each time, with a fresh delay worked out from the
    // wall clock.
    m_scheduleTimer->setSingleShot(true);
    // Second-level accuracy is enough for checks spaced by an interval in whole seconds.
    m_scheduleTimer->setTimerType(Qt::VeryCoarseTimer);
    connect(m_scheduleTimer, &QTimer::timeout, this, &UpdateChecker::onTimer);
    // Started by startCheck and stopped by endCheck. If it fires first, onTimedOut abandons the
    // transfer.
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &UpdateChecker::onTimedOut);
}

// The fetcher abandons a transfer under way when it goes.
UpdateChecker::~UpdateChecker() = default;

// Every redirect target also comes through here, since startCheck hands this function to the
// fetcher. An invalid URL or one without a host is refused before the scheme is looked at. Any
// scheme other than https and http is refused.
bool UpdateChecker::isAllowedAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    return url.scheme() == u"http" && isLoopbackAddress(url.host());
}

QDateTime UpdateChecker::nextCheckTime(const QDateTime& lastCheck, qint64 intervalSeconds,
                                       const QDateTime& now)
{
    // A non-positive interval means no schedule. The invalid QDateTime returned tells reschedule
    // not to start the timer.
    if (intervalSeconds <= 0)
        return {};
    if (!lastCheck.isValid())
        return now;
    // Worked cases with a 3600 s interval. Last check 10:00, now 10:30: due 11:00. Now 12:00:
    // max(11:00, 12:00) = 12:00, so the check is due at once. Last check 15:00 but now 10:00 (the
    // clock went back): min gives 10:00, so it is due at 11:00.
    return std::max(std::min(lastCheck, now).addSecs(intervalSeconds), now);
}

void UpdateChecker::checkForUpdates()
{
    // Takes the same path as a scheduled check, only flagged as the user's.
    startCheck(true);
}

void UpdateChecker::scheduleCheckWithInterval(double seconds)
{
    // Fractions are truncated, so 0.5 becomes 0 and, like a negative value, disables scheduling.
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
    // Stopped first, so that each early return leaves no stale timer running.
    m_scheduleTimer->stop();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The application does not check at start-up: a first run counts as the
    // last check, so the first scheduled one comes an interval later.
    const QString lastCheckKey = QString::fromLatin1(kLastCheckKey);
    // Only a positive interval writes this time, so an unscheduled checker leaves the setting
    // untouched.
    if (m_intervalSeconds > 0 && !m_settings.dateForKey(lastCheckKey).isValid())
        m_settings.setObject(lastCheckKey, now);
    // Without a feed address nothing is scheduled, though a first-run time may already have been
    // written above.
    m_nextCheck = m_feedUrl.isEmpty()
                      ? QDateTime()
                      : nextCheckTime(m_settings.dateForKey(QString::fromLatin1(kLastCheckKey)),
                                      m_intervalSeconds, now);
    // m_nextCheck is still updated, so nextScheduledCheck() reports the due time even while a
    // check runs.
    if (!m_nextCheck.isValid() || isChecking())
        return; // a running check reschedules when it ends
    // A due time 10 hours away sleeps 3,600,000 ms. onTimer then finds it not yet due and calls
    // reschedule again. A time already past clamps to 0 and fires at once. The cap also keeps the
    // value within int range.
    m_scheduleTimer->start(
        static_cast<int>(std::clamp<qint64>(now.msecsTo(m_nextCheck), 0, kLongestWaitMs)));
}

void UpdateChecker::onTimer()
{
    // The timer may wake before the due time because of the capped wait or the coarse timer, so
    // the wall clock decides.
    if (QDateTime::currentDateTimeUtc() >= m_nextCheck)
        startCheck(false);
    else
        reschedule();
}

void UpdateChecker::startCheck(bool userInitiated)
{
    if (m_checking) {
        // A second request never starts a second transfer. It can only turn the running check into
        // a user's one, so its result signals carry true.
        m_userInitiated = m_userInitiated || userInitiated;
        return;
    }
    // Stopped so that onTimer cannot fire during this check. recordCheck restarts it when the
    // check ends.
    m_scheduleTimer->stop();
    m_userInitiated = userInitiated;
    // The address is judged before any module is loaded. Each refusal also records the check, so a
    // bad configuration waits a full interval instead of retrying at once.
    if (!isAllowedAddress(m_feedUrl)) {
        recordCheck();
        fail(Failure::InsecureAddress,
             QStringLiteral("refusing the feed address \"%1\": it must be https")
                 .arg(m_feedUrl.toDisplayString()),
             userInitiated);
        return;
    }
    // m_checking stays false on a load failure, so the next request tries to load the module
    // again.
    if (QString error; !loadFetcher(&error)) {
        recordCheck();
        fail(Failure::Unreachable, error, userInitiated);
        return;
    }
    // Until endCheck clears this flag, reschedule leaves the schedule timer stopped.
    m_checking = true;
    // The request carries the user agent "Ventaro/<version>", the redirect limit, the size cap and
    // the address rule for redirects. The response comes back through the lambda to onFetched.
    m_fetcher->fetch({m_feedUrl, QStringLiteral("Ventaro/%1").arg(m_currentVersion),
                      kMaximumRedirects, m_maximumFeedSize, &UpdateChecker::isAllowedAddress},
                     [this](const FeedFetcher::Response& response) { onFetched(response); });
    // Started once, the deadline bounds everything up to the callback, redirects included.
    m_deadline->start(m_timeoutMs);
}

bool UpdateChecker::loadFetcher(QString* error)
{
    // Once loaded, the fetcher is reused by every later check.
    if (m_fetcher)
        return true;
    // Never unloaded: Qt Network keeps threads and global state once started.
    // dlerror() names the module.
    void* module = ::dlopen(QFile::encodeName(m_networkModule).constData(), RTLD_NOW | RTLD_LOCAL);
    // A failed dlopen leaves the module null and dlsym is skipped. Either failure leaves `create`
    // null, and dlerror supplies the message.
    const auto create =
        module ? reinterpret_cast<CreateFeedFetcher>(::dlsym(module, kCreateFeedFetcher)) : nullptr;
    if (!create) {
        *error = QStringLiteral("cannot load the network module: %1")
                     .arg(QString::fromLocal8Bit(::dlerror()));
        return false;
    }
    // The fetcher is owned by m_fetcher and goes with the checker, while the module stays loaded.
    m_fetcher.reset(create());
    qCDebug(lcUpdate) << "loaded the network module" << m_networkModule;
    return true;
}

// The schedule moves before anyone hears of the outcome: a listener may start the
// next check right away.
bool UpdateChecker::endCheck()
{
    // Stopping the deadline first keeps a late timeout from ending a check that already finished.
    // The user flag is returned for the caller to pass to the signal.
    m_deadline->stop();
    m_checking = false;
    recordCheck();
    return m_userInitiated;
}

void UpdateChecker::onTimedOut()
{
    // The transfer is abandoned before the check ends as Unreachable, with a message such as "no
    // answer within 30000 ms".
    m_fetcher->abort();
    const bool user = endCheck();
    fail(Failure::Unreachable, QStringLiteral("no answer within %1 ms").arg(m_timeoutMs), user);
}

void UpdateChecker::onFetched(const FeedFetcher::Response& response)
{
    using Outcome = FeedFetcher::Response::Outcome;
    const bool user = endCheck();
    const int status = response.httpStatus;
    // The order of tests matters. A size or redirect refusal is reported as such whatever status
    // came with it. Any non-2xx status outranks TransferFailed, so an unfollowed 301 or a 404 is
    // an HttpError. Status 0 is not judged as HTTP.
    if (response.outcome == Outcome::TooLarge) {
        fail(Failure::MalformedFeed,
             QStringLiteral("the feed is larger than %1 bytes").arg(m_maximumFeedSize), user);
    } else if (response.outcome == Outcome::RedirectRefused) {
        fail(Failure::InsecureAddress,
             QStringLiteral("refusing the redirect to \"%1\": it must be https")
                 .arg(response.refusedRedirect.toDisplayString()),
             user);
    } else if (status != 0 && (status < 200 || status > 299)) {
        fail(Failure::HttpError,
             QStringLiteral("HTTP %1 %2").arg(status).arg(response.reasonPhrase), user);
    } else if (response.outcome == Outcome::TransferFailed) {
        fail(Failure::Unreachable, response.message, user);
    } else {
        // Anything else, a 2xx included, goes on to evaluate with the body.
        evaluate(response.body, user);
    }
}

void UpdateChecker::evaluate(const QByteArray& body, bool userInitiated)
{
    // Size is tested again here for a body over the cap that was not flagged TooLarge.
    if (body.size() > m_maximumFeedSize) {
        fail(Failure::MalformedFeed,
             QStringLiteral("the feed is larger than %1 bytes").arg(m_maximumFeedSize),
             userInitiated);
        return;
    }
    QString error;
    // parse returns no value on failure and fills `error`, which goes into the message.
    const std::optional<Appcast> appcast = Appcast::parse(body, m_feedUrl, &error);
    if (!appcast) {
        fail(Failure::MalformedFeed, QStringLiteral("the feed cannot be read: %1").arg(error),
             userInitiated);
        return;
    }
    const AppcastItem* newest = appcast->newest();
    // Only a strictly higher version counts. An equal or lower newest item, or a feed without
    // items, is reported as up to date.
    if (newest && compareVersions(newest->version, m_currentVersion) > 0) {
        qCInfo(lcUpdate) << "Version" << newest->version << "is available (running"
                         << m_currentVersion << ")";
        emit updateFound(*newest, userInitiated);
    } else {
        qCDebug(lcUpdate) << "Up to date: running" << m_currentVersion;
        // An empty string tells listeners that the feed had no items.
        emit upToDate(newest ? newest->version : QString(), userInitiated);
    }
}

// Each failure passes here after the schedule has already moved. It is logged as a warning with
// the feed address, then checkFailed is emitted.
void UpdateChecker::fail(Failure reason, const QString& message, bool userInitiated)
{
    qCWarning(lcUpdate).noquote() << "Update check of" << m_feedUrl.toDisplayString()
                                  << "failed:" << message;
    emit checkFailed(reason, message, userInitiated);
}

void UpdateChecker::recordCheck()
{
    // Stored in UTC, the same clock reschedule compares against.
    m_settings.setObject(QString::fromLatin1(kLastCheckKey), QDateTime::currentDateTimeUtc());
    reschedule();
}

} // namespace ventaro
