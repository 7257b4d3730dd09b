// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's fixed toolbar, "Beta Toolbar": the two mode buttons, the
// fans' speeds (the view StatusBar) and the button that opens the
// preferences. Icons only, no labels, no line under it; the user can neither
// move nor change it.
//
// The mode buttons are the menu bar's own mode commands, so that they are
// enabled together. The preferences button is a command of its own: unlike the
// menu's entry it stays enabled while the preferences window is on screen,
// where it brings that window forward.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QAction;
class QMainWindow;
class QToolBar;
class QWidget;

namespace ventaro {

class Actions;
class Bundle;

class Toolbar : public QObject
{
    Q_OBJECT

public:
    // The space that takes up the width left over.
    static const QString kFlexibleSpace;

    // Builds the toolbar from the default identifiers and installs it in
    // `window`; its preferences button runs `openPreferences`.
    Toolbar(QMainWindow* window, QWidget* statusBarView, const Bundle& bundle,
            const Actions& actions, std::function<void()> openPreferences,
            QObject* parent = nullptr);

    QToolBar* fToolbar() const { return m_toolbar; }

    // The item for one of the four identifiers; nullptr for any other. The
    // mode buttons are the mode commands; the others are made anew.
    QAction* itemForItemIdentifier(const QString& identifier);
    static QStringList toolbarDefaultItemIdentifiers();
    static QStringList toolbarAllowedItemIdentifiers();

    // The item of the toolbar with `identifier`, and the identifier of an item
    // of the toolbar; nullptr or empty for others.
    QAction* item(const QString& identifier) const;
    QString identifierOf(const QAction* item) const;

private:
    QAction* imageItem(const QString& identifier, const QString& label, const QString& toolTip,
                       const QString& image);
    QAction* commandItem(QAction* command, const QString& toolTip, const QString& image);
    void insert(const QString& identifier);

    QToolBar* m_toolbar;
    QWidget* m_statusBarView;
    const Bundle& m_bundle;
    const Actions& m_actions;
    std::function<void()> m_openPreferences;
    std::vector<std::pair<QString, QAction*>> m_items;
};

} // namespace ventaro
