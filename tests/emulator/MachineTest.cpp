// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "Dynamics.h"
#include "KeyStore.h"
#include "TestSupport.h"

namespace ventaro::emulator {
namespace {

using test::embeddedMachine;

std::uint32_t byteValue(const KeyStore& keys, std::string_view key)
{
    const auto* record = keys.find(packCode(key));
    return record ? record->value.at(0) : 0xffffffffu;
}

// Each embedded description must parse, keep its own model name, and lose no key when it is loaded
// into a KeyStore. Every key a fan needs must be present and typed fpe2.
TEST(EmulatorMachines, EveryEmbeddedDescriptionParsesAndIsConsistent)
{
    // This lower bound keeps the loop from passing with nothing checked if the embedded table is
    // empty or has shrunk.
    ASSERT_GE(embeddedMachines().size(), 90u);
    for (const auto& embedded : embeddedMachines()) {
        SCOPED_TRACE(std::string(embedded.model));
        std::string error;
        const auto machine = parseMachine(embedded.text, &error);
        ASSERT_TRUE(machine) << error;
        EXPECT_EQ(machine->model, embedded.model);
        const KeyStore keys(machine->keys);
        // If the store built from the parsed list holds a different number of keys than the list,
        // building it dropped or merged some of them.
        EXPECT_EQ(keys.size(), machine->keys.size()) << "#KEY missing from the description";
        EXPECT_TRUE(keys.find(packCode(machine->cpuKey))) << "cpu key " << machine->cpuKey;
        // When FNum is absent, byteValue returns 0xffffffff. The `i < 10` cap then limits the loop
        // to F0 through F9 instead of billions of passes. For example, FNum 2 checks eight keys,
        // F0Ac through F1Tg.
        const auto fans = byteValue(keys, "FNum");
        for (std::uint32_t i = 0; i < fans && i < 10; ++i) {
            for (const char* suffix : {"Ac", "Mn", "Mx", "Tg"}) {
                const std::string key = "F" + std::to_string(i) + suffix;
                const auto* record = keys.find(packCode(key));
                ASSERT_TRUE(record) << key;
                EXPECT_EQ(record->type, packCode("fpe2")) << key;
            }
        }
        // This applies to any machine with fans, and also to one without FNum, whose sentinel
        // count is nonzero. The key name "FS! " has a trailing space so that it is four characters
        // long.
        if (fans > 0) {
            EXPECT_TRUE(keys.find(packCode("FS! ")));
        }
    }
}

// None of these models may resolve to an embedded machine. findEmbeddedMachine must return nullptr
// for each one.
TEST(EmulatorMachines, LeavesOutT2Models)
{
    for (const char* model : {"MacBookAir8,1", "MacBookPro15,1", "MacBookPro16,1", "Macmini8,1",
                              "MacPro7,1", "iMacPro1,1", "iMac20,1"})
        EXPECT_EQ(findEmbeddedMachine(model), nullptr) << model;
}

// One row of facts per model, compared against what the embedded description yields.
struct Expected
{
    const char* model;
    std::uint32_t fans;
    const char* cpuKey;
    std::uint32_t lastFanMax; // rpm of the highest-numbered fan; 0 when fanless
};

// gtest finds this overload by argument-dependent lookup and uses it to print the parameter.
// Failures then name the model instead of dumping the struct's bytes.
void PrintTo(const Expected& e, std::ostream* os)
{
    *os << e.model;
}

class EmulatorMachineFacts : public ::testing::TestWithParam<Expected>
{
};

// For a machine with fans, the highest fan's maximum is decoded from fpe2. MacBookPro10,1 has 2
// fans, so it checks that F1Mx decodes to 5499. Fanless rows check only FNum and the cpu key.
TEST_P(EmulatorMachineFacts, MatchTheHardwareData)
{
    const auto& e = GetParam();
    const auto machine = embeddedMachine(e.model);
    KeyStore keys(machine.keys);
    EXPECT_EQ(byteValue(keys, "FNum"), e.fans);
    EXPECT_EQ(machine.cpuKey, e.cpuKey);
    if (e.fans > 0) {
        const auto* max = keys.find(packCode("F" + std::to_string(e.fans - 1) + "Mx"));
        ASSERT_TRUE(max);
        EXPECT_EQ(decodeFpe2(max->value.data()), e.lastFanMax);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Emulator, EmulatorMachineFacts,
    ::testing::Values(Expected{"MacBookPro8,1", 1, "TC0D", 6200},  // real dump
                      Expected{"MacBookPro10,1", 2, "TCXC", 5499}, // real dump, two ranges
                      Expected{"iMac11,2", 3, "TC0C", 2600},       // real dump without a PECI key
                      Expected{"iMac7,1", 3, "TC0D", 3500},        // synthesised three-fan iMac
                      Expected{"iMac12,1", 3, "TCXc", 2600},
                      Expected{"MacBookPro9,1", 2, "TCXC", 6200},
                      Expected{"MacBookPro8,2", 2, "TC0D", 5500},
                      Expected{"Macmini6,2", 1, "TC0D", 5500},
                      Expected{"MacBook8,1", 0, "TCXC", 0}, // fanless
                      Expected{"MacBook10,1", 0, "TCXC", 0}),
    [](const auto& param) {
        // gtest test names may hold only letters, digits and underscores, so the commas are
        // replaced. For example, "MacBookPro8,1" becomes "MacBookPro8_1".
        std::string name = param.param.model;
        std::replace(name.begin(), name.end(), ',', '_');
        return name;
    });

// A malformed description, paired with the text the error must start with before its first colon.
struct BadDescription
{
    const char* text;
    const char* error;
};

void PrintTo(const BadDescription& d, std::ostream* os)
{
    *os << ::testing::PrintToString(std::string(d.text));
}

class EmulatorMachineParser : public ::testing::TestWithParam<BadDescription>
{
};

TEST_P(EmulatorMachineParser, RejectsMalformedTextNamingTheLine)
{
    std::string error;
    EXPECT_FALSE(parseMachine(GetParam().text, &error));
    // The error is cut at its first colon. If it has no colon, find returns npos and the whole
    // error is compared.
    EXPECT_EQ(error.substr(0, error.find(':')), GetParam().error) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Emulator, EmulatorMachineParser,
    ::testing::Values(
        BadDescription{"model X1,1\ncpu TC0D\nkey [F0Mn] [fpe2] 2 C0 1F4\n", "line 3"},
        BadDescription{"model X1,1\ncpu TC0D\nkey [F0Mn [fpe2] 2 C0 1F40\n", "line 3"},
        BadDescription{"model X1,1\ncpu TC0D\nkey [F0Mn] [fpe2] 0 C0 -\n", "line 3"},
        BadDescription{"model X1,1\ncpu TC0D\nkey [F0Mn] [fpe2] 2 C0G 1F40\n", "line 3"},
        BadDescription{"model X1,1\ncpu TC0D\nkey [F0Mn] [fpe2] 2 C0 1F40 extra\n", "line 3"},
        BadDescription{
            "model X1,1\ncpu TC0D\nkey [F0Mn] [fpe2] 2 C0 1F40\nkey [F0Mn] [fpe2] 2 C0 1F40\n",
            "line 4"},
        BadDescription{"model X1,1\ncpu TC0D\nthermal 50 40\n", "line 3"},
        BadDescription{"model X1,1\nfrobnicate\n", "line 2"},
        BadDescription{"cpu TC0D\n", "line 1"},
        BadDescription{"model X1,1\ncpu TC0DX\n", "line 2"}));

TEST(EmulatorMachineParser, ReadsTypesWithUnprintableCharactersAndUnknownValues)
{
    // The first key gives its type as a hex number instead of bracketed characters. The second
    // gives "-" as its value, which still reserves the declared one byte but marks it unknown.
    const auto machine = parseMachine(
        "model X1,1\ncpu TC0D\nkey [SIP ] 0x75693800 1 D0 01\nkey [ACCL] [ui8 ] 1 50 -\n");
    ASSERT_TRUE(machine);
    ASSERT_EQ(machine->keys.size(), 2u);
    EXPECT_EQ(machine->keys[0].type, 0x75693800u);
    EXPECT_FALSE(machine->keys[1].valueKnown);
    EXPECT_EQ(machine->keys[1].value.size(), 1u);
}

} // namespace
} // namespace ventaro::emulator
