// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebPages.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>

#include "Bundle.h"
#include "Dialogs.h"
#include "Logging.h"

namespace ventaro {

namespace {

// xdg-open looks for a browser only once it runs, so its exit status is what
// tells whether one opened the page: `failed` may run later, from the event
// loop, and not at all once `context` is gone.
void openOnDesktop(const QUrl& url, const QObject* context, std::function<void()> failed)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        // Qt's own search: $BROWSER, then browsers it knows by name.
        if (!QDesktopServices::openUrl(url))
            failed();
        return;
    }
    // Not a child of anything: quitting must not end a browser that xdg-open
    // runs in the foreground. Its output is the user's, as with any program
    // the desktop starts.
    auto* process = new QProcess;
    process->setProgram(xdgOpen);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, context,
                     [failed](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0)
                             failed();
                     });
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [failed](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             failed();
                     });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             process->deleteLater();
                     });
    process->start();
}

} // namespace

WebPages::WebPages(const Bundle& bundle, Dialogs& dialogs, Opener opener)
    : m_bundle(bundle), m_dialogs(dialogs), m_opener(std::move(opener))
{}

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
    return QUrl(m_bundle.infoValue(QLatin1String(key)).toString());
}

bool WebPages::isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

void WebPages::offerHomepage(QAction* item) const
{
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
    if (!m_opener) {
        openOnDesktop(url, this, [this, url] { showAddress(url); });
        return;
    }
    if (!m_opener(url))
        showAddress(url);
}

void WebPages::showAddress(const QUrl& url) const
{
    qCWarning(lcStartup) << "no browser opened" << url;
    const QString address = url.toString();
    const int answer =
        m_dialogs.runAlert(QApplication::activeWindow(), tr("No web browser could open this page."),
                           tr("Copy its address into a web browser:\n%1").arg(address),
                           {tr("Copy Address"), tr("Close")});
    if (answer == 0)
        QGuiApplication::clipboard()->setText(address);
}

} // namespace ventaro
