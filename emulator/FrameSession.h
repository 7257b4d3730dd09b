// SPDX-License-Identifier: GPL-3.0-or-later
// One client connection's protocol state, without the socket: bytes in,
// replies and a keep-open decision out. The server feeds it what it reads;
// tests and the fuzzer feed it whatever they like.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "Emulator.h"

namespace ventaro::emulator {

class FrameSession
{
public:
    FrameSession(Emulator& emulator, Peer peer) : emulator_(emulator), peer_(peer) {}

    // Handles every complete frame in `bytes` (plus what was left over before)
    // and queues the replies. False when the stream cannot be parsed any more:
    // the connection must be closed (queued replies may still be sent).
    bool receive(std::span<const std::uint8_t> bytes);

    // Replies not yet sent; the server drops what it has written.
    std::span<const std::uint8_t> pending() const
    {
        return {out_.data() + outStart_, out_.size() - outStart_};
    }
    void sent(std::size_t count);

    const Peer& peer() const { return peer_; }
    // Whether part of a frame has come and the rest not yet.
    bool midFrame() const { return !in_.empty(); }
    // Complete frames handled so far.
    std::uint64_t frames() const { return frames_; }

private:
    void reply(std::uint32_t op, const void* payload, std::size_t length);
    void replyText(std::uint32_t op, std::string_view text) { reply(op, text.data(), text.size()); }
    void handle(std::uint32_t op, std::span<const std::uint8_t> payload);

    Emulator& emulator_;
    Peer peer_;
    std::vector<std::uint8_t> in_;
    std::vector<std::uint8_t> out_;
    std::size_t outStart_ = 0;
    std::uint64_t frames_ = 0;
    bool broken_ = false;
};

} // namespace ventaro::emulator
