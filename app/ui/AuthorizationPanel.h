// SPDX-License-Identifier: GPL-3.0-or-later
// The authorization panel: the window that asks the user for the administrator
// password when the authorization requests one, and hands the answer back.
//
// It shows itself as a sheet of the main window (bringing that window on
// screen first), proposes the account, puts the focus where the user types
// next, says why an answer was refused and never keeps a password in its
// field longer than needed. Escape and the window's close button cancel it as
// its Cancel button does; any other closing (the application ends) answers the
// request without the user's cancel.
#pragma once

#include <QObject>
#include <QString>

#include "Authorization.h"
#include "FormWidgets.h"

#include <functional>

class QDialog;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QMainWindow;

namespace ventaro {

class AuthorizationPanel : public QObject
{
    Q_OBJECT

public:
    // The panel's widgets, read from its form when it is first shown.
    struct Widgets
    {
        QMainWindow* mainWindow = nullptr;
        Deferred<QDialog> panel;
        Deferred<QLineEdit> account;
        Deferred<QLineEdit> password;
        Deferred<QLabel> refusal;
        Deferred<QDialogButtonBox> buttons;
    };

    // `openMainWindow` brings the main window on screen for the panel.
    AuthorizationPanel(Authorization& authorization, Widgets widgets,
                       std::function<void()> openMainWindow, QObject* parent = nullptr);

    // The panel's confirming and cancelling buttons.
    void confirm();
    void cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wire(QDialog* panel);
    void ask(const QString& account, Authorization::Refusal refusal);
    void show(const QString& account);
    void showRefusal(const QString& account, Authorization::Refusal refusal);
    void closeAccepted();
    void closedFromOutside();

    Authorization& m_authorization;
    Widgets m_widgets;
    std::function<void()> m_openMainWindow;
    // The refusal text of the panel's form.
    QString m_invalidText;
    // While this object closes the panel itself.
    bool m_closing = false;
};

} // namespace ventaro
