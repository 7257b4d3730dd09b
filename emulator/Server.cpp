#include "Server.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "AbstractSocket.h"

namespace ventaro::emulator {

namespace {

// Beyond this many connections new ones are refused, so that the process
// never runs out of descriptors for the ones it serves.
constexpr std::size_t kMaxConnections = 512;
// A client that does not read its replies stops being read from here on.
constexpr std::size_t kMaxPendingOutput = 256 * 1024;
// How often the dynamics advance when nobody asks.
constexpr int kTickMilliseconds = 100;

std::string errnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

Server::~Server()
{
    for (auto& [fd, connection] : connections_)
        ::close(fd);
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (epollFd_ >= 0)
        ::close(epollFd_);
}

std::string Server::listen(const std::string& name)
{
    sockaddr_un address{};
    socklen_t length = 0;
    if (!smc::abstractSocketAddress(name, address, length))
        return "socket name must be 1 to " + std::to_string(smc::kMaxSocketName) + " characters";

    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return errnoText("socket");
    if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        if (errno == EADDRINUSE)
            return "socket name \"" + name + "\" is already in use (is another smc-emulator running?)";
        return errnoText("bind");
    }
    if (::listen(listenFd_, 128) != 0)
        return errnoText("listen");
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0)
        return errnoText("epoll_create1");
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listenFd_;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &event) != 0)
        return errnoText("epoll_ctl");
    return {};
}

std::string Server::run(int stopFd)
{
    if (epollFd_ < 0)
        return "not listening";
    if (stopFd >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = stopFd;
        if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, stopFd, &event) != 0)
            return errnoText("epoll_ctl");
    }
    epoll_event events[64];
    while (true) {
        const int ready = ::epoll_wait(epollFd_, events, 64, kTickMilliseconds);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return errnoText("epoll_wait");
        }
        emulator_.advance();
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            if (fd == stopFd)
                return {};
            if (fd == listenFd_) {
                acceptAll();
                continue;
            }
            auto it = connections_.find(fd);
            if (it == connections_.end())
                continue;
            Connection& connection = *it->second;
            if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))
                readFrom(connection);
            if (connections_.count(fd) && (events[i].events & EPOLLOUT))
                writeTo(connection);
        }
    }
}

void Server::acceptAll()
{
    while (true) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED && log_)
                log_(errnoText("accept"));
            return;
        }
        ucred credentials{};
        socklen_t size = sizeof credentials;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
            || connections_.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>(
            Connection{fd, FrameSession(emulator_, Peer{credentials.uid, credentials.pid})});
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            continue;
        }
        connections_.emplace(fd, std::move(connection));
    }
}

void Server::readFrom(Connection& connection)
{
    std::uint8_t buffer[16384];
    // Bounded per wake-up so that a client streaming requests shares the loop.
    for (int round = 0; round < 4; ++round) {
        const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (got == 0) {
            connection.closing = true;
            break;
        }
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                connection.closing = true;
            break;
        }
        if (!connection.session.receive({buffer, static_cast<std::size_t>(got)}))
            connection.closing = true;
        if (connection.closing || connection.session.pending().size() > kMaxPendingOutput)
            break;
    }
    writeTo(connection);
}

void Server::writeTo(Connection& connection)
{
    while (!connection.session.pending().empty()) {
        const auto pending = connection.session.pending();
        const ssize_t sent = ::send(connection.fd, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                close(connection.fd);
                return;
            }
            break;
        }
        connection.session.sent(static_cast<std::size_t>(sent));
    }
    if (connection.closing && connection.session.pending().empty()) {
        close(connection.fd);
        return;
    }
    if (connection.closing) {
        // Still flushing replies to a peer whose stream is broken or ended.
        ::shutdown(connection.fd, SHUT_RD);
    }
    updateInterest(connection);
}

void Server::updateInterest(Connection& connection)
{
    const bool backlog = !connection.session.pending().empty();
    epoll_event event{};
    event.data.fd = connection.fd;
    event.events = 0;
    if (!connection.closing && connection.session.pending().size() <= kMaxPendingOutput)
        event.events |= EPOLLIN;
    if (backlog)
        event.events |= EPOLLOUT;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_MOD, connection.fd, &event) != 0)
        close(connection.fd);
}

void Server::close(int fd)
{
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    connections_.erase(fd);
}

} // namespace ventaro::emulator
