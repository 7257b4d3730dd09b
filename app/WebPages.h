// The web pages the application opens in the user's browser. The donation page
// and the home page come from Info.plist ("VentaroDonationURL",
// "VentaroHomepageURL"), so that whoever ships the bundle can name them; the
// shipped Info.plist names none until the project has addresses of its own, and
// the items that would open them are then greyed out with a tooltip saying why.
// The notification service's page is the freedesktop.org standard for desktop
// notices.
#pragma once

#include <QCoreApplication>
#include <QUrl>

#include <functional>

class QAbstractButton;
class QAction;

namespace ventaro {

class Bundle;

class WebPages
{
    Q_DECLARE_TR_FUNCTIONS(WebPages)

public:
    // Opens an address in the browser; false when the desktop could not.
    using Opener = std::function<bool(const QUrl&)>;

    static constexpr char kDonationKey[] = "VentaroDonationURL";
    static constexpr char kHomepageKey[] = "VentaroHomepageURL";
    static constexpr char kNotificationSpecification[] =
        "https://specifications.freedesktop.org/notification-spec/latest/";

    // An empty `opener` opens through the desktop (QDesktopServices).
    WebPages(const Bundle& bundle, Opener opener = {});

    // The pages Info.plist names; empty when it names none.
    QUrl donationPage() const;
    QUrl homepage() const;

    // Only http and https addresses are opened; anything else, and an address
    // the desktop cannot open, is logged and dropped.
    void open(const QUrl& url) const;
    static bool isWebAddress(const QUrl& url);

    // An item that opens the home page, or the donation page: greyed out, with
    // a tooltip that says why, when there is no such page to open.
    void offerHomepage(QAction* item) const;
    void offerDonationPage(QAbstractButton* button) const;

private:
    QUrl infoAddress(const char* key) const;

    const Bundle& m_bundle;
    Opener m_opener;
};

} // namespace ventaro
