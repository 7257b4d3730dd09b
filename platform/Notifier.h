// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notifications, as the controller sees them.
//
// The application registers once with its name and the names of its notices; a
// notice is then posted with a title, a description, one of the registered names,
// a priority from -2 (very low) to 2 (emergency) and a sticky flag. Posting is
// fire-and-forget: failures are logged, never reported to the caller.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace ventaro {

class Notifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~Notifier() override = default;

    // A notification service exists on this desktop (running now or startable).
    virtual bool isInstalled() const = 0;
    // The notification service is running now.
    virtual bool isRunning() const = 0;

    // The registration dictionary:
    //   "ApplicationName"      string  shown as the source of every notice
    //   "AllNotifications"     list of strings  every notice name the application uses
    //   "DefaultNotifications" list of strings  the names shown unless the user turns them off
    // A later registration replaces an earlier one.
    virtual void registerApplication(const QVariantMap& registration) = 0;

    // Posts a notice. Notices posted before registration, or whose name is not in
    // "AllNotifications" and "DefaultNotifications", are not shown.
    virtual void notify(const QString& title, const QString& description,
                        const QString& notificationName, int priority, bool sticky) = 0;
};

} // namespace ventaro
