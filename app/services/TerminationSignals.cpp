// SPDX-License-Identifier: GPL-3.0-or-later
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "Logging.h"

namespace ventaro {

namespace {

// The handler may only do async-signal-safe work: it writes the signal number
// into a socket that the event loop watches.
int g_signalSockets[2] = {-1, -1};
// The same list is used to install the handlers and to reset them in the destructor.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void forwardSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to read, so it is
    // restored. The socket is non-blocking: when it is full, the write fails at once and that byte
    // is dropped.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_signalSockets[0], &byte, 1);
    errno = saved;
}

// atexit() takes a plain function: it finds the live UnexpectedExit's words here.
std::function<void()>* g_lastWords = nullptr;

extern "C" void sayLastWords()
{
    // The pointer is cleared before the words run, so they run at most once even if exit() is
    // reached again while they run.
    std::function<void()>* words = std::exchange(g_lastWords, nullptr);
    if (!words)
        return;
    const QCoreApplication* application = QCoreApplication::instance();
    // With no application object, or when called from a thread other than the application's, the
    // words are skipped.
    if (!application || QThread::currentThread() != application->thread()) {
        // Another thread's exit(): the main thread's objects are not ours to use.
        qCWarning(lcStartup) << "the process ends from another thread: the way out is skipped";
        return;
    }
    (*words)();
}

} // namespace

UnexpectedExit::UnexpectedExit(std::function<void()> lastWords) : m_lastWords(std::move(lastWords))
{
    // Static objects made after the registration are destroyed before the last
    // words: the logging categories they write to are made now.
    for (const QLoggingCategory* category :
         {&lcSmc(), &lcMonitor(), &lcStartup(), &lcWindows(), &lcNotify(), &lcBundle(),
          &lcSettings(), &lcBinder(), &lcMachines(), &lcPower(), &lcAuth(), &lcKeychain(),
          &lcLogin(), &lcUpdate(), &lcTray()})
        Q_UNUSED(category)
    static const bool registered = std::atexit(sayLastWords) == 0;
    if (!registered) {
        qCWarning(lcStartup) << "cannot watch for exit(): losing the display skips the way out";
        return;
    }
    // atexit registration happens once per process, through the static. Each instance only points
    // the global at its own words, and the destructor clears the global only while it still points
    // there.
    g_lastWords = &m_lastWords;
}

UnexpectedExit::~UnexpectedExit()
{
    if (g_lastWords == &m_lastWords)
        g_lastWords = nullptr;
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // The quit filter is installed on every construction, even when the signal sockets already
    // exist.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
    // If the sockets already exist, this instance gets no notifier: isInstalled() is false and its
    // destructor leaves the handlers alone.
    if (g_signalSockets[0] != -1)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalSockets) !=
        0) {
        qCWarning(lcStartup) << "termination signals will end the process at once:"
                             << strerror(errno);
        return;
    }
    // The event loop reads end [1], while the handler writes to end [0].
    m_notifier = new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);

    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // The default handlers are restored before the sockets close, so a signal that comes later
    // ends the process instead of reaching a closed descriptor.
    for (int signalNumber : kSignals)
        ::signal(signalNumber, SIG_DFL);
    delete m_notifier;
    ::close(g_signalSockets[0]);
    ::close(g_signalSockets[1]);
    g_signalSockets[0] = g_signalSockets[1] = -1;
}

bool TerminationSignals::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
        return false;
    qCInfo(lcStartup) << "asked to quit by the desktop: quitting";
    emit terminationRequested(0);
    // Returning true consumes the Quit event, so the application does not quit on its own;
    // terminationRequested(0) leads the way out instead.
    return true;
}

void TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    // The socket is non-blocking, so the loop drains every pending byte and stops when read()
    // finds no more. It emits once for each signal received.
    while (::read(g_signalSockets[1], &byte, 1) == 1) {
        qCInfo(lcStartup) << "signal" << byte << "received: quitting";
        emit terminationRequested(byte);
    }
}

} // namespace ventaro
