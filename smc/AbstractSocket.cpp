// SPDX-License-Identifier: GPL-3.0-or-later
#include "AbstractSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

namespace ventaro::smc {

// An abstract address is a NUL in sun_path[0] followed by the name bytes, so sun_path needs one
// byte more than kMaxSocketName. The name "smc" gives length offsetof(sun_path) + 1 + 3.
bool abstractSocketAddress(std::string_view name, sockaddr_un& address, socklen_t& length)
{
    if (name.empty() || name.size() > kMaxSocketName) {
        return false;
    }
    // Zeroing puts the leading NUL at sun_path[0] in place.
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // The leading NUL makes the name abstract; the length, not a terminator, ends it.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return true;
}

bool setSocketTimeout(int fd, int timeoutMs)
{
    timeoutMs = std::max(timeoutMs, 1); // zero would mean no timeout at all
    // Split into seconds and microseconds: 2500 ms becomes 2 s and 500000 µs.
    const timeval timeout{timeoutMs / 1000, static_cast<suseconds_t>(timeoutMs % 1000) * 1000};
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) == 0 &&
           ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout)) == 0;
}

int connectAbstractSocket(std::string_view name, int timeoutMs)
{
    sockaddr_un address{};
    socklen_t length = 0;
    if (!abstractSocketAddress(name, address, length)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // Before connecting: a full backlog of a stopped server blocks connect too.
    if (timeoutMs >= 0 && !setSocketTimeout(fd, timeoutMs)) {
        // errno is saved around close, which may change it, so the caller sees the error of the
        // call that failed.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a signal. A partial send
// carries on from where it stopped, and EINTR retries. A result of 0 counts as failure, so the
// loop cannot spin.
bool sendAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool receiveAll(int fd, void* data, std::size_t size, int timeoutMs)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        // The timeout bounds each wait for data, not the whole message. A peer sending one byte
        // every timeoutMs - 1 ms keeps the loop going. poll returning 0 means the time ran out.
        if (timeoutMs >= 0) {
            pollfd pfd{fd, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, timeoutMs);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                return false;
            }
        }
        const ssize_t got = ::recv(fd, bytes, size, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // recv returning 0 is the end of the stream before `size` bytes arrived.
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace ventaro::smc
