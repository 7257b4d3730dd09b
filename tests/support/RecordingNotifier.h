// SPDX-License-Identifier: GPL-3.0-or-later
// A Notifier for tests: remembers the registration and every notice, shows nothing.
// Installed and running are settable, so start-up's handling of a missing or
// stopped notification service can be driven.
#pragma once

#include "Notifier.h"

#include <QList>

namespace ventaro {

class RecordingNotifier : public Notifier
{
public:
    struct Notice
    {
        QString title;
        QString description;
        QString name;
        int priority = 0;
        bool sticky = false;
    };

    using Notifier::Notifier;

    bool isInstalled() const override { return installed; }
    bool isRunning() const override { return running; }
    void registerApplication(const QVariantMap& r) override
    {
        registration = r;
        ++registrations;
    }
    void notify(const QString& title, const QString& description, const QString& notificationName,
                int priority, bool sticky) override
    {
        notices.append({title, description, notificationName, priority, sticky});
    }

    bool installed = true;
    bool running = true;
    QVariantMap registration;
    int registrations = 0;
    QList<Notice> notices;
};

} // namespace ventaro
