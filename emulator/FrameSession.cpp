// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameSession.h"

#include <algorithm>
#include <cstring>

namespace ventaro::emulator {

namespace proto = emulator_protocol;

bool FrameSession::receive(std::span<const std::uint8_t> bytes)
{
    // Once a header has claimed too long a payload, the stream can no longer be split into frames,
    // so every later chunk is refused without being parsed.
    if (broken_)
        return false;
    // Bytes are appended before parsing so that a frame split across several reads is finished by
    // later chunks; what was left over last time sits at the front of in_.
    in_.insert(in_.end(), bytes.begin(), bytes.end());
    // The calls that came together are answered as of one instant: a pass of
    // every sensor reads the clock once, not once per key.
    bool advanced = false;
    std::size_t offset = 0;
    // Frames are walked by offset and the consumed bytes are erased once after the loop, so the
    // buffer is not shifted for each frame.
    while (in_.size() - offset >= sizeof(proto::FrameHeader)) {
        proto::FrameHeader header;
        std::memcpy(&header, in_.data() + offset, sizeof header);
        // The length is checked before waiting for the payload, so a huge claimed length cannot
        // make in_ grow without bound.
        if (header.length > proto::kMaxPayload) {
            broken_ = true;
            break;
        }
        // The payload is still incomplete: its header and partial bytes stay in in_ for the next
        // receive(), and midFrame() reports true until then.
        if (in_.size() - offset - sizeof header < header.length)
            break;
        const auto* payload = in_.data() + offset + sizeof header;
        // Only the first Call frame in this chunk advances the emulator; every later call in the
        // same chunk goes through callAdvanced() and so is answered as of that same instant.
        if (header.op == static_cast<std::uint32_t>(proto::Op::Call) && !advanced) {
            emulator_.advance();
            advanced = true;
        }
        handle(header.op, {payload, header.length});
        ++frames_;
        offset += sizeof header + header.length;
    }
    // When the stream broke, the bad header and everything after it stay in in_.
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(offset));
    return !broken_;
}

void FrameSession::sent(std::size_t count)
{
    // The count is clamped to what is pending, so an over-report cannot move outStart_ past the
    // end of out_.
    outStart_ += std::min(count, out_.size() - outStart_);
    // A fully sent buffer is reset; otherwise the sent prefix is dropped only once it exceeds 64
    // KiB, so small partial writes do not shift the buffer each time.
    if (outStart_ == out_.size()) {
        out_.clear();
        outStart_ = 0;
    } else if (outStart_ > 65536) {
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(outStart_));
        outStart_ = 0;
    }
}

void FrameSession::reply(std::uint32_t op, const void* payload, std::size_t length)
{
    const proto::FrameHeader header{op, static_cast<std::uint32_t>(length)};
    const auto* head = reinterpret_cast<const std::uint8_t*>(&header);
    out_.insert(out_.end(), head, head + sizeof header);
    const auto* body = static_cast<const std::uint8_t*>(payload);
    out_.insert(out_.end(), body, body + length);
}

void FrameSession::handle(std::uint32_t op, std::span<const std::uint8_t> payload)
{
    const auto error = static_cast<std::uint32_t>(proto::Op::Error);
    switch (static_cast<proto::Op>(op)) {
    case proto::Op::Call: {
        // A call must be exactly one CallRequest; a shorter or longer payload gets an Error frame,
        // and the session stays open.
        if (payload.size() != sizeof(proto::CallRequest)) {
            replyText(error, "a call carries exactly " +
                                 std::to_string(sizeof(proto::CallRequest)) + " bytes, not " +
                                 std::to_string(payload.size()));
            return;
        }
        proto::CallRequest request;
        std::memcpy(&request, payload.data(), sizeof request);
        const auto answer = emulator_.callAdvanced(request, peer_);
        reply(op, &answer, sizeof answer);
        return;
    }
    case proto::Op::Info:
        if (!payload.empty()) {
            replyText(error, "an info request carries no payload");
            return;
        }
        replyText(op, emulator_.info());
        return;
    case proto::Op::Control: {
        const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
        // An empty command, or one with an embedded NUL byte, is refused before it reaches the
        // emulator.
        if (text.empty() || text.find('\0') != std::string_view::npos) {
            replyText(error, "a control command is non-empty text");
            return;
        }
        const auto answer = emulator_.control(text, peer_);
        replyText(answer.ok ? op : error, answer.text);
        return;
    }
    // An Error frame sent by the client, like any op that is not an enumerator, falls through to
    // the "unknown frame type" reply below.
    case proto::Op::Error:
        break;
    }
    replyText(error, "unknown frame type " + std::to_string(op));
}

} // namespace ventaro::emulator
