// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Emulator.h"
#include "EmulatorProtocol.h"
#include "FrameSession.h"
#include "TestSupport.h"

namespace ventaro::emulator {
namespace {

namespace proto = emulator_protocol;
using Bytes = std::vector<std::uint8_t>;

// The header is copied in host layout, followed by the payload, which is how the session reads
// frames. The memcpy is skipped at length 0 because payload may be nullptr there, and passing null
// to memcpy is undefined even for zero bytes.
Bytes frame(proto::Op op, const void* payload, std::size_t length)
{
    const proto::FrameHeader header{static_cast<std::uint32_t>(op),
                                    static_cast<std::uint32_t>(length)};
    Bytes bytes(sizeof header + length);
    std::memcpy(bytes.data(), &header, sizeof header);
    if (length)
        std::memcpy(bytes.data() + sizeof header, payload, length);
    return bytes;
}

Bytes callFrame(const SMCKeyData& block)
{
    // Wraps the key block in a Call request addressed to KERNEL_INDEX_SMC.
    const proto::CallRequest request{KERNEL_INDEX_SMC, block};
    return frame(proto::Op::Call, &request, sizeof request);
}

Bytes textFrame(proto::Op op, std::string_view text)
{
    return frame(op, text.data(), text.size());
}

struct Reply
{
    std::uint32_t op;
    Bytes payload;
};

// Splits a session's output into frames.
std::vector<Reply> replies(const FrameSession& session)
{
    std::vector<Reply> out;
    const auto pending = session.pending();
    std::size_t offset = 0;
    while (offset + sizeof(proto::FrameHeader) <= pending.size()) {
        proto::FrameHeader header;
        std::memcpy(&header, pending.data() + offset, sizeof header);
        offset += sizeof header;
        if (offset + header.length > pending.size()) {
            ADD_FAILURE() << "truncated reply";
            break;
        }
        out.push_back({header.op, Bytes(pending.begin() + static_cast<std::ptrdiff_t>(offset),
                                        pending.begin() +
                                            static_cast<std::ptrdiff_t>(offset + header.length))});
        offset += header.length;
    }
    return out;
}

class EmulatorSession : public ::testing::Test
{
protected:
    // The clock always returns 0, so time never moves between calls. ownUid 500 and writerUid 501
    // are the extra uids that the control cases treat as privileged.
    EmulatorSession()
        : machine_(test::embeddedMachine("MacBookPro8,1")),
          emulator_(machine_, KeyStore(machine_.keys), settings(), [] { return 0.0; })
    {}
    static EmulatorSettings settings()
    {
        EmulatorSettings s;
        s.ownUid = 500;
        s.writerUid = 501;
        return s;
    }

    MachineDescription machine_;
    Emulator emulator_;
};

// Every byte but the last is accepted and leaves nothing pending. The last byte completes the
// frame and yields exactly one reply. dataSize 2 matches the two-byte fpe2 key.
TEST_F(EmulatorSession, AFrameSplitIntoSingleBytesIsAnsweredOnceComplete)
{
    FrameSession session(emulator_, Peer{1000, 1});
    const auto bytes = callFrame(test::request(SMC_CMD_READ_KEYINFO, "F0Mn"));
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        ASSERT_TRUE(session.receive({&bytes[i], 1}));
        EXPECT_TRUE(session.pending().empty());
    }
    ASSERT_TRUE(session.receive({&bytes.back(), 1}));
    const auto out = replies(session);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].payload.size(), sizeof(proto::CallReply));
    proto::CallReply reply;
    std::memcpy(&reply, out[0].payload.data(), sizeof reply);
    EXPECT_EQ(reply.result, kIOReturnSuccess);
    EXPECT_EQ(reply.block.dataSize, 2u);
}

