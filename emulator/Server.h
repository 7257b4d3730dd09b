// SPDX-License-Identifier: GPL-3.0-or-later
// The socket side: an abstract Unix socket, a single-threaded epoll loop with
// non-blocking connections (one slow client never stalls the others), and the
// peer's uid taken from the kernel (SO_PEERCRED) for every connection.
//
// Any local user may connect, so no user may hold the server for the others:
// each uid has a bounded share of the connections, the users who may change
// the machine (root, --writer-uid, the emulator's own user) are never crowded
// out by the rest, and a connection that starts a frame must finish it soon.
// The loop sleeps until a request comes or such a deadline falls due.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "Emulator.h"
#include "FrameSession.h"

namespace ventaro::emulator {

struct ServerLimits
{
    // Open connections of all the users who may not change the machine
    // together; those who may are held to their own share alone.
    std::size_t maxConnections = 512;
    // Open connections of one uid.
    std::size_t perUser = 32;
    // Time from a frame's first byte to its last (and for a connection being
    // closed, to its last reply taken): past it the connection is closed.
    std::chrono::milliseconds frameDeadline{2000};
};

class Server
{
public:
    explicit Server(Emulator& emulator, ServerLimits limits = {})
        : emulator_(emulator), limits_(limits)
    {}
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the abstract socket name. Empty on success, else what went wrong
    // ("... already in use" when another process holds the name).
    std::string listen(const std::string& name);

    // Serves until `stopFd` (a signalfd or eventfd, or -1 for none) becomes
    // readable. Returns an error text, empty after a clean stop.
    std::string run(int stopFd);

    void setLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }

private:
    using Time = std::chrono::steady_clock::time_point;

    struct Connection
    {
        Connection(int socket, FrameSession protocol, bool forMachineOwner)
            : fd(socket), session(std::move(protocol)), reserved(forMachineOwner)
        {}

        int fd;
        FrameSession session;
        bool reserved; // its user may change the machine
        bool closing = false;
        std::optional<Time> deadline;
        std::uint64_t framesAtDeadline = 0;
    };

    void acceptAll();
    bool admits(const Peer& peer, bool reserved);
    void readFrom(Connection& connection);
    void trackDeadline(Connection& connection);
    void closeOverdue();
    int millisecondsToNextDeadline() const;
    void writeTo(Connection& connection);
    void updateInterest(Connection& connection);
    void close(int fd);
    void log(const std::string& line) const;

    Emulator& emulator_;
    ServerLimits limits_;
    int listenFd_ = -1;
    int epollFd_ = -1;
    std::map<int, std::unique_ptr<Connection>> connections_;
    std::map<uid_t, std::size_t> perUser_;
    std::size_t unreserved_ = 0;
    std::map<uid_t, Time> lastRefusalLogged_;
    std::set<std::pair<Time, int>> deadlines_;
    std::function<void(const std::string&)> log_;
};

} // namespace ventaro::emulator
