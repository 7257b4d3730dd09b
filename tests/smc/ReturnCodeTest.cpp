// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "SMC.h"

namespace {

// The texts the README documents, word for word, and the fallback for a stray code.
TEST(SMCReturnCodeText, DocumentedCodes)
{
    const struct
    {
        kern_return_t code;
        const char* text;
    } cases[] = {
        {static_cast<kern_return_t>(0xe00002c1u), "not privileged"},
        {static_cast<kern_return_t>(0xe00002bcu), "the value has the wrong size for the key"},
        {static_cast<kern_return_t>(0xe00002f0u), "no such key"},
        {kIOReturnSuccess, "success"},
        {static_cast<kern_return_t>(0xe00002ffu), "unknown return code"},
        {1, "unknown return code"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(SMCReturnCodeText(c.code), c.text) << std::hex << c.code;
    }
}

// Every code the service layer returns has its own text: none falls through to the fallback,
// and no two read alike.
TEST(SMCReturnCodeText, EveryServiceCodeHasItsOwnText)
{
    const kern_return_t codes[] = {
        kIOReturnError,         kIOReturnNoMemory,    kIOReturnIPCError,    kIOReturnNoDevice,
        kIOReturnNotPrivileged, kIOReturnBadArgument, kIOReturnUnsupported, kIOReturnIOError,
        kIOReturnNotOpen,       kIOReturnNotReadable, kIOReturnNotWritable, kIOReturnBusy,
        kIOReturnNotResponding, kIOReturnNotFound,
    };
    std::set<std::string> texts;
    for (const kern_return_t code : codes) {
        const std::string text = SMCReturnCodeText(code);
        EXPECT_NE(text, "unknown return code") << std::hex << code;
        EXPECT_TRUE(texts.insert(text).second) << "repeated: " << text;
    }
}

} // namespace
