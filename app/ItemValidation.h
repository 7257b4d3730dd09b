// Which toolbar and menu items the user may choose: the button and the menu
// entries of the mode already selected are greyed out, and so is the entry
// that opens a window already on screen (a minimised window is not).
//
// The rules are checked again whenever the answer can change while the items
// are visible: after a mode selection, when the main or the preferences window
// is shown, hidden, minimised or restored, and as a watched menu opens.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

namespace ventaro {

class AutomaticControl;
struct Outlets;

class ItemValidation : public QObject
{
    Q_OBJECT

public:
    // The controller operation a menu item runs, kept on the item for its rule.
    static void setAction(QAction* item, const char* operation);

    ItemValidation(const Outlets& outlets, const AutomaticControl& automatic,
                   QObject* parent = nullptr);

    // By the item's identifier (its object name).
    bool validateToolbarItem(const QAction* item) const;
    // By the operation the item runs (setAction()).
    bool validateMenuItem(const QAction* item) const;

    void addToolbarItem(QAction* item);
    // Checks the menu's items each time it opens, and at every revalidate().
    void watch(QMenu* menu);
    void revalidate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void validateMenu(QMenu* menu) const;

    const Outlets& m_outlets;
    const AutomaticControl& m_automatic;
    QList<QPointer<QAction>> m_toolbarItems;
    QList<QPointer<QMenu>> m_menus;
};

} // namespace ventaro