// All eight frames arrive in one receive. The first six each get an Error reply: a 10-byte Call
// payload, unknown op 77, an Info with a payload, an empty Control, a Control containing a NUL,
// and a client-sent Error. The stream stays in step after each one, so the empty Info and the
// "state" Control that follow are answered normally.
TEST_F(EmulatorSession, MalformedFramesGetErrorsAndLaterFramesStillAnswers)
{
    FrameSession session(emulator_, Peer{1000, 1});
    Bytes stream;
    auto append = [&](const Bytes& b) { stream.insert(stream.end(), b.begin(), b.end()); };
    const std::uint8_t shortCall[10] = {};
    append(frame(proto::Op::Call, shortCall, sizeof shortCall));
    append(frame(static_cast<proto::Op>(77), nullptr, 0));
    append(textFrame(proto::Op::Info, "x"));
    append(textFrame(proto::Op::Control, ""));
    append(textFrame(proto::Op::Control, std::string_view("st\0te", 5)));
    append(frame(proto::Op::Error, nullptr, 0));
    append(frame(proto::Op::Info, nullptr, 0));
    append(textFrame(proto::Op::Control, "state"));
    ASSERT_TRUE(session.receive(stream));
    const auto out = replies(session);
    ASSERT_EQ(out.size(), 8u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(out[i].op, static_cast<std::uint32_t>(proto::Op::Error)) << i;
    const std::string info(out[6].payload.begin(), out[6].payload.end());
    EXPECT_EQ(out[6].op, static_cast<std::uint32_t>(proto::Op::Info));
    EXPECT_NE(info.find("model=MacBookPro8,1\n"), std::string::npos) << info;
    EXPECT_EQ(out[7].op, static_cast<std::uint32_t>(proto::Op::Control));
}

TEST_F(EmulatorSession, OversizedFrameClosesTheConnection)
{
    FrameSession session(emulator_, Peer{1000, 1});
    // A header announcing kMaxPayload + 1 is refused as soon as the header arrives, before any
    // payload. The second receive shows that the session stays closed afterwards.
    const proto::FrameHeader header{static_cast<std::uint32_t>(proto::Op::Control),
                                    proto::kMaxPayload + 1};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&header);
    EXPECT_FALSE(session.receive({bytes, sizeof header}));
    EXPECT_FALSE(session.receive(textFrame(proto::Op::Info, "")));
}

TEST_F(EmulatorSession, SentBytesLeaveThePendingOutput)
{
    FrameSession session(emulator_, Peer{1000, 1});
    // An Info reply is used only because it produces some output. sent(n) drops n bytes from the
    // front of pending, and sent(total) empties it.
    ASSERT_TRUE(session.receive(frame(proto::Op::Info, nullptr, 0)));
    const auto total = session.pending().size();
    session.sent(3);
    EXPECT_EQ(session.pending().size(), total - 3);
    session.sent(total);
    EXPECT_TRUE(session.pending().empty());
}

struct ControlCase
{
    const char* command;
    uid_t uid;
    bool ok;
    const char* inReply;
};

void PrintTo(const ControlCase& c, std::ostream* os)
{
    *os << '"' << c.command << "\" from uid " << c.uid;
}

class EmulatorControl : public EmulatorSession, public ::testing::WithParamInterface<ControlCase>
{
};

// Calls control directly, with no session. The reply's ok flag and a substring of its text decide
// the case.
TEST_P(EmulatorControl, ChecksRightsAndValues)
{
    const auto& c = GetParam();
    const auto reply = emulator_.control(c.command, Peer{c.uid, 1});
    EXPECT_EQ(reply.ok, c.ok) << reply.text;
    EXPECT_NE(reply.text.find(c.inReply), std::string::npos) << reply.text;
}

