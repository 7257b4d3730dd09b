// SPDX-License-Identifier: GPL-3.0-or-later
// The frames that smc-emulator and its clients exchange over an abstract Unix
// socket. Both ends run on one machine: integers are in native byte order.
//
// Every frame is a FrameHeader followed by `length` payload bytes. A client
// sends requests, one or several together, and reads one reply for each; the
// server answers in order.
//
//   Call     request: CallRequest (selector + 80-byte block)
//            reply:   CallReply   (kernel return code + 80-byte block)
//   Info     request: empty
//            reply:   text, "key=value" lines ("model=MacBookPro8,1")
//   Control  request: text command ("state", "load=0.8", "ambient=22")
//            reply:   text; op Control on success, op Error on failure
//   Error    reply only: text saying what was wrong with the request
//
// A payload longer than kMaxPayload, or a stream that cannot be parsed any
// more, makes the server close the connection.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SMC.h"

namespace ventaro::emulator_protocol {

inline constexpr const char* kDefaultSocketName = "ventaro-smc";

enum class Op : std::uint32_t {
    Call = 1,
    Info = 2,
    Control = 3,
    Error = 0xffff,
};

struct FrameHeader
{
    std::uint32_t op;
    std::uint32_t length;
};
static_assert(sizeof(FrameHeader) == 8);

struct CallRequest
{
    std::uint32_t selector;
    SMCKeyData block;
};
static_assert(sizeof(CallRequest) == 84);

struct CallReply
{
    std::int32_t result;
    SMCKeyData block;
};
static_assert(sizeof(CallReply) == 84);

inline constexpr std::uint32_t kMaxPayload = 4096;

} // namespace ventaro::emulator_protocol
