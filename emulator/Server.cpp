// SPDX-License-Identifier: GPL-3.0-or-later
#include "Server.h"

#include <algorithm>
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

// A client that does not read its replies stops being read from here on.
constexpr std::size_t kMaxPendingOutput = 256 * 1024;
// Connections taken per wake-up: one peer connecting in a loop must not keep
// the loop from serving the others.
constexpr int kAcceptsPerWake = 64;
constexpr auto kRefusalLogInterval = std::chrono::minutes(1);

// Reads errno when called, so it must come straight after the failing call.
std::string errnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

// A descriptor of -1 was never opened. Connection sockets need no epoll removal here, because the
// epoll descriptor is closed as well.
Server::~Server()
{
    for (auto& [fd, connection] : connections_)
        ::close(fd);
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (epollFd_ >= 0)
        ::close(epollFd_);
}

// On failure, the descriptors already opened stay in the members and the destructor closes them.
// An empty string means success.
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
            return "socket name \"" + name +
                   "\" is already in use (is another smc-emulator running?)";
        return errnoText("bind");
    }
    if (::listen(listenFd_, 128) != 0)
        return errnoText("listen");
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0)
        return errnoText("epoll_create1");
    epoll_event event{};
    // Level-triggered, so connections left over after kAcceptsPerWake make the next epoll_wait
    // return again.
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
        // Blocks while no deadline is pending; otherwise it wakes when the earliest one falls due.
        const int ready = ::epoll_wait(epollFd_, events, 64, millisecondsToNextDeadline());
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return errnoText("epoll_wait");
        }
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            // A stop returns at once and leaves the rest of the batch unserved.
            if (fd == stopFd)
                return {};
            if (fd == listenFd_) {
                acceptAll();
                continue;
            }
            auto it = connections_.find(fd);
            // A connection closed earlier in this batch is no longer in the map.
            if (it == connections_.end())
                continue;
            Connection& connection = *it->second;
            if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))
                readFrom(connection);
            // readFrom can close and destroy the connection, so the map is checked again before
            // the reference is used.
            if (connections_.count(fd) && (events[i].events & EPOLLOUT))
                writeTo(connection);
        }
        closeOverdue();
    }
}

void Server::acceptAll()
{
    for (int accepted = 0; accepted < kAcceptsPerWake; ++accepted) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                log(errnoText("accept"));
            return;
        }
        ucred credentials{};
        socklen_t size = sizeof credentials;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
            ::close(fd);
            continue;
        }
        const Peer peer{credentials.uid, credentials.pid};
        // Users who may control the machine are kept out of the shared count.
        const bool reserved = emulator_.mayControl(peer);
        if (!admits(peer, reserved)) {
            ::close(fd);
            continue;
        }
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            continue;
        }
        connections_.emplace(
            fd, std::make_unique<Connection>(fd, FrameSession(emulator_, peer), reserved));
        // Counted only once registered, matching the decrements in close.
        ++perUser_[peer.uid];
        if (!reserved)
            ++unreserved_;
    }
}

// The per-uid cap holds for everyone. The shared cap counts and limits only unreserved
// connections. Example with the defaults: at 512 unreserved connections a new unreserved peer is
// refused, but a reserved one still gets in if its uid has fewer than 32 open.
bool Server::admits(const Peer& peer, bool reserved)
{
    const auto it = perUser_.find(peer.uid);
    const std::size_t open = it == perUser_.end() ? 0 : it->second;
    std::string full;
    if (open >= limits_.perUser)
        full = "uid " + std::to_string(peer.uid) + " already has " + std::to_string(open) +
               " connections open";
    else if (!reserved && unreserved_ >= limits_.maxConnections)
        full = std::to_string(unreserved_) + " connections of other users are open";
    if (full.empty())
        return true;
    // A peer that keeps trying must not flood the log: once a minute per user.
    const auto now = std::chrono::steady_clock::now();
    // Entries older than the interval are dropped first. So emplace succeeds, and logs, only when
    // this uid had no refusal logged within the interval, and the map holds only recently refused
    // uids.
    std::erase_if(lastRefusalLogged_,
                  [&](const auto& entry) { return now - entry.second >= kRefusalLogInterval; });
    if (lastRefusalLogged_.emplace(peer.uid, now).second)
        log("refusing connections from uid " + std::to_string(peer.uid) + ": " + full);
    return false;
}

