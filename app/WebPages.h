// The web pages the application opens in the user's browser. The donation page
// and the home page come from Info.plist ("VentaroDonationURL",
// "VentaroHomepageURL"), so that whoever ships the bundle can point them
// elsewhere; the notification service's page is the freedesktop.org standard
// for desktop notices.
#pragma once

#include <QUrl>

#include <functional>

namespace ventaro {

class Bundle;

class WebPages
{
public:
    // Opens an address in the browser; false when the desktop could not.
    using Opener = std::function<bool(const QUrl&)>;

    static constexpr char kDonationKey[] = "VentaroDonationURL";
    static constexpr char kHomepageKey[] = "VentaroHomepageURL";
    static constexpr char kNotificationSpecification[] =
        "https://specifications.freedesktop.org/notification-spec/latest/";

    // An empty `opener` opens through the desktop (QDesktopServices).
    WebPages(const Bundle& bundle, Opener opener = {});

    QUrl donationPage() const;
    QUrl homepage() const;

    // Only http and https addresses are opened; anything else, and an address
    // the desktop cannot open, is logged and dropped.
    void open(const QUrl& url) const;

private:
    QUrl infoAddress(const char* key) const;

    const Bundle& m_bundle;
    Opener m_opener;
};

} // namespace ventaro
