// SPDX-License-Identifier: GPL-3.0-or-later
#include "DonationReminder.h"

#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <utility>

#include "Logging.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "WebPages.h"

namespace ventaro {

DonationReminder::DonationReminder(Widgets widgets, Settings& settings, const WebPages& pages,
                                   Clock now, QObject* parent)
    : QObject(parent), m_widgets(std::move(widgets)), m_settings(settings), m_pages(pages),
      m_now(std::move(now))
{
    // Without a clock, the system's current time is used, so tests can pass their own.
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTime(); };
    // The buttons are wired only once the donation form is read, which may be now or at its first
    // use; the wiring is dropped if this object is gone by then.
    m_widgets.window.whenLoaded(this, [this](QDialog*) {
        connect(m_widgets.later, &QPushButton::clicked, this, &DonationReminder::canbe);
        if (QPushButton* donate = m_widgets.donate) {
            connect(donate, &QPushButton::clicked, this, &DonationReminder::paypal);
            m_pages.offerDonationPage(donate);
        }
    });
}

bool DonationReminder::remindIfDue()
{
    // A request for a donation that cannot be made is only a nuisance.
    if (m_settings.integerForKey(key::donate) != 0 ||
        !WebPages::isWebAddress(m_pages.donationPage()))
        return false;
    const QDateTime now = m_now();
    // On the first start no date is stored yet, so the first reminder comes a week after that
    // start.
    if (!m_settings.object(key::noticeDate).isValid())
        m_settings.setObject(key::noticeDate, now);
    const QDateTime noticeDate = m_settings.object(key::noticeDate).toDateTime();
    // A stored value that does not convert to a date is replaced by now, and no reminder is shown
    // this time.
    if (!noticeDate.isValid()) {
        qCWarning(lcStartup) << "the stored reminder date is not a date: starting a new week";
        m_settings.setObject(key::noticeDate, now);
        return false;
    }
    // Whole seconds, truncated toward zero.
    const qint64 seconds = std::llabs(now.msecsTo(noticeDate) / 1000);
    // The distance counts in either direction: 604799 seconds away shows nothing, while 604800
    // shows the window.
    if (seconds < kReminderSeconds)
        return false;

    QDialog* window = m_widgets.window;
    // The button is disabled before the window shows, and the single-shot timer, tied to this
    // object, enables it 5000 ms later.
    m_widgets.later->setEnabled(false);
    window->show();
    window->raise();
    window->activateWindow();
    // The "later" button waits a moment, without holding up everything else.
    QTimer::singleShot(kLaterDelayMs, this, &DonationReminder::enableLater);
    return true;
}

void DonationReminder::enableLater()
{
    m_widgets.later->setEnabled(true);
}

void DonationReminder::canbe()
{
    m_widgets.window->close();
    m_settings.setObject(key::noticeDate, m_now());
}

void DonationReminder::paypal()
{
    m_pages.open(m_pages.donationPage());
    // When the form was never read, the page is only opened; the form is not read just to learn
    // that it is hidden.
    if (!m_widgets.window.isLoaded() || !m_widgets.window->isVisible())
        return;
    m_widgets.window->close();
    m_settings.setObject(key::donate, 0);
}

} // namespace ventaro
