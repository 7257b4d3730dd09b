// SPDX-License-Identifier: GPL-3.0-or-later
// SMC access library: the parameter block exchanged with the SMC service, the
// value codec, and single-key reads and writes.
//
// Plain functions, no classes, no exceptions. Every key operation returns the
// service's kernel return code (0 for success) and passes the first non-zero
// code on unchanged; the only code the library makes up itself is
// kIOReturnError (0xE00002BC), for a write whose size does not match the key.
// Nothing here allocates, locks or keeps state beyond the process-wide `conn`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "IOService.h"

// Four-character codes in text form: four characters and a NUL.
using UInt32Char_t = char[5];
using SMCBytes_t = std::uint8_t[32];

// Command codes of the SMC service.
enum : std::uint8_t {
    SMC_CMD_READ_BYTES = 5,
    SMC_CMD_WRITE_BYTES = 6,
    SMC_CMD_READ_INDEX = 8,
    SMC_CMD_READ_KEYINFO = 9,
};

// The one method of the service's user client that the library calls.
inline constexpr std::uint32_t KERNEL_INDEX_SMC = 2;

// The 80-byte block of one service call, the same layout for request and
// reply. Integers are in native byte order; `bytes` is most significant first.
struct SMCKeyData
{
    std::uint32_t key; // packed key code
    std::uint8_t reserved0[24];
    std::uint32_t dataSize; // key info reply: value length; read/write request: bytes to move
    std::uint32_t dataType; // key info reply: packed type code
    std::uint8_t reserved1[6];
    std::uint8_t command; // SMC_CMD_*
    std::uint8_t padding;
    std::uint32_t index; // key-at-index request
    SMCBytes_t bytes;    // read reply / write request
};

static_assert(sizeof(SMCKeyData) == 80);
static_assert(offsetof(SMCKeyData, key) == 0);
static_assert(offsetof(SMCKeyData, reserved0) == 4);
static_assert(offsetof(SMCKeyData, dataSize) == 28);
static_assert(offsetof(SMCKeyData, dataType) == 32);
static_assert(offsetof(SMCKeyData, reserved1) == 36);
static_assert(offsetof(SMCKeyData, command) == 42);
static_assert(offsetof(SMCKeyData, padding) == 43);
static_assert(offsetof(SMCKeyData, index) == 44);
static_assert(offsetof(SMCKeyData, bytes) == 48);

// A decoded key value. dataSize never exceeds sizeof(bytes): the library clamps
// a larger size reported by the service.
struct SMCVal
{
    UInt32Char_t key;
    std::uint32_t dataSize;
    UInt32Char_t dataType;
    SMCBytes_t bytes;
};

// The process-wide connection used by the functions without a connection argument.
extern io_connect_t conn;

// --- Codec ---------------------------------------------------------------------------

// Big-endian unsigned integer of the first `size` bytes (at most 4 count).
// Base 16 packs a character code; any other base decodes integer data.
std::uint32_t _strtoul(const char* str, int size, int base);
// Writes the four characters of a packed code and a NUL into `str`.
void _ultostr(char* str, std::uint32_t val);
// Fixed-point decoding with `e` fraction bits over `size` bytes (fan speeds: e = 2).
float _strtof(const char* str, int size, int e);
// Temperature (sp78) in whole degrees Celsius, the fraction cut off.
float SMCDecodeTemperature(const std::uint8_t bytes[2]);
// Packs the first four characters of `key` (shorter keys are padded with NULs).
std::uint32_t SMCPackKey(const char* key);
// Copies at most four characters of `key` into a text-form code, always NUL-terminated.
void SMCCopyKey(UInt32Char_t dest, const char* key);
// dataSize bounded by the capacity of SMCVal::bytes.
std::uint32_t SMCValSize(const SMCVal& val);

// The tool's value line on standard output, and its three pieces.
void printVal(SMCVal val);
void printUInt(SMCVal val);
void printFPE2(SMCVal val);
void printBytesHex(SMCVal val);

// Converts hexadecimal text two characters at a time into val.bytes, each pair
// as strtol would read it (a pair without a leading digit gives 0). At most 32
// bytes are converted: the result is the number of pairs in the text, which may
// exceed 32 (callers refuse such text); val.dataSize is set to the bytes stored.
std::size_t SMCParseHex(const char* text, SMCVal& val);

// --- Return codes ------------------------------------------------------------------

// What a return code means, in a few words for an error message ("not privileged",
// "no such key"); "unknown return code" for a code the SMC service does not use.
const char* SMCReturnCodeText(kern_return_t code);

// --- Connection and key access ---------------------------------------------------

// Opens the "AppleSMC" service into *connection. 0 on success; 1 after printing
// one of "Error: IOServiceGetMatchingServices() = %08x", "Error: no SMC found",
// "Error: IOServiceOpen() = %08x" on standard output.
kern_return_t SMCOpen(io_connect_t* connection);
kern_return_t SMCClose(io_connect_t connection);
kern_return_t smc_init();
kern_return_t smc_close();

kern_return_t SMCCall(int index, SMCKeyData* inputStructure, SMCKeyData* outputStructure);
kern_return_t SMCCall2(int index, SMCKeyData* inputStructure, SMCKeyData* outputStructure,
                       io_connect_t connection);

// Reads `key` into *val: key info, then the value. On failure *val holds what
// was learnt before the failing call (the key; then size and type).
kern_return_t SMCReadKey(const char* key, SMCVal* val);
kern_return_t SMCReadKey2(const char* key, SMCVal* val, io_connect_t connection);
// Reads `count` keys as SMCReadKey2 reads each, into vals[i] and results[i]:
// their information in one exchange with the SMC (none for information the
// emulator's client already holds), then all their values in another. An SMC
// that does not answer a key's information (kIOReturnNotResponding) is asked
// nothing more: every key gets that result.
void SMCReadKeys2(const char* const* keys, SMCVal* vals, kern_return_t* results, std::size_t count,
                  io_connect_t connection);

// Writes val.key with val.dataSize bytes after checking that the key has that
// size; kIOReturnError when it does not.
kern_return_t SMCWriteKey(SMCVal writeVal);
kern_return_t SMCWriteKey2(SMCVal writeVal, io_connect_t connection);

// Writes hexadecimal text to a key; prints "Error: SMCWriteKey() = %08x" on failure.
kern_return_t SMCWriteSimple(const char* key, const char* wvalue, io_connect_t connection);

// The value of "#KEY", or 0 when it cannot be read.
std::uint32_t SMCReadIndexCount();
