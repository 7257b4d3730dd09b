// Automatic control: the selected mode and the controller that sets the fans'
// minimum speed from the CPU temperature every 20 seconds.
#pragma once

#include <QObject>

class QTimer;

namespace ventaro {

class Settings;
struct Outlets;

class AutomaticControl : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 20000;

    AutomaticControl(const Outlets& outlets, Settings& settings, QObject* parent = nullptr);

    // The selected mode: 1 automatic, 0 manual.
    int VALIDATE() const { return m_validate; }
    // The repeating timer while the controller runs; nullptr otherwise.
    QTimer* automatorTimer() const { return m_automatorTimer; }

    // A controller left running by an earlier process starts stopped.
    void resetStaleMode();
    // Ends a running controller without writing anything (the way out).
    void stopForQuit();

private:
    void endTimer();

    const Outlets& m_outlets;
    Settings& m_settings;
    int m_validate = 0;
    QTimer* m_automatorTimer = nullptr;
};

} // namespace ventaro