// At most four reads of 16 KiB per wake. End of stream, a hard error or a session that refuses the
// data marks the connection closing instead of closing it, so replies already queued can still go
// out.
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
            // A retry after EINTR still uses up one of the four rounds.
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
    // Done before writeTo, which may close the connection and remove it.
    trackDeadline(connection);
    writeTo(connection);
}

void Server::trackDeadline(Connection& connection)
{
    // A peer that sends part of a frame and stops, or never takes the replies
    // of a connection being closed, would hold its connection for good.
    const bool waiting = connection.closing || connection.session.midFrame();
    const bool progressed = connection.session.frames() != connection.framesAtDeadline;
    // The deadline is dropped when nothing is awaited. It is also dropped when a frame has
    // finished since it was set, unless the connection is closing, so a closing connection's
    // deadline is never extended. Example: half a frame at T arms T + 2 s. If a later read
    // completes that frame and starts another, a fresh deadline is set from now.
    if (connection.deadline && (!waiting || (progressed && !connection.closing))) {
        // The set is keyed by (time, fd), so erasing needs the exact pair that was stored.
        deadlines_.erase({*connection.deadline, connection.fd});
        connection.deadline.reset();
    }
    if (waiting && !connection.deadline) {
        connection.deadline = std::chrono::steady_clock::now() + limits_.frameDeadline;
        connection.framesAtDeadline = connection.session.frames();
        deadlines_.insert({*connection.deadline, connection.fd});
    }
}

void Server::closeOverdue()
{
    const auto now = std::chrono::steady_clock::now();
    // The set is ordered by time first and close removes each entry, so the loop ends at the first
    // deadline still in the future.
    while (!deadlines_.empty() && deadlines_.begin()->first <= now)
        close(deadlines_.begin()->second);
}

int Server::millisecondsToNextDeadline() const
{
    if (deadlines_.empty())
        return -1; // nothing to do until someone asks
    // Rounding up keeps epoll_wait from waking just before the deadline and spinning. A deadline
    // already past gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadlines_.begin()->first - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void Server::writeTo(Connection& connection)
{
    while (!connection.session.pending().empty()) {
        const auto pending = connection.session.pending();
        // MSG_NOSIGNAL turns a vanished peer into an error return here instead of a SIGPIPE.
        const ssize_t sent = ::send(connection.fd, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // close destroys the connection, so nothing may touch it afterwards.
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

// Reading pauses while the connection is closing or its unsent replies exceed kMaxPendingOutput.
// EPOLLOUT is requested only while replies wait. Example: a closing connection with replies left
// is watched for EPOLLOUT alone.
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

// The single teardown. It undoes the deadline, the per-uid and unreserved counts and the epoll
// registration, then closes the socket and destroys the Connection, so callers must not use their
// reference afterwards.
void Server::close(int fd)
{
    const auto it = connections_.find(fd);
    if (it == connections_.end())
        return;
    const Connection& connection = *it->second;
    if (connection.deadline)
        deadlines_.erase({*connection.deadline, fd});
    const uid_t uid = connection.session.peer().uid;
    // A uid's entry is removed at zero, so perUser_ holds only uids with open connections.
    if (auto user = perUser_.find(uid); user != perUser_.end() && --user->second == 0)
        perUser_.erase(user);
    if (!connection.reserved)
        --unreserved_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    connections_.erase(it);
}

void Server::log(const std::string& line) const
{
    if (log_)
        log_(line);
}

} // namespace ventaro::emulator
