// SPDX-License-Identifier: GPL-3.0-or-later
#include "AuthorizationPanel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>

#include <utility>

#include "SudoRunner.h"
#include "WindowActions.h"

namespace ventaro {

// Requests and acceptances come from the authorization as signals; the panel's own widgets are
// wired only once its form has been read.
AuthorizationPanel::AuthorizationPanel(Authorization& authorization, Widgets widgets,
                                       std::function<void()> openMainWindow, QObject* parent)
    : QObject(parent), m_authorization(authorization), m_widgets(std::move(widgets)),
      m_openMainWindow(std::move(openMainWindow))
{
    connect(&m_authorization, &Authorization::passwordNeeded, this, &AuthorizationPanel::ask);
    connect(&m_authorization, &Authorization::panelAccepted, this,
            &AuthorizationPanel::closeAccepted);
    // wire() waits for the form, since before it is read the buttons and labels it touches do not
    // exist.
    m_widgets.panel.whenLoaded(this, [this](QDialog* panel) { wire(panel); });
}

void AuthorizationPanel::wire(QDialog* panel)
{
    if (QDialogButtonBox* box = m_widgets.buttons) {
        // The form's own links from the button box to the dialog are cut, so OK no longer accepts
        // the panel before the answer is checked; both buttons go through confirm() and cancel()
        // instead.
        disconnect(box, nullptr, panel, nullptr);
        connect(box, &QDialogButtonBox::accepted, this, &AuthorizationPanel::confirm);
        connect(box, &QDialogButtonBox::rejected, this, &AuthorizationPanel::cancel);
    }
    // Kept as the text for any refusal that showRefusal does not name.
    m_invalidText = m_widgets.refusal->text();
    m_widgets.refusal->setWordWrap(true);
    // Escape and the window's close button are the user's cancel; the event
    // filter routes them to cancel(). Any other closing (the application ends)
    // only answers the writes that wait.
    panel->installEventFilter(this);
    // cancel() sets m_closing around its own reject(), so only a rejection from elsewhere counts
    // as closing from outside.
    connect(panel, &QDialog::rejected, this, [this] {
        if (!m_closing)
            closedFromOutside();
    });
}

bool AuthorizationPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Events of a panel that is not loaded or not shown pass through untouched.
    if (m_widgets.panel.isLoaded() && watched == m_widgets.panel.get() &&
        m_widgets.panel->isVisible()) {
        const bool escape = event->type() == QEvent::KeyPress &&
                            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel);
        if (escape || event->type() == QEvent::Close) {
            cancel();
            // Returning true swallows the event, so the dialog neither rejects itself on Escape
            // nor closes on its own; cancel() closes it instead.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AuthorizationPanel::ask(const QString& account, Authorization::Refusal refusal)
{
    if (refusal == Authorization::Refusal::None)
        show(account);
    else
        showRefusal(account, refusal);
}

void AuthorizationPanel::show(const QString& account)
{
    QDialog* panel = m_widgets.panel;
    // A second request while the panel is up leaves what the user has typed in place.
    if (panel->isVisible())
        return;
    if (!WindowActions::isOnScreen(m_widgets.mainWindow) && m_openMainWindow)
        m_openMainWindow();
    // An account the user typed earlier is kept; the proposed account only fills an empty field.
    if (m_widgets.account->text().isEmpty())
        m_widgets.account->setText(account);
    panel->open();
    // With the account filled in, what the user types first is the password.
    if (!m_widgets.account->text().isEmpty())
        m_widgets.password->setFocus(Qt::OtherFocusReason);
}

void AuthorizationPanel::confirm()
{
    // Until the answer is checked; a refusal or the panel's closing ends that.
    m_widgets.panel->setEnabled(false);
    m_authorization.answer(m_widgets.account->text(), m_widgets.password->text().toUtf8());
}

void AuthorizationPanel::showRefusal(const QString& account, Authorization::Refusal refusal)
{
    // A refusal for a panel whose form was never read has nowhere to be shown.
    if (!m_widgets.panel.isLoaded())
        return;
    // Undoes confirm()'s disabling so the user can answer again.
    m_widgets.panel->setEnabled(true);
    // NoAccount, and any refusal not named below, keeps the form's own text.
    QString text = m_invalidText;
    if (refusal == Authorization::Refusal::NotPermitted)
        text = tr("The account \"%1\" may not run administrator commands. An administrator can "
                  "allow it, for example by adding it to the sudo group.")
                   .arg(account);
    else if (refusal == Authorization::Refusal::WrongAccount)
        text = tr("Ventaro can only use the password of the account it runs as, \"%1\".")
                   .arg(SudoRunner::currentAccount());
    else if (refusal == Authorization::Refusal::NoSudo)
        text = tr("Administrator commands cannot be run: sudo is not installed.");
    m_widgets.refusal->setText(text);
    m_widgets.refusal->show();
    // With no account given, the password typed so far stays and the focus does not move.
    if (refusal == Authorization::Refusal::NoAccount)
        return;
    // A refused password is typed again from the start.
    m_widgets.password->clear();
    m_widgets.password->setFocus(Qt::OtherFocusReason);
}

void AuthorizationPanel::closeAccepted()
{
    if (!m_widgets.panel.isLoaded())
        return;
    // Enabled again before closing, so the next request finds a usable panel.
    m_widgets.panel->setEnabled(true);
    m_widgets.panel->accept();
    m_widgets.password->clear();
}

void AuthorizationPanel::cancel()
{
    // Cancelling as Application rather than User when the form was never read.
    if (!m_widgets.panel.isLoaded()) {
        // Nobody saw a panel to cancel: only the writes that wait are answered.
        m_authorization.cancel(Authorization::Canceller::Application);
        return;
    }
    m_authorization.cancel(Authorization::Canceller::User);
    QDialog* panel = m_widgets.panel;
    panel->setEnabled(true);
    m_widgets.password->clear();
    // The flag brackets reject() so the rejected handler from wire() does not also call
    // closedFromOutside() and cancel a second time as Application.
    m_closing = true;
    panel->reject();
    m_closing = false;
}

void AuthorizationPanel::closedFromOutside()
{
    m_widgets.panel->setEnabled(true);
    m_widgets.password->clear();
    // Any closing not done by cancel() answers the waiting request as the application's cancel,
    // not the user's.
    m_authorization.cancel(Authorization::Canceller::Application);
}

} // namespace ventaro
