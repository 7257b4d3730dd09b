/*
 * Shows each alert as a modal warning message box whose buttons are the given texts, and maps the
 * button the user pressed back to its position in `buttons`.
 */
#include "Dialogs.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace ventaro {

int MessageBoxDialogs::runAlert(QWidget* parent, const QString& message,
                                const QString& informativeText, const QStringList& buttons)
{
    QMessageBox box(parent);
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
    box.exec();
    const auto index = added.indexOf(box.clickedButton());
    // clickedButton() matches none of the added buttons when the box closes some other way, so
    // indexOf gives -1 and the last index answers instead; with no buttons at all that is -1 as
    // well.
    return index >= 0 ? static_cast<int>(index) : static_cast<int>(added.size()) - 1;
}

} // namespace ventaro
