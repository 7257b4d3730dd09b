// SPDX-License-Identifier: GPL-3.0-or-later
// The donation reminder: the donation window comes at start-up when the user has
// not donated ("donate" 0) and "noticeDate" is a week or more away, in either
// direction (a clock set back counts too), unless the bundle names no donation
// page to open. Its "later" button becomes available
// a few seconds after the window appears, and moves "noticeDate" to now; the
// donate button opens the donation page and closes the window without moving
// "noticeDate", so the window comes back at the next start until "later" is
// chosen.
#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>

#include "FormWidgets.h"

class QDialog;
class QPushButton;

namespace ventaro {

class Settings;
class WebPages;

class DonationReminder : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    static constexpr qint64 kReminderSeconds = 604800;
    static constexpr int kLaterDelayMs = 5000;

    // The donation window and its buttons; the form may leave the donate
    // button out.
    struct Widgets
    {
        Deferred<QDialog> window;
        Deferred<QPushButton> later;
        Deferred<QPushButton> donate;
    };

    DonationReminder(Widgets widgets, Settings& settings, const WebPages& pages, Clock now,
                     QObject* parent = nullptr);

    // At start-up: shows the window when it is due and there is a donation
    // page. True when it was shown.
    bool remindIfDue();

    // Makes the "later" button available.
    void enableLater();
    // "Later": closes the window; the next reminder is a week from now.
    void canbe();
    // Opens the donation page; with the window on screen, also closes it and
    // stores "donate" 0.
    void paypal();

private:
    Widgets m_widgets;
    Settings& m_settings;
    const WebPages& m_pages;
    Clock m_now;
};

} // namespace ventaro
