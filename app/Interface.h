// Loads the user-interface files of a bundle and fills the outlets. The forms
// live as long as this object.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

#include "Outlets.h"

namespace ventaro {

class Bundle;
class UiLoader;

class Interface
{
public:
    explicit Interface(const Bundle& bundle);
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

private:
    bool load(const Bundle& bundle);
    QWidget* loadForm(UiLoader& loader, const QString& resourcesDir, const QString& fileName);
    void arrangeWindows(const Bundle& bundle);

    Outlets m_outlets;
    bool m_loaded = false;
    QString m_error;
    // Top-level forms; deleted in reverse order unless another form took them.
    std::vector<QPointer<QWidget>> m_forms;
    QPointer<QWidget> m_viewShelf;
};

} // namespace ventaro
