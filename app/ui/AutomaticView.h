// SPDX-License-Identifier: GPL-3.0-or-later
// What the windows show of automatic control: the view and title of the
// selected mode, the controller's button and target, and the warning shown
// when the user leaves automatic mode while the controller runs, where the
// user can see it.
#pragma once

#include <QObject>

#include <functional>
#include <optional>

#include "ControlMode.h"
#include "FormWidgets.h"

class QDialog;
class QLabel;
class QMainWindow;
class QPushButton;
class QWidget;

namespace ventaro {

class AutomaticControl;
class RecordController;
class ViewSwitcher;
struct FanReadings;

class AutomaticView : public QObject
{
    Q_OBJECT

public:
    // One form of the warning, with its buttons: stop the controller, or keep
    // it running. A form may leave a button out.
    struct Warning
    {
        Deferred<QDialog> form;
        Deferred<QPushButton> stop;
        Deferred<QPushButton> keep;
    };
    struct Widgets
    {
        QMainWindow* mainWindow = nullptr;
        // The content views of the two modes.
        QWidget* manualView = nullptr;
        QWidget* automaticView = nullptr;
        // Starts and stops the controller.
        QPushButton* apply = nullptr;
        QLabel* target = nullptr;
        // May be absent: the band in use, when it is not the AC one.
        QLabel* bandNote = nullptr;
        // May be absent: the sensor automatic control follows and its reading.
        QLabel* followed = nullptr;
        // The warning as a sheet of the main window, and as a window of its own.
        Warning sheet;
        Warning window;
    };

    // `startStop` is what the Start/Stop button runs: the controller's
    // activeAutomator(), or a call of whatever else controls the fans.
    AutomaticView(Widgets widgets, ViewSwitcher& views, AutomaticControl& automatic,
                  std::function<void()> startStop, QObject* parent = nullptr);

    // Shows which sensor a pass followed and its reading, in the unit of the
    // selected record of `temperatures`.
    void showFollowed(const ventaro::FanReadings& readings, const RecordController& temperatures);

private:
    void showMode(ventaro::Mode mode);
    void showTarget(std::optional<int> rpm);
    void showBand();
    void showWarning();
    void closeWarning();
    void wireWarning(const Warning& warning);

    Widgets m_widgets;
    ViewSwitcher& m_views;
    AutomaticControl& m_automatic;
};

} // namespace ventaro
