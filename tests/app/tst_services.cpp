// SPDX-License-Identifier: GPL-3.0-or-later
// The small services round the main work: the login item kept with the
// preference, the start-up options kept exclusive, update checks as the user
// meets them, the donation window's answers and the web pages.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "AppTestSupport.h"
#include "DonationReminder.h"
#include "LoginItems.h"
#include "SoftwareUpdates.h"
#include "UpdateChecker.h"
#include "WebPages.h"

namespace ventaro::test {
namespace {

// Model identifier passed to start() by startQuietly, so every test in this file starts on the
// same machine.
const QString kTwoFans = QStringLiteral("MacBookPro10,1");

// Adds a start that leaves the login preference off unless the test sets it, and a lookup of
// preference-window widgets by object name.
class AppServices : public AppFixture
{
protected:
    void startQuietly(QVariantMap stored = {})
    {
        // A caller-given AtStartUp is kept; only a missing one is stored as false.
        stored.insert(QStringLiteral("AtStartUp"),
                      stored.value(QStringLiteral("AtStartUp"), false));
        start(kTwoFans, stored);
        // Alerts raised while starting are dropped, so each test's alert counts cover only what
        // the test itself triggers.
        dialogs.alerts.clear();
    }
    template <typename T> T* pref(const char* name) const
    {
        // Returns null when no child of that type and name exists; callers that dereference the
        // result without a check rely on the widget being there.
        return app->ui().prefwindow->findChild<T*>(QLatin1String(name));
    }
};

TEST_F(AppServices, LoginItemFollowsThePreferenceAndLeavesOthersAlone)
{
    // A foreign autostart entry is written first, so the test can show that removing the app's own
    // entry leaves it byte for byte as it was.
    ASSERT_TRUE(QDir().mkpath(autostartDir()));
    const QByteArray otherEntry =
        "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n";
    QFile other(autostartDir() + QStringLiteral("/other.desktop"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(otherEntry);
    other.close();
    // Counts every file in the directory, so 2 means the app's entry plus the foreign one, and 1
    // means only the foreign one.
    const auto entries = [this] { return QDir(autostartDir()).entryList(QDir::Files).size(); };

    startQuietly({{QStringLiteral("AtStartUp"), true}});
    LoginItems items(autostartDir());
    ASSERT_EQ(entries(), 2);
    EXPECT_TRUE(items.entry());

    auto* box = pref<QCheckBox>("prefAtStartUp");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    // Unchecking must both store false and delete the app's entry, taking the count from 2 to 1.
    box->click();
    EXPECT_EQ(storedOnDisk().value(QStringLiteral("AtStartUp")), QVariant(false));
    ASSERT_EQ(entries(), 1);
    EXPECT_FALSE(items.entry());
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), otherEntry);
    other.close();

    box->click();
    // After re-checking adds the entry back, calling lounchAtStartUp again must not create a
    // second file, so the count stays at 2.
    app->lounchAtStartUp(); // at every start: nothing is added twice
    EXPECT_EQ(entries(), 2);
}

// Both options are stored as the integers 0 or 1, and turning one on must turn the other off, both
// on disk and in its checkbox.
TEST_F(AppServices, StartUpOptionsExcludeEachOther)
{
    startQuietly({{QStringLiteral("Autoapply"), 1}});
    auto* autoapply = pref<QCheckBox>("prefAutoapply");
    auto* autoStart = pref<QCheckBox>("prefAutoStartA");
    ASSERT_TRUE(autoapply && autoStart);
    autoStart->click();
    EXPECT_EQ(storedOnDisk().value(QStringLiteral("AutoStartA")).toInt(), 1);
    EXPECT_EQ(storedOnDisk().value(QStringLiteral("Autoapply")).toInt(), 0);
    EXPECT_FALSE(autoapply->isChecked());
    // Autoapply is off at this point, so this click turns it on and must clear AutoStartA to 0.
    autoapply->click();
    EXPECT_EQ(storedOnDisk().value(QStringLiteral("AutoStartA")).toInt(), 0);
    // Switching one off changes nothing else.
    autoapply->click();
    EXPECT_EQ(storedOnDisk().value(QStringLiteral("Autoapply")).toInt(), 0);
    EXPECT_EQ(storedOnDisk().value(QStringLiteral("AutoStartA")).toInt(), 0);
}

TEST_F(AppServices, UpdateIntervalsFromThePreferences)
{
    // With a feed set, the update controls are enabled.
    updateFeed = QUrl(QStringLiteral("https://ventaro.org/appcast.xml")); // no check is due
    startQuietly({{QStringLiteral("SUScheduledCheckInterval"), 604800}});
    QComboBox* popUp = app->ui().UpdatePopUp;
    EXPECT_TRUE(popUp->isEnabled());
    // The stored 604800 seconds selects index 1.
    EXPECT_EQ(popUp->currentIndex(), 1);
    EXPECT_TRUE(pref<QPushButton>("checkNowButton")->isEnabled());
    // Index-to-interval table: index 2 stores 0, index 0 stores 86400, index 1 stores 604800.
    // activated is emitted by hand because setCurrentIndex alone does not emit it.
    for (const auto& [index, seconds] : {std::pair{2, 0}, {0, 86400}, {1, 604800}}) {
        popUp->setCurrentIndex(index);
        emit popUp->activated(index);
        EXPECT_EQ(storedOnDisk().value(QStringLiteral("SUScheduledCheckInterval")),
                  QVariant(seconds))
            << index;
    }
}

TEST_F(AppServices, WhatAnUpdateCheckFindsIsTold)
{
    startQuietly();
    UpdateChecker& checker = app->softwareUpdates()->checker();
    const AppcastItem item{QStringLiteral("9.1"), QStringLiteral("Ventaro 9.1"),
                           QUrl(QStringLiteral("https://ventaro.org/notes/9.1")),
                           QStringLiteral("<p>Quieter <b>fans</b></p><script>x()</script>"),
                           QUrl(QStringLiteral("https://ventaro.org/download"))};

    // Answer 0 picks the first button. This must give one notice named Update and one alert with
    // the HTML description reduced to plain text, and it opens the download page.
    dialogs.answer = 0;
    emit checker.updateFound(item, false);
    ASSERT_EQ(notifier.notices.size(), 1);
    EXPECT_EQ(notifier.notices[0].name, QStringLiteral("Update"));
    EXPECT_TRUE(notifier.notices[0].title.contains(QStringLiteral("9.1")));
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_TRUE(dialogs.alerts[0].message.contains(QStringLiteral("9.1")));
    EXPECT_TRUE(dialogs.alerts[0].informativeText.contains(QStringLiteral("Quieter fans")));
    EXPECT_FALSE(dialogs.alerts[0].informativeText.contains(QLatin1Char('<')));
    EXPECT_EQ(openedPages, QList<QUrl>{item.downloadPageUrl});

    // Notes only behind a link: the dialog offers the link; "Later" opens nothing.
    AppcastItem linked = item;
    // With no description, the alert must offer three buttons. Answer 1 opens the release-notes
    // page, and answer 2 opens nothing, so the page count stays at 1.
    linked.description.clear();
    openedPages.clear();
    dialogs.answer = 1;
    emit checker.updateFound(linked, true);
    EXPECT_EQ(dialogs.alerts.back().buttons.size(), 3);
    EXPECT_EQ(openedPages, QList<QUrl>{linked.releaseNotesUrl});
    dialogs.answer = 2;
    emit checker.updateFound(linked, true);
    EXPECT_EQ(openedPages.size(), 1);

    // Failures and "up to date" are told only when the user asked.
    const struct
    {
        // Each row expects an alert only when the check was user-initiated, for a failure and for
        // up to date alike; background checks stay silent.
        bool userInitiated, failed;
        size_t alerts;
    } cases[] = {{false, true, 0}, {true, true, 1}, {false, false, 0}, {true, false, 1}};
    for (const auto& c : cases) {
        dialogs.alerts.clear();
        if (c.failed)
            emit checker.checkFailed(UpdateChecker::Failure::Unreachable,
                                     QStringLiteral("no answer"), c.userInitiated);
        else
            emit checker.upToDate(QStringLiteral("1.0"), c.userInitiated);
        EXPECT_EQ(dialogs.alerts.size(), c.alerts) << c.userInitiated << c.failed;
    }
}

TEST_F(AppServices, DonationWindowAnswersAndWebPages)
{
    const QDateTime base(QDate(2026, 3, 1), QTime(12, 0));
    // The clock is pinned, and a notice date 8 days earlier makes the reminder show during start.
    now = base;
    startQuietly({{QStringLiteral("noticeDate"), base.addDays(-8)}});
    QDialog* window = app->ui().donateWindow;
    ASSERT_TRUE(window->isVisible());

    // The donate button opens the page and closes the window; the date stays.
    window->findChild<QPushButton*>(QStringLiteral("donateButton"))->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(openedPages, QList<QUrl>{QUrl(QStringLiteral("https://ventaro.org/donate"))});
    // Donating leaves "donate" at 0 and the notice date unchanged, so it does not postpone the
    // next reminder.
    EXPECT_EQ(storedOnDisk().value(QStringLiteral("donate")).toInt(), 0);
    EXPECT_EQ(storedOnDisk().value(QStringLiteral("noticeDate")).toDateTime(), base.addDays(-8));
    // With the window closed, only the page.
    app->donationReminder()->paypal();
    EXPECT_EQ(openedPages.size(), 2);

    // "Later" moves the date to now.
    window->show();
    // The clock moves 30 seconds, so a stored date equal to now shows that "Later" wrote the
    // current time and not base.
    now = base.addSecs(30);
    app->donationReminder()->enableLater();
    app->ui().mybelater->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(storedOnDisk().value(QStringLiteral("noticeDate")).toDateTime(), now);

    openedPages.clear();
    // Pages are expected in call order: the home page first, then the notification specification.
    app->visitHomepage();
    app->visitGrowl();
    EXPECT_EQ(
        openedPages,
        (QList<QUrl>{QUrl(QStringLiteral("https://ventaro.org/")),
                     QUrl(QStringLiteral(
                         "https://specifications.freedesktop.org/notification-spec/latest/"))}));
    // The bundle has a Dock icon.
    EXPECT_FALSE(bundle.infoValue(QStringLiteral("LSUIElement")).toInt() != 0);
}

// The shipped Info.plist names no web address until the project has its own:
// then no item leads to an error page, and each says why it is greyed out.
TEST_F(AppServices, ItemsWithoutAnAddressAreGreyedOutAndSayWhy)
{
    // VENTARO_TEST_BUNDLE_DIR names the shipped bundle. None of the three address keys may be
    // present in it.
    const Bundle shipped(QStringLiteral(VENTARO_TEST_BUNDLE_DIR));
    for (const char* key : {"SUFeedURL", "VentaroHomepageURL", "VentaroDonationURL"})
        EXPECT_FALSE(shipped.infoValue(QLatin1String(key)).isValid()) << key;

    const QString noFeed =
        QStringLiteral("Ventaro has no update feed yet, so it cannot look for new versions.");
    // Per case: whether the bundle and feed carry addresses, and the tooltips expected on the home
    // page action, the donate button and the two update controls. Empty tooltips are expected when
    // addresses exist.
    const struct
    {
        bool addresses;
        QString homepageTip, donateTip, updateTip;
    } cases[] = {
        {true, {}, {}, {}},
        {false, QStringLiteral("Ventaro has no home page yet."),
         QStringLiteral("Ventaro has no donation page yet."), noFeed},
    };
    for (const auto& c : cases) {
        // Bundle and feed are replaced before start(), so the app is built against this case's
        // addresses.
        bundle = c.addresses ? bundleWithAddresses() : shipped;
        updateFeed = c.addresses ? QUrl(QStringLiteral("https://ventaro.org/appcast.xml")) : QUrl();
        const QDateTime base(QDate(2026, 3, 1), QTime(12, 0));
        now = base;
        startQuietly({{QStringLiteral("noticeDate"), base.addDays(-8)}}); // the reminder is due
        openedPages.clear();
        const std::string label = c.addresses ? "with addresses" : "without";

        auto* homepage =
            app->ui().mainwindow->findChild<QAction*>(QStringLiteral("actionHomepage"));
        ASSERT_NE(homepage, nullptr);
        EXPECT_EQ(homepage->isEnabled(), c.addresses) << label;
        // With addresses, the tooltip must equal the action text with its '&' mnemonic markers
        // removed. Without them, it must carry the reason.
        EXPECT_EQ(homepage->toolTip(),
                  c.addresses ? homepage->text().remove(QLatin1Char('&')) : c.homepageTip)
            << label;
        auto* menu = qobject_cast<QMenu*>(homepage->associatedObjects().value(0));
        ASSERT_NE(menu, nullptr);
        // The first associated object must be the menu holding the action. Its tooltips are shown
        // only when the addresses are missing, so the reasons can be seen.
        EXPECT_EQ(menu->toolTipsVisible(), !c.addresses) << label;

        QDialog* window = app->ui().donateWindow;
        // The reminder is due in both cases, yet the window must stay hidden when there is no
        // donation page.
        EXPECT_EQ(window->isVisible(), c.addresses) << label << ": a reminder with no page";
        auto* donate = window->findChild<QPushButton*>(QStringLiteral("donateButton"));
        EXPECT_EQ(donate->isEnabled(), c.addresses) << label;
        EXPECT_EQ(donate->toolTip(), c.donateTip) << label;

        for (QWidget* control : {static_cast<QWidget*>(pref<QPushButton>("checkNowButton")),
                                 static_cast<QWidget*>(pref<QComboBox>("UpdatePopUp"))}) {
            EXPECT_EQ(control->isEnabled(), c.addresses) << label;
            EXPECT_EQ(control->toolTip(), c.updateTip) << label;
        }
        // A next scheduled check exists only when there is a feed.
        EXPECT_EQ(app->softwareUpdates()->checker().nextScheduledCheck().isValid(), c.addresses)
            << label;

        // Without addresses, calling the actions directly must open no page and raise no alert.
        if (!c.addresses) {
            app->visitHomepage();
            app->donationReminder()->paypal();
            pref<QPushButton>("checkNowButton")->click();
            EXPECT_TRUE(openedPages.isEmpty());
            EXPECT_TRUE(dialogs.alerts.empty());
        }
    }
}

TEST_F(AppServices, APageNoBrowserOpenedShowsItsAddress)
{
    const QString page = QString::fromLatin1(WebPages::kNotificationSpecification);
    // The fixture's browser is told to fail, so WebPages must show the address in an alert
    // instead; answer 0 copies the address to the clipboard.
    browserOpens = false;
    startQuietly();
    dialogs.answer = 0; // "Copy Address"
    app->visitGrowl();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_TRUE(dialogs.alerts[0].informativeText.contains(page))
        << dialogs.alerts[0].informativeText.toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), page);

