// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoftwareUpdates.h"

#include <QTextDocumentFragment>
#include <QWidget>

#include "Dialogs.h"
#include "Logging.h"
#include "Notifier.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "WebPages.h"

namespace ventaro {

namespace {
// Long release notes would make the dialog taller than the screen.
constexpr qsizetype kMaximumNotes = 1500;
} // namespace

// `notifier` may be null; offer then shows only the dialog. The checker is built from the same
// settings that setUpdate writes to.
SoftwareUpdates::SoftwareUpdates(Settings& settings, Dialogs& dialogs, Notifier* notifier,
                                 const WebPages& pages, const QUrl& feed,
                                 const QString& currentVersion, const QString& networkModule,
                                 QObject* parent)
    : QObject(parent), m_settings(settings), m_dialogs(dialogs), m_notifier(notifier),
      m_pages(pages), m_checker(settings, feed, currentVersion, networkModule)
{
    // Each of the checker's three outcomes goes to its own handler, and each handler gets
    // `userInitiated`, which decides whether a result that changes nothing reaches the user at
    // all.
    connect(&m_checker, &UpdateChecker::updateFound, this, &SoftwareUpdates::offer);
    connect(&m_checker, &UpdateChecker::upToDate, this, &SoftwareUpdates::tellUpToDate);
    connect(&m_checker, &UpdateChecker::checkFailed, this, &SoftwareUpdates::tellFailure);
}

void SoftwareUpdates::start(const QVariant& bundleInterval)
{
    m_checker.startScheduledChecks(bundleInterval);
}

void SoftwareUpdates::checkVersion()
{
    m_checker.checkForUpdates();
}

void SoftwareUpdates::setUpdate(int index)
{
    // Out-of-range indexes are clamped: -1 becomes 0 (a day) and 5 becomes 2, whose 0 seconds
    // means never. The value is stored before the checker is rescheduled.
    const int seconds = kIntervals[qBound(0, index, 2)];
    m_settings.setObject(key::SUScheduledCheckInterval, seconds);
    m_checker.scheduleCheckWithInterval(seconds);
}

void SoftwareUpdates::offerControls(const QList<QWidget*>& controls) const
{
    // With a feed the controls are left as they are; only an empty feed URL greys them out.
    if (!m_checker.feedUrl().isEmpty())
        return;
    for (QWidget* control : controls) {
        if (!control)
            continue;
        control->setEnabled(false);
        control->setToolTip(tr("Ventaro has no update feed yet, so it cannot look for new "
                               "versions."));
    }
}

int SoftwareUpdates::indexOfInterval(qint64 seconds)
{
    // Zero or a negative stored value maps to the "never" item.
    if (seconds <= 0)
        return 2;
    // The split is the midpoint of a day and a week, (86400 + 604800) / 2 = 345600 seconds. So
    // 100000 picks the day, 400000 picks the week, and anything longer, such as a month, also
    // picks the week.
    return seconds < (kIntervals[0] + kIntervals[1]) / 2 ? 0 : 1;
}

void SoftwareUpdates::offer(const AppcastItem& item, bool userInitiated)
{
    qCInfo(lcUpdate) << "version" << item.version << "is available"
                     << (userInitiated ? "(asked by the user)" : "");
    const QString headline = tr("Ventaro %1 is available").arg(item.version);
    if (m_notifier)
        m_notifier->notify(headline, tr("You have version %1.").arg(m_checker.currentVersion()),
                           QStringLiteral("Update"), 0, false);

    QStringList buttons{tr("Open Download Page")};
    // Only an item without a description but with a valid notes URL gets the extra button; a
    // description is already shown in the dialog's text.
    const bool notesPage = item.description.trimmed().isEmpty() && item.releaseNotesUrl.isValid();
    if (notesPage)
        buttons << tr("Read Release Notes");
    buttons << tr("Later");
    QString text = tr("You have version %1.").arg(m_checker.currentVersion());
    const QString notes = releaseNotes(item);
    if (!notes.isEmpty())
        text += QStringLiteral("\n\n") + notes;

    // Answers follow the button list. 0 is always the download page. 1 is the release notes only
    // when that button was added; otherwise it is Later. Any other answer does nothing.
    const int answer = m_dialogs.runAlert(nullptr, headline, text, buttons);
    if (answer == 0)
        m_pages.open(item.downloadPageUrl);
    else if (notesPage && answer == 1)
        m_pages.open(item.releaseNotesUrl);
}

QString SoftwareUpdates::releaseNotes(const AppcastItem& item)
{
    // Feeds carry HTML: shown as plain text, it cannot load anything or run links.
    QString notes = QTextDocumentFragment::fromHtml(item.description).toPlainText().trimmed();
    // A 2000-character text keeps its first 1500 characters plus an ellipsis, 1501 in all. Shorter
    // text is returned whole. An empty description gives an empty string, which offer leaves out.
    if (notes.size() > kMaximumNotes)
        notes = notes.left(kMaximumNotes) + QStringLiteral("…");
    return notes;
}

void SoftwareUpdates::tellUpToDate(const QString& newestVersion, bool userInitiated)
{
    qCInfo(lcUpdate) << "up to date; the feed's newest version is"
                     << (newestVersion.isEmpty() ? QStringLiteral("none") : newestVersion);
    // A scheduled check that finds nothing new only reaches the log; a check the user asked for
    // also gets a dialog.
    if (userInitiated)
        m_dialogs.runAlert(
            nullptr, tr("Ventaro is up to date"),
            tr("Version %1 is the newest available.").arg(m_checker.currentVersion()), {tr("OK")});
}

void SoftwareUpdates::tellFailure(UpdateChecker::Failure reason, const QString& message,
                                  bool userInitiated)
{
    qCWarning(lcUpdate) << "the update check failed:" << reason << message;
    // The checker's message is shown as it was worded, with no text added here.
    if (userInitiated)
        m_dialogs.runAlert(nullptr, tr("Ventaro could not check for updates"), message, {tr("OK")});
}

} // namespace ventaro
