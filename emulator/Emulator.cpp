// SPDX-License-Identifier: GPL-3.0-or-later
#include "Emulator.h"
#include "Numbers.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace ventaro::emulator {

namespace {

// The dynamics always take steps of this many emulated seconds, however the
// requests fall, so that a seeded run gives the same values whether it is
// asked every few milliseconds or once an hour.
constexpr double kStepsPerSecond = 20;
// One step is 0.05 emulated seconds.
constexpr double kStep = 1 / kStepsPerSecond;
// An emulator left alone for hours (or stopped with SIGSTOP) must not make its
// next caller wait for hours of catch-up: at most an emulated hour is run, the
// rest is skipped. Everything has settled long before then.
constexpr double kMaxCatchUpSteps = 3600 * kStepsPerSecond;

// Only differences from origin_ are used, so the steady clock's epoch does not matter; this is the
// default clock when none is given.
double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string fixed(double value, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

std::string shortest(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// Two lowercase digits per byte, most significant nibble first, so the bytes 0x1a 0x05 give
// "1a05".
std::string hex(const std::uint8_t* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xf];
    }
    return text;
}

} // namespace

// The start-up order matters: load and ambient are set first, then replaced by the scenario's
// values at time 0, then settled; the scenario is attached only after settle has reset elapsed
// time to 0, and origin_ is read last so the settling time is never counted as due steps.
Emulator::Emulator(const MachineDescription& machine, KeyStore keys, EmulatorSettings settings,
                   Clock clock)
    : model_(machine.model), cpuKey_(machine.cpuKey), keys_(std::move(keys)),
      dynamics_(keys_, machine, settings.seed), settings_(std::move(settings)),
      clock_(clock ? std::move(clock) : Clock(steadySeconds))
{
    dynamics_.setLoad(settings_.load);
    dynamics_.setAmbient(settings_.ambient);
    if (settings_.scenario) {
        // Start from the scenario's first state, not from the default load.
        if (auto load = settings_.scenario->loadAt(0))
            dynamics_.setLoad(*load);
        if (auto ambient = settings_.scenario->ambientAt(0))
            dynamics_.setAmbient(*ambient);
    }
    dynamics_.settle();
    dynamics_.setScenario(settings_.scenario);
    origin_ = clock_();
}

// With time-scale 1 and 2.5 s since origin_, due is floor(2.5 × 20) = 50; if 10 steps were already
// taken, 40 steps of 0.05 s run now.
void Emulator::advance()
{
    // Counted from the start rather than from the last call, so that rounding
    // never accumulates and the step count depends on the present alone.
    const double due = std::floor((clock_() - origin_) * settings_.timeScale * kStepsPerSecond);
    // Also returns when due is NaN, since that comparison is false.
    if (!(due > stepsTaken_))
        return;
    // After five idle hours due is 360000, so stepsTaken_ jumps to 288000 and only 72000 steps
    // (one emulated hour) are run.
    stepsTaken_ = std::max(stepsTaken_, due - kMaxCatchUpSteps);
    for (; stepsTaken_ < due; stepsTaken_ += 1)
        dynamics_.step(kStep);
}

// Without a configured writer uid, only root may write keys.
bool Emulator::mayWrite(const Peer& peer) const
{
    return peer.uid == 0 || (settings_.writerUid && peer.uid == *settings_.writerUid);
}

// Control commands are also open to the uid the emulator runs as, which may not write keys.
bool Emulator::mayControl(const Peer& peer) const
{
    return mayWrite(peer) || peer.uid == settings_.ownUid;
}

void Emulator::log(const std::string& line) const
{
    if (log_)
        log_(line);
}

// Advancing first means a read returns values for the present moment.
emulator_protocol::CallReply Emulator::call(const emulator_protocol::CallRequest& request,
                                            const Peer& peer)
{
    advance();
    return callAdvanced(request, peer);
}

emulator_protocol::CallReply Emulator::callAdvanced(const emulator_protocol::CallRequest& request,
                                                    const Peer& peer)
{
    const bool write =
        request.selector == KERNEL_INDEX_SMC && request.block.command == SMC_CMD_WRITE_BYTES;
    const bool allowed = mayWrite(peer);
    // The key store enforces the permission itself; the code here only decides what to log, and
    // only for write-bytes commands.
    auto reply = keys_.call(request.selector, request.block, allowed);
    if (write) {
        const auto name = codeText(request.block.key);
        if (!allowed)
            log("refused write of [" + name + "] from uid " + std::to_string(peer.uid) +
                ": not privileged");
        else if (reply.result == kIOReturnSuccess)
            log("uid " + std::to_string(peer.uid) + " wrote [" + name + "] = " +
                hex(request.block.bytes, std::min<std::size_t>(request.block.dataSize, 32)));
    }
    return reply;
}

std::string Emulator::info() const
{
    return "model=" + model_ + "\nkeys=" + std::to_string(keys_.size()) +
           "\nfans=" + std::to_string(dynamics_.fanCount()) + "\n";
}

