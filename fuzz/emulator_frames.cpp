// SPDX-License-Identifier: GPL-3.0-or-later
// Byte streams into one connection's frame parser: every reply must be a
// well-formed frame, and nothing may read or write out of bounds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Emulator.h"
#include "EmulatorProtocol.h"
#include "FrameSession.h"

using namespace ventaro::emulator;
namespace proto = ventaro::emulator_protocol;

namespace {

// A small two-fan machine keeps each run cheap; the key handling is the same.
const MachineDescription& machine()
{
    static const MachineDescription description =
        *parseMachine(findEmbeddedMachine("MacBookPro11,2")->text);
    return description;
}

void checkReplies(const FrameSession& session)
{
    const auto out = session.pending();
    std::size_t offset = 0;
    while (offset < out.size()) {
        proto::FrameHeader header;
        if (out.size() - offset < sizeof header)
            __builtin_trap();
        std::memcpy(&header, out.data() + offset, sizeof header);
        offset += sizeof header;
        if (header.length > proto::kMaxPayload || out.size() - offset < header.length)
            __builtin_trap();
        if (header.op == static_cast<std::uint32_t>(proto::Op::Call) &&
            header.length != sizeof(proto::CallReply))
            __builtin_trap();
        offset += header.length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // First byte: who is calling (root, the writer, anyone) and how the stream
    // is cut into reads; the rest is the stream.
    const std::uint8_t control = data[0];
    const uid_t uids[] = {0, 501, 65534, 1000};
    const Peer peer{uids[control & 3], 1};
    const std::size_t chunk = 1 + ((control >> 2) * 7);
    data += 1;
    size -= 1;

    EmulatorSettings settings;
    settings.writerUid = 501;
    settings.ownUid = 1000;
    settings.timeScale = 2;
    settings.seed = 1;
    // Time moves between reads, so the dynamics run against whatever was written.
    static double clock = 0;
    Emulator emulator(machine(), KeyStore(machine().keys), settings, [] { return clock; });
    FrameSession session(emulator, peer);
    for (std::size_t offset = 0; offset < size; offset += chunk) {
        clock += 0.37;
        const bool open = session.receive({data + offset, std::min(chunk, size - offset)});
        checkReplies(session);
        session.sent(session.pending().size());
        if (!open)
            break;
    }
    return 0;
}