// Uid 65534 may read state but may not change load, ambient or pins; uids 0, 500 and 501 may. Load
// must be from 0 to 1, so empty and nan values fail. Ambient must be from -20 to 60. A pin takes
// values from -128 to 127.996, which is 127 + 255/256, the sp78 range. Pins go only to temperature
// keys, and key names have one to four characters.
INSTANTIATE_TEST_SUITE_P(
    Emulator, EmulatorControl,
    ::testing::Values(ControlCase{"state", 65534, true, "fan0.actual="},
                      ControlCase{"state\n", 65534, true, "TC0D="},
                      ControlCase{"load=0.8", 65534, false, "not privileged"},
                      ControlCase{"ambient=30", 65534, false, "not privileged"},
                      ControlCase{"load=0.8", 0, true, "load=0.80"},
                      ControlCase{"load=0.8", 500, true, "load=0.80"}, // the emulator's own user
                      ControlCase{"load=0.8", 501, true, "load=0.80"}, // --writer-uid
                      ControlCase{"ambient=30", 0, true, "ambient=30.0"},
                      ControlCase{"load=1.5", 0, false, "from 0 to 1"},
                      ControlCase{"load=", 0, false, "from 0 to 1"},
                      ControlCase{"load=nan", 0, false, "from 0 to 1"},
                      ControlCase{"ambient=200", 0, false, "-20 to 60"},
                      ControlCase{"spin=3", 0, false, "unknown command"},
                      ControlCase{"", 0, false, "unknown command"},
                      ControlCase{"pin=TC0D:-128", 65534, false, "not privileged"},
                      ControlCase{"unpin=TC0D", 65534, false, "not privileged"},
                      ControlCase{"pin=TC0D:-128", 0, true, "pin.TC0D=-128.00\n"},
                      ControlCase{"pin=TC0D:61.5", 500, true, "pin.TC0D=61.50\n"},
                      ControlCase{"pin=TC0D:61.5", 501, true, "pin.TC0D=61.50\n"},
                      ControlCase{"pin=F0Ac:50", 0, false, "no temperature sensor"},
                      ControlCase{"pin=FNum:50", 0, false, "no temperature sensor"},
                      ControlCase{"pin=TX9Z:50", 0, false, "has no key \"TX9Z\""},
                      ControlCase{"pin=TC0D:-128.5", 0, false, "-128 to 127.996"},
                      ControlCase{"pin=TC0D:128", 0, false, "-128 to 127.996"},
                      ControlCase{"pin=TC0D", 0, false, "KEY:CELSIUS"},
                      ControlCase{"pin=TC0D:hot", 0, false, "KEY:CELSIUS"},
                      ControlCase{"pin=TOOLONG:1", 0, false, "one to four characters"},
                      ControlCase{"unpin=TC0D", 0, true, "TC0D was not pinned\n"},
                      ControlCase{"unpin=TX9Z", 0, false, "has no key"}),
    [](const auto& param) { return "Case" + std::to_string(param.index); });

// Setting the load drops the scenario, so state reports the new load and scenario=none.
TEST_F(EmulatorSession, ControlledLoadReplacesTheScenarioAndShowsInState)
{
    ASSERT_TRUE(emulator_.control("load=0.75", Peer{0, 1}).ok);
    const auto state = emulator_.control("state", Peer{1000, 1}).text;
    EXPECT_NE(state.find("load=0.75\n"), std::string::npos) << state;
    EXPECT_NE(state.find("scenario=none\n"), std::string::npos) << state;
}

// One read as a client makes it, over the protocol.
proto::CallReply readOver(Emulator& emulator, std::string_view key)
{
    // A fresh session is used for each read. A reply left zeroed by a failed exchange makes the
    // caller's comparison fail instead of reading garbage.
    FrameSession session(emulator, Peer{1000, 1});
    proto::CallReply reply{};
    EXPECT_TRUE(session.receive(callFrame(test::request(SMC_CMD_READ_BYTES, key, 2))));
    const auto out = replies(session);
    if (out.size() == 1 && out[0].payload.size() == sizeof reply)
        std::memcpy(&reply, out[0].payload.data(), sizeof reply);
    else
        ADD_FAILURE() << "no call reply for " << key;
    return reply;
}

Bytes valueOf(const proto::CallReply& reply)
{
    // Every read in this file asks for a two-byte key, so only the first two bytes are kept.
    EXPECT_EQ(reply.result, kIOReturnSuccess);
    return Bytes(reply.block.bytes, reply.block.bytes + 2);
}

TEST_F(EmulatorSession, APinnedSensorReadsItsValueWithoutNoiseUntilUnpinned)
{
    // In sp78, -128 encodes as 0x80 0x00: the signed integer byte is -128 and the fraction byte is
    // 0. The pin overrides what clients read, while the model behind it keeps its own value near
    // 45 °C.
    ASSERT_TRUE(emulator_.control("pin=TC0D:-128", Peer{0, 1}).ok);
    for (int i = 0; i < 3; ++i) {
        emulator_.dynamics().step(2); // noisy steps: the pin holds
        EXPECT_EQ(valueOf(readOver(emulator_, "TC0D")), (Bytes{0x80, 0x00})) << i;
    }
    const auto pinned = emulator_.control("state", Peer{1000, 1}).text;
    EXPECT_NE(pinned.find("\npin.TC0D=-128.00\n"), std::string::npos) << pinned;
    // The model runs on behind the pin.
    EXPECT_NEAR(*emulator_.dynamics().sensorCelsius(packCode("TC0D")), 45, 8);

    // Uid 501, the writer, may unpin. After that, the read matches the model within 0.01, which is
    // wider than the sp78 step of 1/256.
    ASSERT_TRUE(emulator_.control("unpin=TC0D", Peer{501, 1}).ok);
    const auto value = valueOf(readOver(emulator_, "TC0D"));
    EXPECT_NEAR(decodeSp78(value.data()), *emulator_.dynamics().sensorCelsius(packCode("TC0D")),
                0.01);
    const auto unpinned = emulator_.control("state", Peer{1000, 1}).text;
    EXPECT_EQ(unpinned.find("pin."), std::string::npos) << unpinned;
}

