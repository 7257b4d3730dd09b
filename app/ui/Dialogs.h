// SPDX-License-Identifier: GPL-3.0-or-later
// Modal alerts behind one small interface, so that tests can answer them.
#pragma once

#include <QString>
#include <QStringList>

class QMessageBox;
class QWidget;

namespace ventaro {

class Dialogs
{
public:
    // What runAlert() answers when the application is quitting.
    static constexpr int kInterrupted = -1;

    Dialogs() = default;
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;
    virtual ~Dialogs() = default;

    // Shows a modal alert and waits for the user. `buttons` are the button
    // texts, the first one the default. Returns the index of the chosen button;
    // closing the alert any other way answers with the last button. Once
    // interrupt() was called, answers kInterrupted without waiting.
    virtual int runAlert(QWidget* parent, const QString& message, const QString& informativeText,
                         const QStringList& buttons) = 0;

    // The application is quitting: the alert on screen ends with kInterrupted,
    // and so does every later one at once.
    virtual void interrupt() = 0;
};

// The desktop's own message boxes.
class MessageBoxDialogs final : public Dialogs
{
public:
    int runAlert(QWidget* parent, const QString& message, const QString& informativeText,
                 const QStringList& buttons) override;
    void interrupt() override;

private:
    QMessageBox* m_open = nullptr;
    bool m_interrupted = false;
};

// Closes every modal window, the innermost first, so that the event loops they
// run return and their callers can go on (or stop).
void closeModalWindows();

} // namespace ventaro
