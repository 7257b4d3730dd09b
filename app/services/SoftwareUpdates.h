// SPDX-License-Identifier: GPL-3.0-or-later
// Update checks as the user meets them: the interval chosen in the preferences,
// "Check Now", and what a check finds. A newer version is posted as an "Update"
// notice and offered in a dialog with its release notes and its download page;
// nothing is ever downloaded or run. A check that fails is logged, and told to
// the user only when the user asked for it. Without a feed (the shipped
// Info.plist names none until the project has an address of its own) nothing
// is checked, and the preferences' update controls are greyed out.
#pragma once

#include <QObject>
#include <QUrl>

#include "UpdateChecker.h"

class QWidget;

namespace ventaro {

class Dialogs;
class Notifier;
class Settings;
class WebPages;

class SoftwareUpdates : public QObject
{
    Q_OBJECT

public:
    // Intervals by the index of the preferences' pop-up: a day, a week, never.
    static constexpr int kIntervals[] = {86400, 604800, 0};

    // `feed` empty: no feed, so no check finds anything (and none is scheduled).
    // `networkModule`: see UpdateChecker.
    SoftwareUpdates(Settings& settings, Dialogs& dialogs, Notifier* notifier, const WebPages& pages,
                    const QUrl& feed, const QString& currentVersion, const QString& networkModule,
                    QObject* parent = nullptr);

    UpdateChecker& checker() { return m_checker; }

    // Starts the scheduled checks with the stored interval, else `bundleInterval`.
    void start(const QVariant& bundleInterval);
    // Checks now, on the user's request.
    void checkVersion();
    // Stores and schedules the interval of pop-up item `index`.
    void setUpdate(int index);

    // The preferences' update controls (null ones skipped): greyed out, with a
    // tooltip that says why, when there is no feed to check.
    void offerControls(const QList<QWidget*>& controls) const;

    // The pop-up item of a stored interval: the nearest of the three.
    static int indexOfInterval(qint64 seconds);

private:
    void offer(const ventaro::AppcastItem& item, bool userInitiated);
    void tellUpToDate(const QString& newestVersion, bool userInitiated);
    void tellFailure(ventaro::UpdateChecker::Failure reason, const QString& message,
                     bool userInitiated);
    static QString releaseNotes(const AppcastItem& item);

    Settings& m_settings;
    Dialogs& m_dialogs;
    Notifier* m_notifier;
    const WebPages& m_pages;
    UpdateChecker m_checker;
};

} // namespace ventaro
