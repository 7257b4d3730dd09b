// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutomaticControl.h"

#include <QTimer>

#include "Logging.h"
#include "ManualControl.h"
#include "Notifier.h"
#include "NumberAdditions.h"
#include "Record.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TemperatureBands.h"

namespace ventaro {

namespace {

// The speed automatic control leaves behind when it is stopped.
constexpr int kStoppedSpeed = 2000;
// With noise limiting, a fan faster than this is brought back to kQuietSpeed.
constexpr int kNoisySpeed = 3489;
// A fan faster than kNoisySpeed is moved straight to this speed when noise limiting applies,
// instead of by the usual fraction of the gap.
constexpr int kQuietSpeed = 3500;
// Any step whose magnitude is at most this many rpm becomes 0, so small gaps cause no write.
constexpr int kDeadBand = 79;
// Noise limiting applies only while the temperature is at or below this many degrees Celsius.
constexpr double kNoiseLimitCeiling = 75.0;

} // namespace

// Scales the speed linearly between minSpeed and maxSpeed over the temperatures from idleTemp - 15
// to maxTemp. For example, with idle 50 (so the low end is 35), max 80, 50 °C, and speeds from
// 2000 to 6000, the target is 2000 + 4000 × 15/45 ≈ 3333. Below the low end the result is
// minSpeed, and above maxTemp it is maxSpeed.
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

// Returns the rpm change for one step. Normally the step is a sixth of the gap to the target,
// truncated toward zero. With a target of 3333, a fan at 2500 moves by 138. A fan at 3000 would
// move by 55, which falls inside the dead band, so the step becomes 0.
int ControlStep::move() const
{
    const float goal = target();
    // With no measured speed, the whole target is returned, so measured + move equals the target.
    if (measured == 0)
        return static_cast<int>(goal);
    const bool limitNoise = noise && celsius <= kNoiseLimitCeiling;
    // With noise limiting and a fan at 4000, the step is 3500 - 4000 = -500, whatever the target.
    const int d = limitNoise && measured > kNoisySpeed
                      ? kQuietSpeed - measured
                      : static_cast<int>((goal - static_cast<float>(measured)) / 6.0f);
    return d >= -kDeadBand && d <= kDeadBand ? 0 : d;
}

AutomaticControl::AutomaticControl(Settings& settings, MachineProfile profile, SmcWrite write,
                                   ManualControl& manual, Notifier* notifier, Record* fans,
                                   RecordController* temperatures, TemperatureBands& bands,
                                   QObject* parent)
    : QObject(parent), m_settings(settings), m_profile(std::move(profile)),
      m_write(std::move(write)), m_manual(manual), m_notifier(notifier), m_fans(fans),
      m_temperatures(temperatures), m_bands(bands)
{
    m_display.windowTitle = tr("Ventaro - Manual Mode");
    m_display.menuItemState = tr("State: OFF");
    m_display.menuItemGo = tr("Start");
    m_display.itemMonitor = tr("Mode: Manual");
    showBand(m_bands.batteryBandApplies());
    connect(&m_bands, &TemperatureBands::bandChanged, this, [this](bool battery) {
        showBand(battery);
        emit displayChanged();
    });
}

void AutomaticControl::showBand(bool battery)
{
    m_display.bandNote = battery ? tr("On battery: quieter band") : QString();
}

bool AutomaticControl::isRunning() const
{
    return storedAs(ControllerState::Running);
}

bool AutomaticControl::storedAs(ControllerState state) const
{
    return m_settings.integerForKey(key::mode) == stored(state);
}

void AutomaticControl::store(ControllerState state)
{
    m_settings.setObject(key::mode, stored(state));
}

// Stores the readings for the next step and logs only when the followed sensor moves between
// giving a temperature and giving none, so a lasting outage is logged once.
void AutomaticControl::readingsChanged(const FanReadings& readings)
{
    m_lastReadings = readings;
    m_haveReadings = true;
    const bool known = readings.followedCelsius.has_value();
    if (known == m_followedKnown)
        return;
    m_followedKnown = known;
    if (known)
        qCInfo(lcMonitor).noquote()
            << "automatic control's sensor" << readings.followedKey
            << "reads a temperature again:" << *readings.followedCelsius << "°C";
    else
        qCWarning(lcMonitor).noquote() << "automatic control's sensor" << readings.followedKey
                                       << "reads no temperature: no step until it does";
}

// Runs once per timer tick. It builds a ControlStep from the last readings, the current
// temperature band and the profile, then writes a new speed only when the step is not 0.
void AutomaticControl::automator()
{
    if (!m_fans)
        return;
    ControlStep step;
    step.measured = static_cast<int>(m_lastReadings.rpm[0]);
    step.celsius = static_cast<int>(m_lastReadings.followedCelsius.value_or(0));
    const TemperatureBand band = m_bands.current();
    step.idleTemp = band.idle;
    step.maxTemp = band.max;
    step.noise = m_fans->value(QStringLiteral("noise")).toBool();
    step.minSpeed = m_profile.minimumSpeed();
    step.maxSpeed = m_profile.maxspeed;

    // A reading that failed shows as 0: taken at its word, 0 °C would send the
    // fans to their minimum while the CPU may be hot.
    if (m_haveReadings && (!m_lastReadings.rpmRead[0] || !m_lastReadings.temperatureRead)) {
        qCInfo(lcMonitor) << "the last readings failed: automatic control writes nothing";
        m_lastTarget.reset();
        emit targetChanged(step.measured);
        return;
    }
    // Not a temperature (no pass yet, a sensor waking up): a step from it
    // would send the fans to the floor or to full speed. Logged as it changes.
    if (!m_haveReadings) {
        m_lastTarget.reset();
        return;
    }
    if (!m_lastReadings.followedCelsius) {
        m_lastTarget.reset();
        emit targetChanged(step.measured);
        return;
    }
    const int move = step.move();
    // The target is emitted on every step, including a step of 0, but writeSpeed() is called only
    // for a non-zero step.
    const int speed = step.measured + move;
    m_lastTarget = speed;
    emit targetChanged(speed);
    qCDebug(lcMonitor) << "control step: T" << step.celsius << "of" << m_lastReadings.followedKey
                       << "R" << step.measured << "target" << step.target() << "move" << move;
    if (move == 0)
        return;
    writeSpeed(speed);
}

// A speed the profile does not allow is dropped before anything is stored or written. An allowed
// speed is encoded with tohex() and written to fan 0, and to fan 1 when the profile has a second
// fan.
void AutomaticControl::writeSpeed(int speed)
{
    if (!m_profile.allows(speed))
        return;
    m_lastWritten = speed;
    m_write(QStringLiteral("F0Mn"), tohex(speed), {});
    if (m_profile.hasSecondFan())
        m_write(QStringLiteral("F1Mn"), tohex(speed), {});
}

void AutomaticControl::startTimer(bool stepNow)
{
    // Deleting any earlier timer first keeps a single timer running. endTimer() also clears the
    // remembered target and the last written speed.
    endTimer();
    m_automatorTimer = new QTimer(this);
    m_automatorTimer->setInterval(kIntervalMs);
    connect(m_automatorTimer, &QTimer::timeout, this, &AutomaticControl::automator);
    m_automatorTimer->start();
    // A true stepNow takes one step at once instead of waiting a full interval.
    if (stepNow)
        automator();
}

void AutomaticControl::endTimer()
{
    delete m_automatorTimer;
    m_automatorTimer = nullptr;
    m_lastTarget.reset();
    m_lastWritten.reset();
}

// Updates the icon and menu texts, then emits runningChanged() and displayChanged().
void AutomaticControl::setRunningDisplay(bool running)
{
    m_display.statusImage = running ? QStringLiteral("icon16on.png") : QStringLiteral("icon16.png");
    m_display.menuItemState = running ? tr("State: ON") : tr("State: OFF");
    m_display.menuItemGo = running ? tr("Stop") : tr("Start");
    emit runningChanged(running);
    emit displayChanged();
}

void AutomaticControl::select(Mode mode)
{
    m_mode = mode;
    const bool automatic = mode == Mode::Automatic;
    m_display.windowTitle =
        automatic ? tr("Ventaro - Automatic Mode") : tr("Ventaro - Manual Mode");
    m_display.itemMonitor = automatic ? tr("Mode: Automatic") : tr("Mode: Manual");
    m_display.showsAutoMenu = automatic;
    // The mode text is set only when dockCheckMode is 1; otherwise it keeps its previous value.
    if (m_settings.integerForKey(key::dockCheckMode) == 1)
        m_display.modeText = automatic ? tr("AUTO") : tr("MANUAL");
    emit modeSelected(mode);
    emit displayChanged();
}

// Nothing is sent when the NAMS setting is off or there is no notifier.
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

// Toggles on the stored mode: a stored Stopped starts the timer, and a stored Running stops it and
// hands the fans to manual control at kStoppedSpeed. Any other stored value does nothing.
void AutomaticControl::activeAutomator()
{
    if (storedAs(ControllerState::Stopped)) {
        startTimer();
        store(ControllerState::Running);
        setRunningDisplay(true);
        notice(true);
    } else if (storedAs(ControllerState::Running)) {
        endTimer();
        store(ControllerState::Stopped);
        emit targetChanged(std::nullopt);
        setRunningDisplay(false);
        m_manual.applyAtValueIn(kStoppedSpeed);
        notice(false);
    }
}

void AutomaticControl::selectAuto()
{
    select(Mode::Automatic);
}

// When the controller is running and NSTA is 0, only the warning is asked for, and automatic
// control keeps running. Otherwise it stops before Manual is selected.
void AutomaticControl::selectManual()
{
    if (!isRunning()) {
        select(Mode::Manual);
        return;
    }
    if (m_settings.integerForKey(key::NSTA) == 0) {
        warningMode();
        return;
    }
    endTimer();
    store(ControllerState::Stopped);
    setRunningDisplay(false);
    notice(false);
    select(Mode::Manual);
}

void AutomaticControl::warningMode()
{
    emit warningWanted();
}

void AutomaticControl::abortWarning()
{
    emit warningDismissed();
}

// When the controller is running, activeAutomator() stops it first, so selectManual() then finds
// it stopped and selects Manual without asking for the warning.
void AutomaticControl::stopAutomator()
{
    activeAutomator();
    selectManual();
    abortWarning();
}

// Stores Stopped and updates the display, but sends no notice and does not apply the manual speed.
void AutomaticControl::resetStaleMode()
{
    if (!isRunning())
        return;
    // Automatic control was running when the application last ended without
    // quitting properly; it starts stopped.
    endTimer();
    store(ControllerState::Stopped);
    setRunningDisplay(false);
}

// Only stops the timer and stores Stopped. It updates no display and sends no notice.
void AutomaticControl::stopForQuit()
{
    if (!isRunning())
        return;
    endTimer();
    store(ControllerState::Stopped);
}

// The stored mode stays Running, which lets resume() start the timer again.
void AutomaticControl::suspend()
{
    if (isRunning())
        endTimer();
}

// Restarts only when the stored mode is Running and Automatic is selected. With the readings
// cleared, automator() writes nothing until readingsChanged() delivers a new pass.
bool AutomaticControl::resume()
{
    if (!isRunning() || m_mode != Mode::Automatic)
        return false;
    // The first step comes with the timer, and from a pass after the wake: the
    // readings right after waking may not be settled yet.
    m_lastReadings = {};
    m_haveReadings = false;
    startTimer(false);
    return true;
}

} // namespace ventaro
