// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a caller on the system bus may take one action, as polkit decides.
//
// checkAuthorization() answers through its callback exactly once, on the thread
// that asked, and never blocks the event loop meanwhile: polkit may first ask
// the caller's user for a password through their authentication agent. A caller
// whose connection belongs to root is authorized without asking polkit. When
// the answer cannot be had (no polkit, no reply in time, the caller gone), the
// callback receives Failed with the reason; a caller is then not authorized
// either. A caller that has too many checks waiting already (or when too many
// wait in all) receives Busy at once, without polkit being asked: a caller
// whose authentication dialogue stays open cannot make others wait.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QDBusConnection;

namespace ventaro {

class PolkitAuthority : public QObject
{
    Q_OBJECT

public:
    enum class Decision { Authorized, NotAuthorized, Failed, Busy };
    struct Answer
    {
        Decision decision = Decision::Failed;
        // Why the caller is not authorized, for the log and the caller's error;
        // empty when authorized.
        QString reason;
    };
    using Callback = std::function<void(const Answer&)>;

    using QObject::QObject;
    ~PolkitAuthority() override = default;

    // Asks about the caller whose unique name on the system bus is `systemBusName`.
    virtual void checkAuthorization(const QString& systemBusName, Callback done) = 0;
};

// polkit on the system bus, deciding on `actionId`.
std::unique_ptr<PolkitAuthority> createPolkitAuthority(const QString& actionId,
                                                       QObject* parent = nullptr);

} // namespace ventaro
