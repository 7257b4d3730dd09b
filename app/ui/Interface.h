// SPDX-License-Identifier: GPL-3.0-or-later
// Loads the user-interface files of a bundle and fills the outlets: the main
// window's at once, the other windows' when first used. The forms live as
// long as this object.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "Outlets.h"

namespace ventaro {

class Bundle;
class UiLoader;

class Interface
{
public:
    // Told why when a form read after start-up turns out to be damaged.
    using DamageHandler = std::function<void(const QString& error)>;

    explicit Interface(const Bundle& bundle, DamageHandler onDamage = {});
    ~Interface();
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    // False when a user-interface file could not be loaded or lacks an outlet
    // (a damaged bundle); error() then says which.
    bool isLoaded() const { return m_loaded; }
    QString error() const { return m_error; }

    const Outlets& outlets() const { return m_outlets; }
    // Keeps the content view of the main window that is not shown.
    QWidget* viewShelf() const { return m_viewShelf; }

    // Lays the main window out for a machine with `fans` fans: with fewer than
    // two, the second fan's box, its readings and the coupling of the two fans
    // are left out. The window takes the width its content views need.
    void fitToFans(int fans);

private:
    bool load();
    bool deferForms();
    QString formPath(const char* fileName) const;
    QWidget* loadForm(const char* fileName);
    enum class Placement { OverMainWindow, OwnWindow };
    Deferred<QDialog> deferDialog(const char* fileName, std::function<void(QDialog*)> arrange = {},
                                  Placement placement = Placement::OverMainWindow);
    template <typename T> Deferred<T> deferChild(const Deferred<QDialog>& form, const char* name);
    QDialog* damaged();
    void showIcon(QDialog* about) const;
    void arrangeWindows(const Bundle& bundle);

    QString m_resourcesDir;
    DamageHandler m_onDamage;
    bool m_damageReported = false;
    std::unique_ptr<UiLoader> m_loader;
    Outlets m_outlets;
    bool m_loaded = false;
    QString m_error;
    // Top-level forms; deleted in reverse order unless another form took them.
    std::vector<QPointer<QWidget>> m_forms;
    QPointer<QWidget> m_viewShelf;
};

} // namespace ventaro
