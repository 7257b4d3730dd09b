// The socket side: an abstract Unix socket, a single-threaded epoll loop with
// non-blocking connections (one slow client never stalls the others), and the
// peer's uid taken from the kernel (SO_PEERCRED) for every connection.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Emulator.h"
#include "FrameSession.h"

namespace ventaro::emulator {

class Server
{
public:
    explicit Server(Emulator& emulator) : emulator_(emulator) {}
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
    struct Connection
    {
        int fd;
        FrameSession session;
        bool closing = false;
        bool wantsWrite = false;
    };

    void acceptAll();
    void readFrom(Connection& connection);
    void writeTo(Connection& connection);
    void updateInterest(Connection& connection);
    void close(int fd);

    Emulator& emulator_;
    int listenFd_ = -1;
    int epollFd_ = -1;
    std::map<int, std::unique_ptr<Connection>> connections_;
    std::function<void(const std::string&)> log_;
};

} // namespace ventaro::emulator
