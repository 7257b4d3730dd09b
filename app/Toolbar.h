// The main window's fixed toolbar, "Beta Toolbar": the two mode buttons, the
// fans' speeds (the view StatusBar) and the button that opens the
// preferences. Icons only, no labels, no line under it; the user can neither
// move nor change it.
#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QMainWindow;
class QToolBar;
class QWidget;

namespace ventaro {

class Bundle;
class ItemValidation;
class Ventaro;

class Toolbar : public QObject
{
    Q_OBJECT

public:
    // The space that takes up the width left over.
    static const QString kFlexibleSpace;

    // Builds the toolbar from the default identifiers and installs it in `window`.
    Toolbar(QMainWindow* window, QWidget* statusBarView, const Bundle& bundle, Ventaro& controller,
            ItemValidation& validation, QObject* parent = nullptr);

    QToolBar* fToolbar() const { return m_toolbar; }

    // A new item for one of the four identifiers; nullptr for any other.
    QAction* itemForItemIdentifier(const QString& identifier);
    static QStringList toolbarDefaultItemIdentifiers();
    static QStringList toolbarAllowedItemIdentifiers();

private:
    QAction* imageItem(const QString& identifier, const QString& label, const QString& toolTip,
                       const QString& image);
    void insert(const QString& identifier);

    QToolBar* m_toolbar;
    QWidget* m_statusBarView;
    const Bundle& m_bundle;
    Ventaro& m_controller;
};

} // namespace ventaro