    // xdg-open finds out only as it runs that there is no browser, and says so
    // by its exit status.
    QTemporaryDir bin;
    QFile xdgOpen(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(xdgOpen.open(QIODevice::WriteOnly));
    // The fake xdg-open writes its first argument to a file named after itself plus ".asked", then
    // exits with status 3.
    xdgOpen.write("#!/bin/sh\necho \"$1\" > \"$0.asked\"\nexit 3\n");
    xdgOpen.close();
    xdgOpen.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The fake directory goes first on PATH so it shadows any real xdg-open. PATH is restored
    // right after open(), before the wait.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    dialogs.alerts.clear();
    dialogs.answer = 1; // "Close"
    WebPages desktop(bundle, dialogs);
    desktop.open(QUrl(page));
    qputenv("PATH", path);
    // The failure only shows up once the process has exited, so the test waits up to 10 seconds
    // for the alert.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !dialogs.alerts.empty(); }, 10000));
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_TRUE(dialogs.alerts[0].informativeText.contains(page));
    QFile asked(xdgOpen.fileName() + QStringLiteral(".asked"));
    ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
    // The recorded argument proves the fake was the program run, and that it was given the page
    // address.
    EXPECT_EQ(asked.readAll().trimmed(), page.toUtf8());
}

} // namespace
} // namespace ventaro::test
