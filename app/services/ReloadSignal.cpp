// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReloadSignal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "Logging.h"

namespace ventaro {

namespace {

// The handler may only do async-signal-safe work: a byte into a socket that
// the event loop watches.
int g_reloadSockets[2] = {-1, -1};

extern "C" void forwardReload(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_reloadSockets[0], &byte, 1);
    errno = saved;
}

} // namespace

ReloadSignal::ReloadSignal(QObject* parent) : QObject(parent)
{
    if (g_reloadSockets[0] != -1)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_reloadSockets) !=
        0) {
        qCWarning(lcStartup) << "SIGHUP cannot reload the settings:" << strerror(errno);
        return;
    }
    m_notifier = new QSocketNotifier(g_reloadSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ReloadSignal::readSignal);
    struct sigaction action = {};
    action.sa_handler = forwardReload;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGHUP, &action, nullptr);
}

ReloadSignal::~ReloadSignal()
{
    if (!m_notifier)
        return;
    // Late in the way out a reload has nothing left to apply.
    ::signal(SIGHUP, SIG_IGN);
    delete m_notifier;
    ::close(g_reloadSockets[0]);
    ::close(g_reloadSockets[1]);
    g_reloadSockets[0] = g_reloadSockets[1] = -1;
}

void ReloadSignal::readSignal()
{
    // Several signals before the loop came round ask for one reload.
    char bytes[64];
    bool asked = false;
    while (::read(g_reloadSockets[1], bytes, sizeof(bytes)) > 0)
        asked = true;
    if (asked)
        emit reloadRequested();
}

} // namespace ventaro
