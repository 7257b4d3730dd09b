// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace ventaro {

int MessageBoxDialogs::runAlert(QWidget* parent, const QString& message,
                                const QString& informativeText, const QStringList& buttons)
{
    if (m_interrupted)
        return kInterrupted;
    QMessageBox box(parent);
    // An alert's text says it all; its window is named after the application.
    box.setWindowTitle(QStringLiteral("Ventaro"));
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.setInformativeText(informativeText);
    QList<QAbstractButton*> added;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // The first button is the default; the others reject, so Escape picks the last.
        const auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        QPushButton* button = box.addButton(buttons.at(i), role);
        if (i == 0)
            box.setDefaultButton(button);
        added.append(button);
    }
    if (!added.isEmpty())
        box.setEscapeButton(added.last());
    m_open = &box;
    box.exec();
    m_open = nullptr;
    if (m_interrupted)
        return kInterrupted;
    const auto index = added.indexOf(box.clickedButton());
    return index >= 0 ? static_cast<int>(index) : static_cast<int>(added.size()) - 1;
}

void MessageBoxDialogs::interrupt()
{
    m_interrupted = true;
    if (m_open)
        m_open->done(QDialog::Rejected);
}

void closeModalWindows()
{
    // A window that will not go (it ignores being hidden) must not keep us here.
    QWidget* last = nullptr;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == last)
            break;
        last = modal;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->hide();
    }
}

} // namespace ventaro
