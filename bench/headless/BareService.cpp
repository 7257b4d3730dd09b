// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for the headless service's memory: the least a Qt Core program
// that holds a bus connection and wakes every five seconds can take.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDateTime>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no system bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    QTimer timer;
    timer.setInterval(5000);
    qint64 last = 0;
    QObject::connect(&timer, &QTimer::timeout, &app,
                     [&last] { last = QDateTime::currentMSecsSinceEpoch(); });
    timer.start();
    return QCoreApplication::exec();
}
