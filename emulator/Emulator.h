// SPDX-License-Identifier: GPL-3.0-or-later
// One virtual Mac as its clients see it: the SMC service calls, the Info
// text, and the control commands, with the rights of each caller checked.
// Time comes from a clock function so that tests can drive it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "Dynamics.h"
#include "EmulatorProtocol.h"
#include "KeyStore.h"
#include "Machine.h"

namespace ventaro::emulator {

struct Peer
{
    uid_t uid = 0;
    pid_t pid = 0;
};

struct EmulatorSettings
{
    std::optional<uid_t> writerUid;
    uid_t ownUid = 0;
    double timeScale = 1;
    std::uint64_t seed = 0;
    double load = 0.05;
    double ambient = Dynamics::kReferenceAmbient;
    std::optional<Scenario> scenario;
};

struct ControlReply
{
    bool ok = false;
    std::string text;
};

class Emulator
{
public:
    // Monotonic seconds; the default reads the steady clock.
    using Clock = std::function<double()>;
    using Log = std::function<void(const std::string&)>;

    // `keys` may already carry start-up overrides; the machine gives the figures.
    Emulator(const MachineDescription& machine, KeyStore keys, EmulatorSettings settings,
             Clock clock = {});
    // The dynamics point into the key store.
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    emulator_protocol::CallReply call(const emulator_protocol::CallRequest& request,
                                      const Peer& peer);
    // The call answered at the present the last advance() reached: for
    // requests that came together, which are answered as of one instant.
    emulator_protocol::CallReply callAdvanced(const emulator_protocol::CallRequest& request,
                                              const Peer& peer);
    std::string info() const;
    ControlReply control(std::string_view command, const Peer& peer);

    // Brings the dynamics up to the clock's present in whole fixed steps; the
    // part of a step not yet due waits for the next call. Every call and
    // control command does this first (a batch of calls once, see
    // callAdvanced()): nothing needs to run in between.
    void advance();

    void setLog(Log log) { log_ = std::move(log); }
    const std::string& model() const { return model_; }
    KeyStore& keys() { return keys_; }
    Dynamics& dynamics() { return dynamics_; }

    // Root, --writer-uid and the emulator's own user: who may change the machine.
    bool mayControl(const Peer& peer) const;

private:
    bool mayWrite(const Peer& peer) const;
    std::string state() const;
    ControlReply pin(std::string_view argument, const Peer& peer);
    ControlReply unpin(std::string_view key, const Peer& peer);
    // The key a control command names (shorter names padded with blanks).
    KeyRecord* findKey(std::string_view key, std::string& error);
    void log(const std::string& line) const;

    std::string model_;
    std::string cpuKey_;
    KeyStore keys_;
    Dynamics dynamics_;
    EmulatorSettings settings_;
    Clock clock_;
    double origin_ = 0;     // clock reading at emulated time 0
    double stepsTaken_ = 0; // whole steps since origin_, exact in a double up to 2^53
    Log log_;
};

} // namespace ventaro::emulator
