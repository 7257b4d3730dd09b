// Modal alerts behind one small interface, so that tests can answer them.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace ventaro {

class Dialogs
{
public:
    Dialogs() = default;
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;
    virtual ~Dialogs() = default;

    // Shows a modal alert and waits for the user. `buttons` are the button
    // texts, the first one the default. Returns the index of the chosen button;
    // closing the alert any other way answers with the last button.
    virtual int runAlert(QWidget* parent, const QString& message, const QString& informativeText,
                         const QStringList& buttons) = 0;
};

// The desktop's own message boxes.
class MessageBoxDialogs final : public Dialogs
{
public:
    int runAlert(QWidget* parent, const QString& message, const QString& informativeText,
                 const QStringList& buttons) override;
};

} // namespace ventaro
