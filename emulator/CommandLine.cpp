// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>

#include "EmulatorProtocol.h"
#include "Numbers.h"

namespace ventaro::emulator {

namespace {

// Orders "MacBookPro9,2" before "MacBookPro10,1".
bool naturalLess(std::string_view a, std::string_view b)
{
    // Runs of digits compare by length first and then by their characters, so "9" (one digit)
    // sorts before "10" (two). A leading zero makes "09" sort after "9". Other characters compare
    // one by one.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i]));
        const bool db = std::isdigit(static_cast<unsigned char>(b[j]));
        if (da && db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            if (ei - i != ej - j)
                return ei - i < ej - j;
            if (const auto c = a.substr(i, ei - i).compare(b.substr(j, ej - j)); c != 0)
                return c < 0;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one name ends first, the one with less left over is smaller. For "Mac" against
    // "MacBook", 0 < 4, so a prefix sorts first.
    return a.size() - i < b.size() - j;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // For letters, OR-ing 0x20 lowercases, so 'A'–'F' and 'a'–'f' both map to 10–15. Anything else
    // gives −1.
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

std::string usage()
{
    return "usage: smc-emulator --model MODEL [--socket NAME] [--writer-uid UID] [--set KEY=HEX "
           "...]\n"
           "                    [--load 0..1 | --scenario FILE] [--ambient C] [--time-scale X] "
           "[--seed N]\n"
           "       smc-emulator --list-models\n"
           "       smc-emulator [--socket NAME] --ctl "
           "state|load=X|ambient=C|pin=KEY:CELSIUS|unpin=KEY\n";
}

// Each option starting with "--" may carry its value after the first '=', as in "--load=0.5".
// Otherwise the value is the next argument. Every option that configures serving marks `serving`,
// and once the loop ends the modes are checked against each other.
std::optional<Options> parseCommandLine(const std::vector<std::string_view>& args,
                                        std::string& error)
{
    Options options;
    bool serving = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::optional<std::string_view> inlineValue;
        if (arg.starts_with("--")) {
            if (const auto eq = arg.find('='); eq != std::string_view::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        }
        // An inline value wins even when empty, so "--socket=" yields an empty name. Taking the
        // next argument advances `i` past it.
        auto value = [&](std::string_view& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string_view v;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--list-models") {
            options.listModels = true;
        } else if (arg == "--model") {
            if (!value(v))
                return std::nullopt;
            options.model = v;
            serving = true;
        } else if (arg == "--socket") {
            if (!value(v))
                return std::nullopt;
            options.socket = v;
        } else if (arg == "--writer-uid") {
            uid_t uid = 0;
            if (!value(v))
                return std::nullopt;
            // The user id (uid_t)−1 is refused along with non-numbers.
            if (!parseInteger(v, uid) || uid == static_cast<uid_t>(-1)) {
                error = "--writer-uid needs a numeric user id, not \"" + std::string(v) + "\"";
                return std::nullopt;
            }
            options.writerUid = uid;
            serving = true;
        } else if (arg == "--set") {
            if (!value(v))
                return std::nullopt;
            // The split is at the last '=', so "--set=FNum=02" first becomes arg "--set" with
            // value "FNum=02", then key "FNum" and hex "02".
            const auto eq = v.rfind('=');
            const auto key = eq == std::string_view::npos ? v : v.substr(0, eq);
            const auto hex = eq == std::string_view::npos ? std::string_view{} : v.substr(eq + 1);
            // At most 64 hex digits, that is 32 bytes, and always whole bytes.
            const bool hexOk =
                !hex.empty() && hex.size() % 2 == 0 && hex.size() <= 64 &&
                std::all_of(hex.begin(), hex.end(), [](char c) { return hexValue(c) >= 0; });
            if (key.empty() || key.size() > 4 || !hexOk) {
                error = "--set needs KEY=HEX (a key of up to four characters, an even number of "
                        "hex digits), not \"" +
                        std::string(v) + "\"";
                return std::nullopt;
            }
            options.sets.emplace_back(key, hex);
            serving = true;
        } else if (arg == "--load") {
            double load = 0;
            if (!value(v))
                return std::nullopt;
            if (!parseReal(v, load) || load < 0 || load > 1) {
                error = "--load needs a number from 0 to 1, not \"" + std::string(v) + "\"";
                return std::nullopt;
            }
            options.load = load;
            serving = true;
        } else if (arg == "--scenario") {
            if (!value(v))
                return std::nullopt;
            options.scenarioPath = v;
            serving = true;
        } else if (arg == "--ambient") {
            double ambient = 0;
            if (!value(v))
                return std::nullopt;
            if (!parseReal(v, ambient) || ambient < -20 || ambient > 60) {
                error =
                    "--ambient needs a temperature from -20 to 60, not \"" + std::string(v) + "\"";
                return std::nullopt;
            }
            options.ambient = ambient;
            serving = true;
        } else if (arg == "--time-scale") {
            if (!value(v))
                return std::nullopt;
            // Beyond this, the dynamics would fall behind the clock between two ticks.
            if (!parseReal(v, options.timeScale) || options.timeScale <= 0 ||
                options.timeScale > 10000) {
                error = "--time-scale needs a number above 0 and at most 10000, not \"" +
                        std::string(v) + "\"";
                return std::nullopt;
            }
            serving = true;
        } else if (arg == "--seed") {
            std::uint64_t seed = 0;
            if (!value(v))
                return std::nullopt;
            if (!parseInteger(v, seed)) {
                error = "--seed needs a non-negative integer, not \"" + std::string(v) + "\"";
                return std::nullopt;
            }
            options.seed = seed;
            serving = true;
        } else if (arg == "--ctl") {
            // --ctl does not set `serving`. Together with --socket, it makes a mode of its own.
            if (!value(v))
                return std::nullopt;
            options.control = std::string(v);
        } else {
            error = "unknown argument \"" + std::string(arg) + "\"";
            return std::nullopt;
        }
    }
    // --help returns before any of the checks below, whatever else was given.
    if (options.help)
        return options;
    // Exactly one mode must be chosen. Passing no mode, or serving options without --model (only
    // --load, say), asks for --model. --ctl with --load counts two modes and is refused.
    const int modes = int(options.listModels) + int(options.control.has_value()) + int(serving);
    if (modes == 0 || (modes == 1 && serving && options.model.empty())) {
        error = "--model is required";
        return std::nullopt;
    }
    if (modes > 1) {
        error = "--list-models and --ctl stand alone (--ctl takes only --socket)";
        return std::nullopt;
    }
    // --socket does not count as a mode, so it needs its own check against --list-models.
    if (options.listModels && !options.socket.empty()) {
        error = "--list-models takes no other option";
        return std::nullopt;
    }
    // `load` is an optional, so this tests whether --load was given, not whether its value is
    // non-zero.
    if (options.load && !options.scenarioPath.empty()) {
        error = "--load and --scenario exclude each other";
        return std::nullopt;
    }
    // The default is filled in last so that the --list-models check above sees only a socket the
    // user gave.
    if (options.socket.empty())
        options.socket = emulator_protocol::kDefaultSocketName;
    return options;
}

// Sorts the models naturally, skips descriptions that fail to parse, and prints one line per
// model. The fan count is the first byte of FNum, and 0 when the key is missing or empty.
void listModels(std::ostream& out)
{
    std::vector<const EmbeddedMachine*> machines;
    for (const auto& machine : embeddedMachines())
        machines.push_back(&machine);
    std::sort(machines.begin(), machines.end(),
              [](const auto* a, const auto* b) { return naturalLess(a->model, b->model); });
    for (const auto* embedded : machines) {
        const auto machine = parseMachine(embedded->text);
        if (!machine)
            continue;
        const KeyStore keys(machine->keys);
        std::size_t fans = 0;
        if (const auto* count = keys.find(packCode("FNum")); count && !count->value.empty())
            fans = count->value[0];
        char line[160];
        const std::string model(embedded->model);
        // The singular adds a space, so "1 fan " and "2 fans" keep the key count in the same
        // column.
        std::snprintf(line, sizeof line, "%-16s %2zu fan%s %5zu keys  %s\n", model.c_str(), fans,
                      fans == 1 ? " " : "s", keys.size(),
                      machine->source.starts_with("dump") ? "real key dump" : "synthesised");
        out << line;
    }
}

// Finds and parses the model, applies the --set overrides, and fills the settings. Any failure
// returns nullptr with a message in `error`.
std::unique_ptr<Emulator> buildEmulator(const Options& options, uid_t ownUid, std::string& error)
{
    const auto* embedded = findEmbeddedMachine(options.model);
    if (!embedded) {
        error = "unknown model \"" + options.model + "\" (see smc-emulator --list-models)";
        return nullptr;
    }
    std::string why;
    auto machine = parseMachine(embedded->text, &why);
    if (!machine) {
        error = "the description of " + options.model + " is broken: " + why;
        return nullptr;
    }
    KeyStore keys(machine->keys);
    for (const auto& [key, hex] : options.sets) {
        std::vector<std::uint8_t> bytes;
        // Decodes pairs: "1F" gives 1 × 16 + 15 = 31. This relies on the digits already being
        // checked by parseCommandLine.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(
                static_cast<std::uint8_t>(hexValue(hex[i]) * 16 + hexValue(hex[i + 1])));
        const auto* record = keys.find(packCode(key));
        if (!record) {
            error = "--set: " + options.model + " has no key \"" + key + "\"";
            return nullptr;
        }
        // An override may only replace an existing key with a value of the same length.
        if (record->value.size() != bytes.size()) {
            error = "--set: key \"" + key + "\" holds " + std::to_string(record->value.size()) +
                    " bytes, not " + std::to_string(bytes.size());
            return nullptr;
        }
        keys.set(packCode(key), bytes);
    }

    EmulatorSettings settings;
    settings.writerUid = options.writerUid;
    settings.ownUid = ownUid;
    settings.timeScale = options.timeScale;
    // Without --seed, each run draws a fresh seed, so runs differ.
    settings.seed = options.seed ? *options.seed : std::random_device{}();
    if (options.load)
        settings.load = *options.load;
    if (options.ambient)
        settings.ambient = *options.ambient;
    if (!options.scenarioPath.empty()) {
        std::ifstream file(options.scenarioPath);
        if (!file) {
            error = "cannot read scenario \"" + options.scenarioPath + "\"";
            return nullptr;
        }
        std::stringstream text;
        text << file.rdbuf();
        auto scenario = Scenario::parse(text.str(), &why);
        if (!scenario) {
            error = options.scenarioPath + ": " + why;
            return nullptr;
        }
        // The scenario is named after its file name, the part after the last '/'.
        const auto slash = options.scenarioPath.find_last_of('/');
        scenario->name = slash == std::string::npos ? options.scenarioPath
                                                    : options.scenarioPath.substr(slash + 1);
        settings.scenario = std::move(scenario);
    }
    // The key store, with its overrides applied, is moved into the emulator along with the
    // settings.
    return std::make_unique<Emulator>(*machine, std::move(keys), std::move(settings));
}

} // namespace ventaro::emulator
