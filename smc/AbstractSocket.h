// SPDX-License-Identifier: GPL-3.0-or-later
// Abstract Unix sockets, as smc-emulator and its clients use them. Any user may
// bind or connect to an abstract name: only SO_PEERCRED tells who is at the
// other end.
#pragma once

#include <cstddef>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>

namespace ventaro::smc {

inline constexpr std::size_t kMaxSocketName = sizeof(sockaddr_un::sun_path) - 1;

// The address of the abstract name; false when the name is empty or longer than kMaxSocketName.
bool abstractSocketAddress(std::string_view name, sockaddr_un& address, socklen_t& length);

// A connected stream socket, or -1 with errno set. With `timeoutMs` (if not
// negative), every blocking send and receive on it, and the connect itself,
// gives up after that long (EAGAIN): a stopped server cannot hang the caller.
int connectAbstractSocket(std::string_view name, int timeoutMs = -1);

// Sets the send and receive timeouts of a socket; false when the system refuses.
bool setSocketTimeout(int fd, int timeoutMs);

// Sends all of `data` (never raising SIGPIPE); false when the peer is gone.
bool sendAll(int fd, const void* data, std::size_t size);

// Receives exactly `size` bytes; false at the end of the stream, on an error, or
// when `timeoutMs` (if not negative) passes without data.
bool receiveAll(int fd, void* data, std::size_t size, int timeoutMs = -1);

} // namespace ventaro::smc
