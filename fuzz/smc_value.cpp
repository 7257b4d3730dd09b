// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the tool's value handling: hexadecimal text in, value record and
// value line out, and the decodings over any size the service may report.
#include <cstdio>
#include <cstring>
#include <string>

#include "SMC.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6) {
        return 0;
    }
    SMCVal val;
    std::memset(&val, 0, sizeof(val));
    // First bytes: a claimed size and a type; the rest is the -w text.
    const std::uint32_t claimed = static_cast<std::uint32_t>(data[0]) << 8 | data[1];
    std::memcpy(val.dataType, data + 2, 4);
    val.dataType[4] = '\0';
    const std::string text(reinterpret_cast<const char*>(data + 6), size - 6);

    const std::size_t pairs = SMCParseHex(text.c_str(), val);
    if (val.dataSize > sizeof(val.bytes) || (pairs <= sizeof(val.bytes) && val.dataSize != pairs)) {
        __builtin_trap();
    }
    SMCCopyKey(val.key, text.c_str());
    printVal(val);

    val.dataSize = claimed; // as a service could report it
    printVal(val);
    _strtof(reinterpret_cast<const char*>(val.bytes), static_cast<int>(SMCValSize(val)), 2);
    _strtoul(reinterpret_cast<const char*>(val.bytes), static_cast<int>(SMCValSize(val)), 10);
    SMCDecodeTemperature(val.bytes);
    return 0;
}
