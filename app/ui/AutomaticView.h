// SPDX-License-Identifier: GPL-3.0-or-later
// What the windows show of automatic control: the view and title of the
// selected mode, the controller's button and target, and the warning shown
// when the user leaves automatic mode while the controller runs, where the
// user can see it.
#pragma once

#include <QObject>

#include <optional>

#include "ControlMode.h"
#include "Outlets.h"

class QDialog;

namespace ventaro {

class AutomaticControl;
class ViewSwitcher;

class AutomaticView : public QObject
{
    Q_OBJECT

public:
    AutomaticView(const Outlets& outlets, ViewSwitcher& views, AutomaticControl& automatic,
                  QObject* parent = nullptr);

private:
    void showMode(ventaro::Mode mode);
    void showTarget(std::optional<int> rpm);
    void showBand();
    void showWarning();
    void closeWarning();
    void wireWarning(const Outlets::WarningButtons& buttons);

    const Outlets& m_outlets;
    ViewSwitcher& m_views;
    AutomaticControl& m_automatic;
};

} // namespace ventaro
