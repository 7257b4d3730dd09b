// SPDX-License-Identifier: GPL-3.0-or-later
// Ventaro's own update check: it fetches the appcast (see Appcast.h) and tells
// whether it announces a version higher than the running one. It never downloads
// or runs anything; a newer version is handed on with its download page.
//
// Addresses: the feed is fetched over https only, and redirects are followed only
// to https (at most 5). Plain http is accepted for literal loopback addresses
// (127.0.0.0/8, ::1), where nothing leaves the machine: local test servers use them.
//
// Limits: a check gives up after the timeout (30 s unless set), and a response
// larger than the maximum feed size (1 MiB unless set) is refused while it arrives.
//
// Schedule: the time of the last finished check (whatever its outcome) is kept in
// the setting "SULastCheckTime"; the next scheduled check is one interval after it,
// at once if that time has passed. Nothing is checked at start-up: when there never
// was a check, the first schedule records its own time as the last one. Interval 0 (or
// no feed address) schedules nothing. A check on demand is possible at any time and
// also moves the schedule. The timer never waits longer than an hour before it
// compares with the wall clock again, so time spent asleep counts.
//
// Network: the transfer is done by the module ventaro-network.so (FeedFetcher.h),
// loaded by the first check that needs it; a module that cannot be loaded fails
// that check as Unreachable. Scheduling needs no network.
//
// Failures go to the log category "ventaro.update" and to checkFailed(); the
// running application is never affected. Main thread only.
#pragma once

#include "Logging.h"
#include <QByteArray>
#include <QDateTime>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include "Appcast.h"
#include "FeedFetcher.h"

#include <memory>

class QTimer;

namespace ventaro {

class Settings;

class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    enum class Failure {
        Unreachable,     // no connection, no answer in time, or the transfer broke off
        HttpError,       // the server answered with a status other than 2xx
        MalformedFeed,   // not a readable appcast, or larger than the maximum size
        InsecureAddress, // the feed or a redirect is not https (nor loopback http)
    };
    Q_ENUM(Failure)

    static constexpr char kLastCheckKey[] = "SULastCheckTime";
    static constexpr char kIntervalKey[] = "SUScheduledCheckInterval";
    static constexpr int kDefaultTimeoutMs = 30'000;
    static constexpr qint64 kDefaultMaximumFeedSize = 1024 * 1024;

    // `feedUrl`: Info.plist's "SUFeedURL"; `currentVersion`: its "CFBundleVersion";
    // `networkModule`: the path of ventaro-network.so (Bundle::networkModulePath()).
    // Nothing is scheduled until startScheduledChecks() or scheduleCheckWithInterval().
    UpdateChecker(Settings& settings, QUrl feedUrl, QString currentVersion, QString networkModule,
                  QObject* parent = nullptr);
    ~UpdateChecker() override;

    // Checks now on the user's request (the result signals carry userInitiated =
    // true). While a check runs, a request only marks it as the user's.
    void checkForUpdates();

    // Schedules checks every `seconds` (0 or less: none) from the last check.
    void scheduleCheckWithInterval(double seconds);

    // Schedules with the setting "SUScheduledCheckInterval" when it has a value,
    // else with `bundleInterval` (Info.plist's "SUScheduledCheckInterval").
    void startScheduledChecks(const QVariant& bundleInterval);

    // When the next scheduled check is due (UTC); invalid when none is scheduled.
    QDateTime nextScheduledCheck() const { return m_nextCheck; }
    bool isChecking() const { return m_checking; }
    QUrl feedUrl() const { return m_feedUrl; }
    QString currentVersion() const { return m_currentVersion; }

    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    void setMaximumFeedSize(qint64 bytes) { m_maximumFeedSize = bytes; }

    // https, or http to a literal loopback address.
    static bool isAllowedAddress(const QUrl& url);
    // The schedule: one interval after `lastCheck` (invalid: never checked, and a time
    // ahead of `now` counts as `now`), but not before `now`. Invalid when
    // `intervalSeconds` is 0 or less.
    static QDateTime nextCheckTime(const QDateTime& lastCheck, qint64 intervalSeconds,
                                   const QDateTime& now);

signals:
    // The feed announces `item.version`, higher than the running version.
    void updateFound(const ventaro::AppcastItem& item, bool userInitiated);
    // Nothing newer; `newestVersion` is the feed's highest version (empty: no items).
    void upToDate(const QString& newestVersion, bool userInitiated);
    void checkFailed(ventaro::UpdateChecker::Failure reason, const QString& message,
                     bool userInitiated);

private:
    void startCheck(bool userInitiated);
    bool loadFetcher(QString* error);
    void onFetched(const FeedFetcher::Response& response);
    void onTimedOut();
    bool endCheck();
    void evaluate(const QByteArray& body, bool userInitiated);
    void fail(Failure reason, const QString& message, bool userInitiated);
    void recordCheck();
    void reschedule();
    void onTimer();

    Settings& m_settings;
    QUrl m_feedUrl;
    QString m_currentVersion;
    QString m_networkModule;
    std::unique_ptr<FeedFetcher> m_fetcher; // loaded by the first check
    QTimer* m_scheduleTimer;
    QTimer* m_deadline;
    qint64 m_intervalSeconds = 0;
    QDateTime m_nextCheck;
    int m_timeoutMs = kDefaultTimeoutMs;
    qint64 m_maximumFeedSize = kDefaultMaximumFeedSize;

    // The check under way.
    bool m_checking = false;
    bool m_userInitiated = false;
};

} // namespace ventaro