// A monitor pass sends all its calls in one write: they are answered as of
// one instant, the clock read once, with what each call alone would read at
// that instant. Here every reading of the clock moves it on by a step, so
// calls answered one instant apart would read a machine steps apart.
TEST(EmulatorBatch, CallsThatComeTogetherAreAnsweredAsOfOneInstant)
{
    const auto machine = test::embeddedMachine("MacBookPro8,1");
    EmulatorSettings settings;
    settings.seed = 7;
    settings.load = 0.8;
    double now = 0;
    int reads = 0;
    // Each reading of the clock returns the current value and then moves it on by 0.05 s. It also
    // counts how many readings there were.
    Emulator batched(machine, KeyStore(machine.keys), settings, [&] {
        ++reads;
        return std::exchange(now, now + 0.05);
    });
    double fixedNow = 0;
    Emulator single(machine, KeyStore(machine.keys), settings, [&] { return fixedNow; });

    // TC0D appears twice, so its first and last answers in the batch must both match the same
    // single read.
    const char* keys[] = {"TC0D", "TC0P", "TC1C", "F0Ac", "TC0D"};
    Bytes batch;
    for (const char* key : keys) {
        const auto frame = callFrame(test::request(SMC_CMD_READ_BYTES, key, 2));
        batch.insert(batch.end(), frame.begin(), frame.end());
    }
    // Both clocks are set to 30 and the count is reset here. Only the readings made while
    // answering the batch are counted.
    now = fixedNow = 30;
    reads = 0;
    FrameSession session(batched, Peer{1000, 1});
    ASSERT_TRUE(session.receive(batch));
    EXPECT_EQ(reads, 1);
    const auto out = replies(session);
    ASSERT_EQ(out.size(), std::size(keys));
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i].payload.size(), sizeof(proto::CallReply));
        proto::CallReply reply;
        std::memcpy(&reply, out[i].payload.data(), sizeof reply);
        // Both emulators have the same seed and load. The unbatched emulator, read at a fixed 30,
        // gives the value each batched answer must equal.
        EXPECT_EQ(valueOf(reply), valueOf(readOver(single, keys[i]))) << keys[i];
    }
}

// iMac13,2 has temperature keys in other encodings than sp78, which the model
// leaves alone; a pin writes each in its own, and an unpin gives back what the
// machine recorded.
TEST(EmulatorPins, AreWrittenInTheKeysOwnEncoding)
{
    const auto machine = test::embeddedMachine("iMac13,2");
    Emulator emulator(machine, KeyStore(machine.keys), EmulatorSettings{}, [] { return 0.0; });
    const struct
    {
        const char* command;
        const char* key;
        Bytes value;
    } cases[] = {
        {"pin=TG0D:90", "TG0D", {0x5a, 0x00}},    // sp78: 8 fraction bits
        {"pin=TL2p:40.5", "TL2p", {0x14, 0x40}},  // sp87: 7
        {"pin=TL3p:-40.5", "TL3p", {0xfa, 0xf0}}, // spa5: 5
    };
    for (const auto& c : cases) {
        const auto before = valueOf(readOver(emulator, c.key));
        ASSERT_TRUE(emulator.control(c.command, Peer{0, 1}).ok) << c.command;
        // A model step between pinning and reading shows that the pin survives a step.
        emulator.dynamics().step(1);
        EXPECT_EQ(valueOf(readOver(emulator, c.key)), c.value) << c.command;
        ASSERT_TRUE(emulator.control(std::string("unpin=") + c.key, Peer{0, 1}).ok);
        // TG0D is sp78, which the model drives, so after an unpin it reads the model's value and
        // not the recorded bytes.
        if (c.key != std::string_view("TG0D")) {
            EXPECT_EQ(valueOf(readOver(emulator, c.key)), before) << c.key;
        }
    }
}

} // namespace
} // namespace ventaro::emulator
