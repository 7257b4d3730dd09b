/*
 * Runs the automatic fan controller and switches between automatic and manual mode. startTimer()
 * creates a QTimer that calls automator() every kIntervalMs. Each step builds a ControlStep from
 * the last readings, the record's temperature limits and the profile's speed range, shows the
 * resulting minimum speed, and writes it to F0Mn (and F1Mn with a second fan). activeAutomator()
 * toggles the setting "mode" (0 running, 1 stopped), while selectAuto() and showManual() set
 * m_validate and the view. Leaving automatic mode while the controller runs first shows a warning
 * when NSTA is 0.
 */
#include "AutomaticControl.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "Displays.h"
#include "Logging.h"
#include "ManualControl.h"
#include "Notifier.h"
#include "NumberAdditions.h"
#include "Outlets.h"
#include "PrivilegedWriter.h"
#include "Record.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "ViewSwitcher.h"
#include "WindowActions.h"

namespace ventaro {

namespace {

// The speed automatic control leaves behind when it is stopped.
constexpr int kStoppedSpeed = 2000;
// With noise limiting, a fan faster than this is brought back to kQuietSpeed.
constexpr int kNoisySpeed = 3489;
constexpr int kQuietSpeed = 3500;
// A move of at most this many rpm either way is not written.
constexpr int kDeadBand = 79;
// Noise limiting applies only while the CPU is at or below this temperature in °C.
constexpr double kNoiseLimitCeiling = 75.0;

// A warning never shown was never read from its form: nothing to close.
void closeIfLoaded(const Deferred<QDialog>& warning)
{
    if (warning.isLoaded())
        warning->close();
}

} // namespace

// Speed rises linearly from minSpeed at idleTemp - 15 to maxSpeed at maxTemp. Example: idleTemp
// 50, maxTemp 80, CPU at 60 °C and a range of 2000–6000. Then low is 35, and the target is 2000 +
// 4000 × 25/45 ≈ 4222.
float ControlStep::target() const
{
    const int low = idleTemp - 15;
    if (low > celsius)
        return static_cast<float>(minSpeed);
    // A band of zero width (maxTemp equal to idleTemp - 15) ends here too: the
    // CPU at or above it gets the maximum, never a division by zero.
    if (celsius > maxTemp || maxTemp <= low)
        return static_cast<float>(maxSpeed);
    return static_cast<float>(
        minSpeed + (maxSpeed - minSpeed) * ((celsius - low) / static_cast<double>(maxTemp - low)));
}

int ControlStep::move() const
{
    const float goal = target();
    // Without a speed reading the whole target becomes the move, so speed() equals the target.
    if (measured == 0)
        return static_cast<int>(goal);
    const bool limitNoise = noise && celsius <= kNoiseLimitCeiling;
    // Example: goal 4222 and measured 3000 give 1222/6, which truncates to 203, so the step is
    // +203. With noise limiting at 60 °C and the fan at 3600, the goal is ignored and d = 3500 −
    // 3600 = −100.
    const int d = limitNoise && measured > kNoisySpeed
                      ? kQuietSpeed - measured
                      : static_cast<int>((goal - static_cast<float>(measured)) / 6.0f);
    // Moves within ±kDeadBand become 0. A fan at 3495 under noise limiting gives +5, which is
    // dropped.
    return d >= -kDeadBand && d <= kDeadBand ? 0 : d;
}

AutomaticControl::AutomaticControl(const Outlets& outlets, Settings& settings,
                                   MachineProfile profile, PrivilegedWriter& writer,
                                   ManualControl& manual, ViewSwitcher& views, Notifier* notifier,
                                   Record* fans, RecordController* temperatures, QObject* parent)
    : QObject(parent), m_outlets(outlets), m_settings(settings), m_profile(std::move(profile)),
      m_writer(writer), m_manual(manual), m_views(views), m_notifier(notifier), m_fans(fans),
      m_temperatures(temperatures)
{
    m_display.menuItemState = tr("State: OFF");
    m_display.menuItemGo = tr("Start");
    m_display.itemMonitor = tr("Mode: Manual");
    connect(m_outlets.applybuttonauto, &QPushButton::clicked, this,
            &AutomaticControl::activeAutomator);
    // Both warning forms get their buttons wired when loaded. Either may never load.
    for (const Deferred<QDialog>* form : {&m_outlets.worningpanel, &m_outlets.worningpanelbar}) {
        form->whenLoaded(this, [this](QDialog* warning) {
            if (auto* stop = warning->findChild<QPushButton*>(QStringLiteral("warningStop")))
                connect(stop, &QPushButton::clicked, this, &AutomaticControl::stopAutomator);
            if (auto* keep = warning->findChild<QPushButton*>(QStringLiteral("warningKeep")))
                connect(keep, &QPushButton::clicked, this, &AutomaticControl::abortWarning);
        });
    }
}

void AutomaticControl::readingsChanged(const FanReadings& readings)
{
    m_lastReadings = readings;
    m_haveReadings = true;
}

void AutomaticControl::automator()
{
    // Without the auto-mode record there are no temperature limits to compute a step from.
    if (!m_fans)
        return;
    ControlStep step;
    // Only the first fan's reading drives the step. Both fans get the same written minimum.
    step.measured = static_cast<int>(m_lastReadings.rpm[0]);
    step.celsius = static_cast<int>(m_lastReadings.celsius);
    step.idleTemp = static_cast<int>(m_fans->value(QStringLiteral("idletemp")).toDouble());
    step.maxTemp = static_cast<int>(m_fans->value(QStringLiteral("maxtemp")).toDouble());
    step.noise = m_fans->value(QStringLiteral("noise")).toBool();
    step.minSpeed = m_profile.minimumSpeed();
    step.maxSpeed = m_profile.maxspeed;

    // A reading that failed shows as 0: taken at its word, 0 °C would send the
    // fans to their minimum while the CPU may be hot.
    if (m_haveReadings && (!m_lastReadings.rpmRead[0] || !m_lastReadings.temperatureRead)) {
        qCInfo(lcMonitor) << "the last readings failed: automatic control writes nothing";
        m_outlets.targetRpmF->setText(Displays::rpmText(step.measured));
        // Emptying lastTarget() shows observers that this step failed.
        m_lastTarget.reset();
        return;
    }
    const int move = step.move();
    const int speed = step.measured + move;
    m_outlets.targetRpmF->setText(Displays::rpmText(speed));
    // The target is recorded even when the move is 0 and nothing is written.
    m_lastTarget = speed;
    qCDebug(lcMonitor) << "control step: T" << step.celsius << "R" << step.measured << "target"
                       << step.target() << "move" << move;
    if (move == 0)
        return;
    writeSpeed(speed);
}

void AutomaticControl::writeSpeed(int speed)
{
    // A speed the profile does not allow is skipped, and m_lastWritten keeps its previous value.
    if (!m_profile.allows(speed))
        return;
    m_lastWritten = speed;
    m_writer.setKey_external(QStringLiteral("F0Mn"), tohex(speed));
    if (m_profile.hasSecondFan())
        m_writer.setKey_external(QStringLiteral("F1Mn"), tohex(speed));
}

void AutomaticControl::startTimer(bool stepNow)
{
    // The earlier timer is deleted first, so at most one timer drives the controller. stepNow
    // takes the first step immediately instead of after kIntervalMs.
    endTimer();
    m_automatorTimer = new QTimer(this);
    m_automatorTimer->setInterval(kIntervalMs);
    connect(m_automatorTimer, &QTimer::timeout, this, &AutomaticControl::automator);
    m_automatorTimer->start();
    if (stepNow)
        automator();
}

void AutomaticControl::endTimer()
{
    delete m_automatorTimer;
    m_automatorTimer = nullptr;
    // Every stop (toggle, quit, sleep) goes through here, so both last values are empty whenever
    // no timer runs.
    m_lastTarget.reset();
    m_lastWritten.reset();
}

void AutomaticControl::setRunningDisplay(bool running)
{
    m_outlets.applybuttonauto->setText(running ? tr("Stop") : tr("Start"));
    m_display.statusImage = running ? QStringLiteral("icon16on.png") : QStringLiteral("icon16.png");
    m_display.menuItemState = running ? tr("State: ON") : tr("State: OFF");
    m_display.menuItemGo = running ? tr("Stop") : tr("Start");
    emit displayChanged();
}

void AutomaticControl::setModeDisplay(bool automatic)
{
    m_display.itemMonitor = automatic ? tr("Mode: Automatic") : tr("Mode: Manual");
    m_display.showsAutoMenu = automatic;
    // The mode text changes only when dockCheckMode is 1. Otherwise it keeps what it held.
    if (m_settings.integerForKey(key::dockCheckMode) == 1)
        m_display.modeText = automatic ? tr("AUTO") : tr("MANUAL");
    emit displayChanged();
}

void AutomaticControl::notice(bool on)
{
    if (!m_settings.boolForKey(key::NAMS) || !m_notifier)
        return;
    if (on)
        m_notifier->notify(tr("Automatic Mode ON"), tr("Start Automatic Mode"),
                           QStringLiteral("Manual"), 0, false);
    else
        m_notifier->notify(tr("Automatic Mode OFF"), tr("Stop Automatic Mode"),
                           QStringLiteral("Manual"), 0, false);
}

void AutomaticControl::activeAutomator()
{
    const int mode = m_settings.integerForKey(key::mode);
    // "mode" 0 means running and 1 means stopped. Any other value leaves everything unchanged.
    if (mode == 1) {
        startTimer();
        m_settings.setObject(key::mode, 0);
        setRunningDisplay(true);
        notice(true);
    } else if (mode == 0) {
        endTimer();
        m_settings.setObject(key::mode, 1);
        m_outlets.targetRpmF->setText(tr("STOP"));
        setRunningDisplay(false);
        // Stopping hands the fans to manual control at kStoppedSpeed, which is a write that
        // stopForQuit() and suspend() never make.
        m_manual.applyAtValueIn(kStoppedSpeed);
        notice(false);
    }
}

void AutomaticControl::selectAuto()
{
    m_views.setDynamicView(m_outlets.automaticV);
    m_outlets.mainwindow->setWindowTitle(tr("Ventaro - Automatic Mode"));
    setModeDisplay(true);
    m_validate = 1;
}

void AutomaticControl::showManual()
{
    m_views.setDynamicView(m_outlets.manualV);
    m_outlets.mainwindow->setWindowTitle(tr("Ventaro - Manual Mode"));
    setModeDisplay(false);
    m_validate = 0;
}

void AutomaticControl::selectManual()
{
    // There are three cases. If the controller is stopped, only the view changes. If it runs and
    // NSTA is 0, only the warning shows. If it runs and NSTA is set, it stops without writing a
    // speed and the view changes.
    if (m_settings.integerForKey(key::mode) != 0) {
        showManual();
        return;
    }
    if (m_settings.integerForKey(key::NSTA) == 0) {
        warningMode();
        return;
    }
    endTimer();
    m_settings.setObject(key::mode, 1);
    setRunningDisplay(false);
    notice(false);
    showManual();
}

void AutomaticControl::warningMode()
{
    QApplication::setActiveWindow(m_outlets.mainwindow);
    // A sheet on a minimised window would wait where nobody sees it.
    const bool asSheet = WindowActions::isOnScreen(m_outlets.mainwindow);
    // Asked again after the window was minimised or brought back, the one
    // warning moves to where it can be seen.
    closeIfLoaded(asSheet ? m_outlets.worningpanelbar : m_outlets.worningpanel);
    if (asSheet) {
        m_outlets.worningpanel->open();
        return;
    }
    m_outlets.worningpanelbar->show();
    m_outlets.worningpanelbar->raise();
    m_outlets.worningpanelbar->activateWindow();
}

void AutomaticControl::abortWarning()
{
    // Whichever form the warning took: the main window may have been
    // minimised or brought back since it was shown.
    closeIfLoaded(m_outlets.worningpanel);
    closeIfLoaded(m_outlets.worningpanelbar);
}

void AutomaticControl::stopAutomator()
{
    // activeAutomator() sets "mode" to 1 first, so selectManual() finds the controller stopped and
    // switches the view without showing the warning again.
    activeAutomator();
    selectManual();
    abortWarning();
}

void AutomaticControl::resetStaleMode()
{
    if (m_settings.integerForKey(key::mode) != 0)
        return;
    // Automatic control was running when the application last ended without
    // quitting properly; it starts stopped.
    endTimer();
    m_settings.setObject(key::mode, 1);
    setRunningDisplay(false);
}

// Unlike activeAutomator(), this writes no speed and updates neither the display nor the
// notification.
void AutomaticControl::stopForQuit()
{
    if (m_settings.integerForKey(key::mode) != 0)
        return;
    endTimer();
    m_settings.setObject(key::mode, 1);
}

void AutomaticControl::suspend()
{
    // "mode" stays 0, so resume() can tell that the controller was running.
    if (m_settings.integerForKey(key::mode) == 0)
        endTimer();
}

bool AutomaticControl::resume()
{
    // Both conditions are needed: a controller left running while manual mode is shown stays
    // stopped.
    if (m_settings.integerForKey(key::mode) != 0 || m_validate != 1)
        return false;
    // The first step comes with the timer: the readings right after waking may
    // not be settled yet.
    startTimer(false);
    return true;
}

} // namespace ventaro
