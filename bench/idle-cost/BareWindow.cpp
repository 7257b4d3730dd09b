// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for the application's idle cost: the least a Qt Widgets window
// that shows a reading every five seconds can cost. Closing the window hides it
// and the timer goes on, as the application's does.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QLabel window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setMinimumSize(320, 120);
    window.setAlignment(Qt::AlignCenter);
    QTimer timer;
    timer.setInterval(5000);
    const auto tick = [&window] {
        window.setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    };
    QObject::connect(&timer, &QTimer::timeout, &window, tick);
    tick();
    window.show();
    timer.start();
    return QApplication::exec();
}
