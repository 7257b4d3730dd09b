// SPDX-License-Identifier: GPL-3.0-or-later
#include "ManualView.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "Binder.h"
#include "ManualControl.h"
#include "SettingsKeys.h"

namespace ventaro {

namespace {

const QString kMinspeed1Path = QStringLiteral("values.") + key::Minspeed1;
const QString kMinspeed2Path = QStringLiteral("values.") + key::Minspeed2;

} // namespace

ManualView::ManualView(Widgets widgets, Binder& binder, ManualControl& manual,
                       std::function<void()> apply, QObject* parent)
    : QObject(parent), m_widgets(widgets), m_binder(binder), m_manual(manual)
{
    connect(m_widgets.apply, &QPushButton::clicked, this, [apply = std::move(apply)] { apply(); });
    connect(m_widgets.syncSliders, &QCheckBox::toggled, this, &ManualView::sync_sliders);
}

void ManualView::setUpSpeedControls()
{
    const Widgets& o = m_widgets;
    const MachineProfile& profile = m_manual.profile();
    const int low = profile.minimumSpeed();
    const int high = profile.maxspeed;
    o.slider1->setRange(low, high);
    o.field1->setRange(low, high);
    m_binder.bind(o.slider1, kMinspeed1Path);
    m_binder.bind(o.field1, kMinspeed1Path);
    if (profile.hasSecondFan()) {
        o.slider2->setRange(low, high);
        o.field2->setRange(low, high);
        bindSecondFan();
        return;
    }
    o.slider2->setEnabled(false);
    o.field2->setEnabled(false);
    o.syncSliders->setEnabled(false);
    if (o.secondFanBox)
        o.secondFanBox->setEnabled(false);
    o.field2->setRange(0, 0);
    o.field2->setValue(0);
}

void ManualView::bindSecondFan()
{
    // The second fan's controls follow the check box's remembered state. Unlike
    // toggling the box, starting up never copies the first fan's speed over the
    // second's: the user's own second-fan speed survives a restart.
    const QSignalBlocker quiet(m_widgets.syncSliders);
    m_binder.bind(m_widgets.syncSliders, QStringLiteral("values.") + key::SyncSliders);
    const QString& path = m_widgets.syncSliders->isChecked() ? kMinspeed1Path : kMinspeed2Path;
    m_binder.bind(m_widgets.field2, path);
    m_binder.bind(m_widgets.slider2, path);
}

void ManualView::sync_sliders()
{
    // The box's own state: its binding may store it only after this runs.
    const bool synced = m_widgets.syncSliders->isChecked();
    if (synced) {
        m_binder.bind(m_widgets.field2, kMinspeed1Path);
        m_binder.bind(m_widgets.slider2, kMinspeed1Path);
    } else {
        m_binder.bind(m_widgets.slider2, kMinspeed2Path);
        m_binder.bind(m_widgets.field2, kMinspeed2Path);
    }
    m_manual.sync_sliders(synced);
}

} // namespace ventaro
