// SPDX-License-Identifier: GPL-3.0-or-later
// SIGHUP as the request to read the settings again (the system service's
// reload), handled in the event loop. It takes SIGHUP over from
// TerminationSignals, which quits on it: make this one after that one.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace ventaro {

class ReloadSignal : public QObject
{
    Q_OBJECT

public:
    // Installs the handler for the life of this object; one instance at a time.
    explicit ReloadSignal(QObject* parent = nullptr);
    ~ReloadSignal() override;

signals:
    void reloadRequested();

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace ventaro
