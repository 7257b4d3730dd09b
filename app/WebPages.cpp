#include "WebPages.h"

#include <QDesktopServices>

#include "Bundle.h"
#include "Logging.h"

namespace ventaro {

WebPages::WebPages(const Bundle& bundle, Opener opener)
    : m_bundle(bundle), m_opener(std::move(opener))
{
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
    const QString text = m_bundle.infoValue(QLatin1String(key)).toString();
    if (text.isEmpty())
        qCWarning(lcStartup) << "the bundle's Info.plist has no" << key;
    return QUrl(text);
}

void WebPages::open(const QUrl& url) const
{
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        qCWarning(lcStartup) << "not opening" << url << "in the browser: not a web address";
        return;
    }
    if (!m_opener(url))
        qCWarning(lcStartup) << "the desktop could not open" << url;
}

} // namespace ventaro
