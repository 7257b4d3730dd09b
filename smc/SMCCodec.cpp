// SPDX-License-Identifier: GPL-3.0-or-later
// Value codec: character codes, integer and fixed-point decodings, and the
// tool's value line.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SMC.h"
#include "SMCEncoding.h"

// A size the service reports beyond the 32-byte buffer reads as 32, so readers of val.bytes stay
// inside it: 40 gives 32, while 4 stays 4.
std::uint32_t SMCValSize(const SMCVal& val)
{
    return val.dataSize < sizeof(val.bytes) ? val.dataSize
                                            : static_cast<std::uint32_t>(sizeof(val.bytes));
}

std::uint32_t _strtoul(const char* str, int size, int base)
{
    (void)base; // both modes decode the same big-endian integer
    // A negative size reads no bytes and gives 0. Bytes 0x01 0x02 give 258 whatever the base, and
    // of more than four bytes only the last four count.
    return ventaro::smc::getBigEndian(reinterpret_cast<const std::uint8_t*>(str),
                                      size < 0 ? 0 : static_cast<std::size_t>(size));
}

void _ultostr(char* str, std::uint32_t val)
{
    // The inverse of the packing in SMCPackKey; `str` needs room for five bytes, the fifth taking
    // the NUL.
    ventaro::smc::putBigEndian(reinterpret_cast<std::uint8_t*>(str), val, 4);
    str[4] = '\0';
}

float _strtof(const char* str, int size, int e)
{
    e = e < 0 ? 0 : (e > 8 ? 8 : e);
    float total = 0.0f;
    for (int i = 0; i < size; ++i) {
        if (i == size - 1) {
            // The last byte is read unsigned and loses its e fraction bits; each earlier byte
            // weighs 2^(8-e) per place. For fpe2 bytes 0x0B 0xB8: 11 * 64 + (184 >> 2) = 704 + 46
            // = 750 rpm.
            total += static_cast<float>(static_cast<std::uint8_t>(str[i]) >> e);
        } else {
            // High bytes are signed (0x80 0x00 is -8192 as a fan speed); ldexp
            // is the left shift without overflow for long values.
            total += std::ldexp(static_cast<float>(static_cast<std::int8_t>(str[i])),
                                (size - 1 - i) * (8 - e));
        }
    }
    return total;
}

float SMCDecodeTemperature(const std::uint8_t bytes[2])
{
    using namespace ventaro::smc;
    // Bytes 0xFF 0x80 are -128 as an sp78 code, which gives 0, not -1, because the fraction is cut
    // towards zero.
    return static_cast<float>(
        sp78ToWholeCelsius(static_cast<std::uint16_t>(getBigEndian(bytes, 2))));
}

std::uint32_t SMCPackKey(const char* key)
{
    // Zeroed first so that a key shorter than four characters packs with trailing NUL bytes; the
    // loop stops at the NUL, so it never reads past a short key's end.
    char packed[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && key[i] != '\0'; ++i) {
        packed[i] = key[i];
    }
    return _strtoul(packed, 4, 16);
}

void SMCCopyKey(UInt32Char_t dest, const char* key)
{
    std::size_t i = 0;
    for (; i < 4 && key[i] != '\0'; ++i) {
        dest[i] = key[i];
    }
    // Fills through dest[4], so the code is terminated even for a four-character key.
    for (; i < 5; ++i) {
        dest[i] = '\0';
    }
}

std::size_t SMCParseHex(const char* text, SMCVal& val)
{
    // A trailing odd character is ignored, so "abc" has one pair.
    const std::size_t pairs = std::strlen(text) / 2;
    const std::size_t stored = pairs < sizeof(val.bytes) ? pairs : sizeof(val.bytes);
    for (std::size_t i = 0; i < stored; ++i) {
        // The pair gets its own terminated text so strtol cannot read on into the next pair.
        const char pair[3] = {text[2 * i], text[2 * i + 1], '\0'};
        val.bytes[i] = static_cast<std::uint8_t>(std::strtol(pair, nullptr, 16));
    }
    val.dataSize = static_cast<std::uint32_t>(stored);
    return pairs;
}

void printUInt(SMCVal val)
{
    std::printf("%u ", _strtoul(reinterpret_cast<const char*>(val.bytes),
                                static_cast<int>(SMCValSize(val)), 10));
}

void printFPE2(SMCVal val)
{
    const int size = static_cast<int>(SMCValSize(val));
    std::printf("%.0f ",
                static_cast<double>(_strtof(reinterpret_cast<const char*>(val.bytes), size, 2)));
}

void printBytesHex(SMCVal val)
{
    std::printf("(bytes");
    for (std::uint32_t i = 0; i < SMCValSize(val); ++i) {
        std::printf(" %02x", val.bytes[i]);
    }
    std::printf(")\n");
}

void printVal(SMCVal val)
{
    std::printf("  %-4s  [%-4s]  ", val.key, val.dataType);
    // A zero-size key prints neither a number nor a byte list.
    if (val.dataSize == 0) {
        std::printf("no data\n");
        return;
    }
    // The whole five-byte text counts: "ui8" followed by a NUL is not "ui8 ".
    if (std::memcmp(val.dataType, "ui8 ", 5) == 0 || std::memcmp(val.dataType, "ui16", 5) == 0 ||
        std::memcmp(val.dataType, "ui32", 5) == 0) {
        printUInt(val);
    } else if (std::memcmp(val.dataType, "fpe2", 5) == 0) {
        printFPE2(val);
    }
    printBytesHex(val);
}
