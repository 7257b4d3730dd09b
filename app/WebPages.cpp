/*
 * Reads the donation and home page addresses from the bundle's info values and opens web addresses
 * through a replaceable opener. An item that would open a missing page is disabled and given a
 * tooltip. Every address passes isWebAddress() before it is opened.
 */
#include "WebPages.h"

#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QMenu>

#include "Bundle.h"
#include "Logging.h"

namespace ventaro {

WebPages::WebPages(const Bundle& bundle, Opener opener)
    : m_bundle(bundle), m_opener(std::move(opener))
{
    // With no opener given, the desktop's default handler opens the address.
    if (!m_opener)
        m_opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QUrl WebPages::donationPage() const
{
    return infoAddress(kDonationKey);
}

QUrl WebPages::homepage() const
{
    return infoAddress(kHomepageKey);
}

QUrl WebPages::infoAddress(const char* key) const
{
    // A missing key gives an empty string, which makes an empty, invalid QUrl that isWebAddress()
    // rejects.
    return QUrl(m_bundle.infoValue(QLatin1String(key)).toString());
}

bool WebPages::isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    // Only a valid URL whose scheme is exactly "http" or "https" passes.
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

void WebPages::offerHomepage(QAction* item) const
{
    // A usable address leaves the item enabled and without the tooltip.
    if (isWebAddress(homepage()))
        return;
    item->setEnabled(false);
    item->setToolTip(tr("Ventaro has no home page yet."));
    // A menu shows the tooltips of its items only when asked to.
    for (QObject* shown : item->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(shown))
            menu->setToolTipsVisible(true);
    }
}

void WebPages::offerDonationPage(QAbstractButton* button) const
{
    if (isWebAddress(donationPage()))
        return;
    button->setEnabled(false);
    button->setToolTip(tr("Ventaro has no donation page yet."));
}

void WebPages::open(const QUrl& url) const
{
    if (!isWebAddress(url)) {
        qCWarning(lcStartup) << "not opening" << url << "in the browser: not a web address";
        return;
    }
    // A false result from the opener is only logged; the caller learns nothing of it.
    if (!m_opener(url))
        qCWarning(lcStartup) << "the desktop could not open" << url;
}

} // namespace ventaro
