// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServiceDeference.h"

#include <QLabel>
#include <QMainWindow>

#include <utility>

#include "AutomaticControl.h"
#include "InfoBar.h"
#include "ManualControl.h"
#include "PrivilegedWriter.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "StatusItems.h"
#include "SystemService.h"

namespace ventaro {

// Two connections are made on every build; those that depend on the service are made only when one
// is given. A service that already runs at construction is deferred to at once rather than on its
// next runningChanged.
ServiceDeference::ServiceDeference(SystemService* service, Controls controls,
                                   std::function<void()> applyStartSettings, QObject* parent)
    : QObject(parent), m_service(service), m_controls(controls),
      m_applyStartSettings(std::move(applyStartSettings))
{
    connect(&m_controls.automatic, &AutomaticControl::modeSelected, this,
            &ServiceDeference::modeSelected);
    // Whatever started this instance's controller meanwhile (the session
    // bus's object), it does not run beside the service. Queued: the start
    // finishes announcing itself first.
    connect(
        &m_controls.automatic, &AutomaticControl::runningChanged, this,
        [this](bool running) {
            if (running && defers())
                m_controls.automatic.resetStaleMode();
        },
        Qt::QueuedConnection);
    // With no service, defers() stays false, so every command below goes to this instance's own
    // controls.
    if (!m_service)
        return;
    connect(&m_controls.settings, &Settings::valueChanged, this, [this](const QString& changed) {
        if (changed == key::ControlSensor)
            controlSensorChanged();
    });
    connect(m_service, &SystemService::runningChanged, this, &ServiceDeference::serviceRunning);
    // isRunning() is optional: an unknown state counts as not running until runningChanged reports
    // otherwise.
    if (m_service->isRunning().value_or(false))
        serviceRunning(true);
}

ServiceDeference::~ServiceDeference()
{
    // The setting outlives this instance: it keeps this instance's own choice.
    restoreOwnControlSensor();
}

QString ServiceDeference::controlledByService()
{
    return tr("The Ventaro system service controls the fans. This window shows the readings; "
              "its controls ask the service, which may ask for an administrator password.");
}

// An empty optional (no answer from the bus yet) means this instance does not defer.
bool ServiceDeference::defers() const
{
    return m_service && m_service->isRunning().value_or(false);
}

void ServiceDeference::startOwnControl()
{
    // Kept so that each later end of the service applies the start settings again, not only the
    // first answer.
    m_startAsked = true;
    // Until the bus answers, the answer starts it.
    if (!m_service || m_service->isRunning() == false)
        m_applyStartSettings();
}

void ServiceDeference::serviceRunning(bool running)
{
    // The service ended: writes are allowed again (empty notice), the notices go, and this
    // instance's own sensor is back in the setting before the start settings are applied.
    if (!running) {
        m_controls.writer.refuseWrites({});
        m_controls.statusItems.setControlNotice({});
        delete m_notice;
        restoreOwnControlSensor();
        if (m_startAsked)
            m_applyStartSettings();
        return;
    }
    const QString notice = controlledByService();
    m_controls.writer.refuseWrites(notice);
    // Ended as a controller left over from an earlier process is: without the
    // stopped speed's write, which is the service's to make now.
    m_controls.automatic.resetStaleMode();
    m_controls.statusItems.setControlNotice(tr("The system service controls the fans."));
    if (!m_notice && m_controls.mainWindow) {
        m_notice = new QLabel(notice);
        m_notice->setObjectName(QStringLiteral("serviceNotice"));
        m_notice->setWordWrap(true);
        showInfoBar(m_controls.mainWindow, m_notice);
    }
    // Saved only on the first running report: a repeated one must not overwrite it with the
    // service's value, which the setting holds by then. An invalid QVariant records that nothing
    // was stored.
    if (!m_ownControlSensor)
        m_ownControlSensor = m_controls.settings.hasStoredValue(key::ControlSensor)
                                 ? m_controls.settings.object(key::ControlSensor)
                                 : QVariant();
    showServiceControlSensor();
}

void ServiceDeference::controlSensorChanged()
{
    // Changes made by putControlSensor also emit valueChanged; without the flag check the
    // service's own value would be sent back to it.
    if (!defers() || m_showingService)
        return;
    // Accepted or refused, the boxes show what the service follows then.
    m_service->setControlSensor(m_controls.settings.stringForKey(key::ControlSensor),
                                [self = QPointer(this)](const QString& error) {
                                    // The answer can arrive after this object is gone.
                                    if (!self)
                                        return;
                                    self->answered(error);
                                    self->showServiceControlSensor();
                                });
}

void ServiceDeference::showServiceControlSensor()
{
    m_service->readControlSensor([self = QPointer(this)](const QString& sensor) {
        // Checked again at the answer: if the service ended meanwhile, the own value is already
        // restored and must not be overwritten. An empty answer leaves the setting unchanged.
        if (self && self->defers() && !sensor.isEmpty())
            self->putControlSensor(sensor);
    });
}

void ServiceDeference::putControlSensor(const QVariant& sensor)
{
    // Raised only around the write, so the valueChanged it causes reaches controlSensorChanged
    // while the flag is set.
    m_showingService = true;
    m_controls.settings.setObject(key::ControlSensor, sensor);
    m_showingService = false;
}

void ServiceDeference::restoreOwnControlSensor()
{
    if (!m_ownControlSensor)
        return;
    // Taken out of the optional before it is put back, so a second call, such as the destructor
    // after the service ended, does nothing.
    const QVariant own = *std::exchange(m_ownControlSensor, std::nullopt);
    putControlSensor(own);
}

void ServiceDeference::answered(const QString& error)
{
    // An empty error resets the label to the base text, clearing an earlier error; otherwise the
    // error goes on its own line beneath it.
    if (m_notice)
        m_notice->setText(error.isEmpty() ? controlledByService()
                                          : controlledByService() + QLatin1Char('\n') + error);
}

void ServiceDeference::modeSelected(Mode mode)
{
    // Selecting a mode here writes nothing; the service is told of the choice.
    if (defers())
        m_service->selectMode(mode == Mode::Automatic ? QStringLiteral("auto")
                                                      : QStringLiteral("manual"),
                              [self = QPointer(this)](const QString& error) {
                                  if (self)
                                      self->answered(error);
                              });
}

void ServiceDeference::startStop()
{
    // Without the service, the command goes to this instance's automatic control.
    if (!defers()) {
        m_controls.automatic.activeAutomator();
        return;
    }
    m_service->toggleAutomaticControl([self = QPointer(this)](const QString& error) {
        if (self)
            self->answered(error);
    });
}

void ServiceDeference::apply()
{
    if (!defers()) {
        m_controls.manual.apply();
        return;
    }
    // The service sets both fans to one speed: the first fan's.
    applyAtValue(m_controls.settings.integerForKey(key::Minspeed1));
}

void ServiceDeference::applyAtValue(int rpm)
{
    if (!defers()) {
        m_controls.manual.applyAtValue(rpm);
        return;
    }
    // Each service call reports back through answered(), which only touches the notice label.
    m_service->setSpeed(rpm, [self = QPointer(this)](const QString& error) {
        if (self)
            self->answered(error);
    });
}

} // namespace ventaro