// Returns key=value lines; a sensor from the fixed list appears only if the dynamics model that
// key, and its value is the noise-free model value even when the key is pinned.
std::string Emulator::state() const
{
    std::string text = info();
    text += ("elapsed=" + fixed(dynamics_.elapsed(), 1) + "\n");
    text += "time-scale=" + shortest(settings_.timeScale) + "\n";
    text += ("load=" + fixed(dynamics_.load(), 2) + "\n");
    text += ("ambient=" + fixed(dynamics_.ambient(), 1) + "\n");
    const auto* scenario = dynamics_.scenario();
    text += "scenario=" + (scenario ? scenario->name : std::string("none")) + "\n";
    text += "cpu=" + cpuKey_ + "\n";
    for (const char* key : {"TC0D", "TCXC", "TCXc", "TC0P", "TG0D", "TA0P"}) {
        if (auto celsius = dynamics_.sensorCelsius(packCode(key)))
            text += std::string(key) + ("=" + fixed(*celsius, 2) + "\n");
    }
    for (const auto& pin : dynamics_.pins())
        text += "pin." + codeText(pin.key) + ("=" + fixed(pin.celsius, 2) + "\n");
    for (std::size_t i = 0; i < dynamics_.fanCount(); ++i) {
        const auto fan = dynamics_.fan(i);
        const auto prefix = "fan" + std::to_string(i) + ".";
        text += prefix + ("min=" + fixed(fan.minimum, 0) + "\n");
        text += prefix + ("max=" + fixed(fan.maximum, 0) + "\n");
        text += prefix + ("target=" + fixed(fan.target, 0) + "\n");
        text += prefix + ("actual=" + fixed(fan.actual, 0) + "\n");
        text += prefix + "mode=" + (fan.forced ? "forced" : "auto") + "\n";
    }
    return text;
}

ControlReply Emulator::control(std::string_view command, const Peer& peer)
{
    advance();
    // Trailing newlines and spaces are stripped, so "state\n" from a shell works as "state".
    while (!command.empty() && (command.back() == '\n' || command.back() == ' '))
        command.remove_suffix(1);
    if (command == "state")
        return {true, state()};
    const auto eq = command.find('=');
    const auto name = command.substr(0, eq);
    // The command name is checked before the privilege check, so any peer gets the help text for a
    // mistyped command, and "state" needs no privilege.
    if (eq == std::string_view::npos ||
        (name != "load" && name != "ambient" && name != "pin" && name != "unpin"))
        return {false, "unknown command \"" + std::string(command) +
                           "\" (try state, load=0..1, ambient=C, pin=KEY:C, unpin=KEY)"};
    if (!mayControl(peer))
        return {false,
                "not privileged: uid " + std::to_string(peer.uid) + " may not change the machine"};
    if (name == "pin")
        return pin(command.substr(eq + 1), peer);
    if (name == "unpin")
        return unpin(command.substr(eq + 1), peer);
    const auto value = parseReal(command.substr(eq + 1));
    if (name == "load") {
        if (!value || *value < 0 || *value > 1)
            return {false, "load must be a number from 0 to 1"};
        // An explicit load takes over from a running scenario.
        dynamics_.setScenario(std::nullopt);
        dynamics_.setLoad(*value);
        log(("load set to " + fixed(*value, 2)) + " by uid " + std::to_string(peer.uid));
        return {true, ("load=" + fixed(*value, 2) + "\n")};
    }
    // Only "ambient" can reach this point, because every other accepted name has already returned.
    if (!value || *value < -20 || *value > 60)
        return {false, "ambient must be a temperature from -20 to 60"};
    dynamics_.setScenario(std::nullopt);
    dynamics_.setAmbient(*value);
    log(("ambient set to " + fixed(*value, 1)) + " by uid " + std::to_string(peer.uid));
    return {true, ("ambient=" + fixed(*value, 1) + "\n")};
}

KeyRecord* Emulator::findKey(std::string_view key, std::string& error)
{
    if (key.empty() || key.size() > 4) {
        error = "a key has one to four characters, not \"" + std::string(key) + "\"";
        return nullptr;
    }
    KeyRecord* record = keys_.find(packCode(key));
    if (!record)
        error = model_ + " has no key \"" + std::string(key) + "\"";
    return record;
}

ControlReply Emulator::pin(std::string_view argument, const Peer& peer)
{
    // The value comes after the last colon, so "TG0D:90" gives the key "TG0D" and 90 degrees.
    const auto colon = argument.rfind(':');
    const auto value =
        colon == std::string_view::npos ? std::nullopt : parseReal(argument.substr(colon + 1));
    if (!value)
        return {false,
                "pin needs KEY:CELSIUS (pin=TG0D:90), not \"" + std::string(argument) + "\""};
    std::string error;
    KeyRecord* record = findKey(argument.substr(0, colon), error);
    if (!record)
        return {false, error};
    const auto name = codeText(record->key);
    const auto encoding = temperatureEncoding(*record);
    if (!encoding)
        return {false, "\"" + name +
                           "\" is no temperature sensor (a readable key starting with T " +
                           "in a two-byte fixed-point type such as sp78), it is " +
                           codeText(record->type)};
    // Values outside the encoding's range are refused rather than clamped; sp78, for example,
    // holds -128 to 32767/256 ≈ 127.996.
    if (*value < encoding->lowest() || *value > encoding->highest())
        return {false, name + " (" + codeText(record->type) + ") holds " +
                           shortest(encoding->lowest()) + " to " + shortest(encoding->highest())};
    dynamics_.pin(*record, *value);
    // The reply reports the value read back from the key after encoding, so it shows the
    // encoding's rounding rather than the number typed.
    const auto held = encoding->decode(record->value.data());
    log(name + " pinned at " + fixed(held, 2) + " by uid " + std::to_string(peer.uid));
    return {true, "pin." + name + "=" + fixed(held, 2) + "\n"};
}

ControlReply Emulator::unpin(std::string_view key, const Peer& peer)
{
    std::string error;
    const KeyRecord* record = findKey(key, error);
    if (!record)
        return {false, error};
    const auto name = codeText(record->key);
    // Unpinning a key that was not pinned still counts as success, with only a notice in the
    // reply.
    if (!dynamics_.unpin(record->key))
        return {true, name + " was not pinned\n"};
    log(name + " unpinned by uid " + std::to_string(peer.uid));
    return {true, "unpinned " + name + "\n"};
}

} // namespace ventaro::emulator
