// SPDX-License-Identifier: GPL-3.0-or-later
// The application's commands, one QAction each, shared by the menu bar, the
// toolbar and the status menu, and which of them may be chosen now.
//
// The button and the entries of the mode already selected are greyed out, and
// so is the entry that opens a window already on screen (a minimised window
// is not: the same entry brings it back). The enabling is worked out here
// alone, again whenever its answer can change: after a mode selection, and
// when the main or the preferences window is shown, hidden, minimised or
// restored.
#pragma once

#include <QObject>
#include <QString>

#include "FormWidgets.h"

class QAction;
class QDialog;
class QMainWindow;

namespace ventaro {

class AutomaticControl;

class Actions : public QObject
{
    Q_OBJECT

public:
    // The commands the main window's form defines; any may be absent.
    struct Commands
    {
        QAction* manual = nullptr;
        QAction* automatic = nullptr;
        QAction* monitor = nullptr;
        QAction* preferences = nullptr;
        QAction* about = nullptr;
        QAction* quit = nullptr;
        QAction* sensors = nullptr;
    };

    Actions(const Commands& commands, const AutomaticControl& automatic, QMainWindow* mainWindow,
            Deferred<QDialog> prefWindow, QObject* parent = nullptr);

    QAction* manual() const { return m_commands.manual; }
    QAction* automatic() const { return m_commands.automatic; }
    QAction* monitor() const { return m_commands.monitor; }
    QAction* preferences() const { return m_commands.preferences; }
    QAction* about() const { return m_commands.about; }
    QAction* quit() const { return m_commands.quit; }
    QAction* sensors() const { return m_commands.sensors; }

    // Whether `command` may be chosen now; a command without a rule always may.
    bool allows(const QAction* command) const;

    // An entry of the status menu for `command`, titled `title`: the menu's
    // titles are not the menu bar's, and a QAction carries one text. The entry
    // runs the command and is enabled exactly while the command is.
    QAction* entry(QAction* command, const QString& title, QObject* parent) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    Commands m_commands;
    const AutomaticControl& m_automatic;
    QMainWindow* m_mainWindow;
    Deferred<QDialog> m_prefWindow;
};

} // namespace ventaro
