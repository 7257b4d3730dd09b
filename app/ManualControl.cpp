/*
 * Keeps the manual-mode speed controls bound to the settings paths values.Minspeed1 and
 * values.Minspeed2, and writes minimum fan speeds to the SMC keys F0Mn and F1Mn through
 * PrivilegedWriter. Each apply entry point finally goes through writeSpeeds, which sends only
 * speeds the machine profile allows and merges the per-write callbacks with ended(). After each
 * write pass, and also when applyDefault has nothing to write, the selected temperature unit is
 * saved to the settings. Only the first fan's controls are bound until setUpSpeedControls finds a
 * second fan.
 */
#include "ManualControl.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <memory>

#include "Binder.h"
#include "Logging.h"
#include "NumberAdditions.h"
#include "Outlets.h"
#include "PrivilegedWriter.h"
#include "Record.h"
#include "Settings.h"
#include "SettingsKeys.h"

namespace ventaro {

namespace {

const QString kMinspeed1Path = QStringLiteral("values.Minspeed1");
const QString kMinspeed2Path = QStringLiteral("values.Minspeed2");

// One callback for `count` writes: `done` hears the worst outcome once all have
// ended (at once when there are none).
PrivilegedWriter::Done ended(int count, PrivilegedWriter::Done done)
{
    // With no callback to notify, the writer receives an empty Done.
    if (!done)
        return {};
    if (count == 0) {
        // When no write is made, the caller hears Written at once. An empty callback is returned,
        // because nothing will call it.
        done(PrivilegedWriter::Outcome::Written);
        return {};
    }
    struct Tally
    {
        int left;
        PrivilegedWriter::Outcome worst = PrivilegedWriter::Outcome::Written;
        PrivilegedWriter::Done done;
    };
    auto tally =
        std::make_shared<Tally>(Tally{count, PrivilegedWriter::Outcome::Written, std::move(done)});
    // Every copy of the returned callback shares one Tally. For example, with count 2 the first
    // outcome lowers `left` to 1; the second lowers it to 0 and calls done with the larger of the
    // two outcomes. std::max relies on worse outcomes having larger enum values.
    return [tally](PrivilegedWriter::Outcome outcome) {
        tally->worst = std::max(tally->worst, outcome);
        if (--tally->left == 0)
            tally->done(tally->worst);
    };
}

} // namespace

ManualControl::ManualControl(const Outlets& outlets, Binder& binder, Settings& settings,
                             MachineProfile profile, PrivilegedWriter& writer,
                             RecordController* temperatures, QObject* parent)
    : QObject(parent), m_outlets(outlets), m_binder(binder), m_settings(settings),
      m_profile(std::move(profile)), m_writer(writer), m_temperatures(temperatures)
{
    connect(m_outlets.applybutton, &QPushButton::clicked, this, [this] { apply(); });
    connect(m_outlets.syncslider, &QCheckBox::toggled, this, &ManualControl::sync_sliders);
}

void ManualControl::setUpSpeedControls()
{
    const Outlets& o = m_outlets;
    const int low = m_profile.minimumSpeed();
    const int high = m_profile.maxspeed;
    // Qt widgets clamp values to their range, so the ranges are set before binding. Otherwise the
    // bound speed would be cut to the default range.
    o.slider1->setRange(low, high);
    o.field1->setRange(low, high);
    m_binder.bind(o.slider1, kMinspeed1Path);
    m_binder.bind(o.field1, kMinspeed1Path);
    if (m_profile.hasSecondFan()) {
        o.slider2->setRange(low, high);
        o.field2->setRange(low, high);
        bindSecondFan();
        return;
    }
    // On a one-fan machine the second fan's controls are disabled and field2 is pinned at 0. The
    // fan2Box container is optional in the form.
    o.slider2->setEnabled(false);
    o.field2->setEnabled(false);
    o.syncslider->setEnabled(false);
    if (auto* box = o.manualV->findChild<QWidget*>(QStringLiteral("fan2Box")))
        box->setEnabled(false);
    o.field2->setRange(0, 0);
    o.field2->setValue(0);
}

void ManualControl::bindSecondFan()
{
    // The second fan's controls follow the check box's remembered state. Unlike
    // toggling the box, starting up never copies the first fan's speed over the
    // second's: the user's own second-fan speed survives a restart.
    const QSignalBlocker quiet(m_outlets.syncslider);
    m_binder.bind(m_outlets.syncslider, QStringLiteral("values.") + key::SyncSliders);
    // While synced, the second fan's controls show and edit the first fan's stored speed.
    const QString& path = m_outlets.syncslider->isChecked() ? kMinspeed1Path : kMinspeed2Path;
    m_binder.bind(m_outlets.field2, path);
    m_binder.bind(m_outlets.slider2, path);
}

void ManualControl::sync_sliders()
{
    if (m_outlets.syncslider->isChecked()) {
        m_binder.bind(m_outlets.field2, kMinspeed1Path);
        m_binder.bind(m_outlets.slider2, kMinspeed1Path);
        return;
    }
    m_binder.bind(m_outlets.slider2, kMinspeed2Path);
    m_binder.bind(m_outlets.field2, kMinspeed2Path);
    // Unchecking the box starts the second fan's own setting from the speed the two fans just
    // shared.
    m_settings.setObject(key::Minspeed2, m_settings.object(key::Minspeed1));
}

void ManualControl::apply(PrivilegedWriter::Done done)
{
    const int first = m_settings.integerForKey(key::Minspeed1);
    // While synced, the stored Minspeed2 is ignored and both fans get the first fan's speed.
    const int second =
        m_outlets.syncslider->isChecked() ? first : m_settings.integerForKey(key::Minspeed2);
    writeSpeeds(first, second, std::move(done));
}

void ManualControl::applySpeed(int rpm, PrivilegedWriter::Done done)
{
    m_settings.setObject(key::Minspeed1, rpm);
    // While synced, apply() takes the second speed from Minspeed1, so Minspeed2 only needs
    // updating when the fans are unsynced.
    if (m_profile.hasSecondFan() && !m_outlets.syncslider->isChecked())
        m_settings.setObject(key::Minspeed2, rpm);
    apply(std::move(done));
}

void ManualControl::applyDefault()
{
    // Restores both fans to the profile's minspeed and gives no completion callback.
    if (m_profile.minspeed) {
        writeSpeeds(*m_profile.minspeed, *m_profile.minspeed);
        return;
    }
    // Without a minimum speed in the profile there is nothing to restore; the
    // unit is kept all the same.
    qCDebug(lcSmc) << "the machine's profile has no minimum speed: nothing restored";
    saveUnit();
}

void ManualControl::applyAtValue(int rpm)
{
    writeSpeeds(rpm, rpm);
}

void ManualControl::applyAtValueIn(int rpm)
{
    writeSpeeds(rpm, rpm);
}

void ManualControl::writeSpeeds(int first, int second, PrivilegedWriter::Done done)
{
    const bool writesFirst = m_profile.allows(first);
    // The second speed is considered only on two-fan machines. For example, if the first speed is
    // out of range and the second is allowed, the count is 1 and done hears the single write's
    // outcome. If both are out of range, the count is 0 and done hears Written at once.
    const bool writesSecond = m_profile.hasSecondFan() && m_profile.allows(second);
    if (!writesFirst)
        qCDebug(lcSmc) << "fan 1 speed" << first << "is outside the machine's range: not written";
    if (m_profile.hasSecondFan() && !writesSecond)
        qCDebug(lcSmc) << "fan 2 speed" << second << "is outside the machine's range: not written";
    const PrivilegedWriter::Done each =
        ended(int(writesFirst) + int(writesSecond), std::move(done));
    if (writesFirst)
        m_writer.setKey_external(QStringLiteral("F0Mn"), tohex(first), each);
    if (writesSecond)
        m_writer.setKey_external(QStringLiteral("F1Mn"), tohex(second), each);
    // The unit is saved right after the writes are handed to the writer, without waiting for
    // `each` to report.
    saveUnit();
}

void ManualControl::saveUnit()
{
    // The unit is stored as the index of the selected temperature record, and synchronize() is
    // called at once afterwards.
    m_settings.setObject(key::Unit, m_temperatures->selectionIndex());
    m_settings.synchronize();
}

} // namespace ventaro
