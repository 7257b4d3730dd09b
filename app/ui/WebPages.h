// SPDX-License-Identifier: GPL-3.0-or-later
// The web pages the application opens in the user's browser. The donation page
// and the home page come from Info.plist ("VentaroDonationURL",
// "VentaroHomepageURL"), so that whoever ships the bundle can name them; the
// shipped Info.plist names none until the project has addresses of its own, and
// the items that would open them are then greyed out with a tooltip saying why.
// The notification service's page is the freedesktop.org standard for desktop
// notices. A page that no browser opened is not lost: an alert shows its
// address, ready to copy.
#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

class QAbstractButton;
class QAction;

namespace ventaro {

class Bundle;
class Dialogs;

class WebPages : public QObject
{
    Q_OBJECT

public:
    // Opens an address in the browser; false when the desktop could not.
    using Opener = std::function<bool(const QUrl&)>;

    static constexpr char kDonationKey[] = "VentaroDonationURL";
    static constexpr char kHomepageKey[] = "VentaroHomepageURL";
    static constexpr char kNotificationSpecification[] =
        "https://specifications.freedesktop.org/notification-spec/latest/";

    // An empty `opener` opens through the desktop: its xdg-open, else the
    // browser Qt finds.
    WebPages(const Bundle& bundle, Dialogs& dialogs, Opener opener = {});

    // The pages Info.plist names; empty when it names none.
    QUrl donationPage() const;
    QUrl homepage() const;

    // Only http and https addresses are opened; anything else is logged and
    // dropped. When no browser opens the page, an alert shows its address.
    void open(const QUrl& url) const;
    static bool isWebAddress(const QUrl& url);

    // An item that opens the home page, or the donation page: greyed out, with
    // a tooltip that says why, when there is no such page to open.
    void offerHomepage(QAction* item) const;
    void offerDonationPage(QAbstractButton* button) const;

private:
    QUrl infoAddress(const char* key) const;
    void showAddress(const QUrl& url) const;

    const Bundle& m_bundle;
    Dialogs& m_dialogs;
    Opener m_opener;
};

} // namespace ventaro
