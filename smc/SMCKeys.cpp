// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the SMC service and reading and writing single keys.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "SMC.h"

// Zero, the null object, until smc_init stores a connection; SMCCall, SMCReadKey, SMCWriteKey and
// SMCReadIndexCount all use it.
io_connect_t conn = 0;

kern_return_t SMCOpen(io_connect_t* connection)
{
    mach_port_t masterPort = MACH_PORT_NULL;
    IOMasterPort(MACH_PORT_NULL, &masterPort);

    io_iterator_t iterator = IO_OBJECT_NULL;
    // The dictionary from IOServiceMatching is consumed by the matching call and is not released
    // here.
    const kern_return_t matched =
        IOServiceGetMatchingServices(masterPort, IOServiceMatching("AppleSMC"), &iterator);
    if (matched != kIOReturnSuccess) {
        std::printf("Error: IOServiceGetMatchingServices() = %08x\n",
                    static_cast<unsigned>(matched));
        // Each failure returns 1, not the service's code, after its message; only success is 0.
        return 1;
    }

    const io_object_t device = IOIteratorNext(iterator);
    // The iterator yields at most one service, so it is released right after its first item.
    IOObjectRelease(iterator);
    if (device == IO_OBJECT_NULL) {
        std::printf("Error: no SMC found\n");
        return 1;
    }

    const kern_return_t opened = IOServiceOpen(device, mach_task_self(), 0, connection);
    // The service object is released once the open has been tried, whether or not it succeeded.
    IOObjectRelease(device);
    if (opened != kIOReturnSuccess) {
        std::printf("Error: IOServiceOpen() = %08x\n", static_cast<unsigned>(opened));
        return 1;
    }
    return kIOReturnSuccess;
}

kern_return_t SMCClose(io_connect_t connection)
{
    return IOServiceClose(connection);
}

kern_return_t smc_init()
{
    return SMCOpen(&conn);
}

kern_return_t smc_close()
{
    return SMCClose(conn);
}

kern_return_t SMCCall2(int index, SMCKeyData* inputStructure, SMCKeyData* outputStructure,
                       io_connect_t connection)
{
    // The reply size comes back in outputSize but is not looked at; callers read fixed fields of
    // the 80-byte block.
    std::size_t outputSize = sizeof(SMCKeyData);
    return IOConnectCallStructMethod(connection, static_cast<std::uint32_t>(index), inputStructure,
                                     sizeof(SMCKeyData), outputStructure, &outputSize);
}

kern_return_t SMCCall(int index, SMCKeyData* inputStructure, SMCKeyData* outputStructure)
{
    return SMCCall2(index, inputStructure, outputStructure, conn);
}

namespace {

// Takes `key`'s information from `info` into *val and makes *request the
// call that reads its value.
void takeKeyInfo(const SMCKeyData& info, SMCVal* val, SMCKeyData* request)
{
    // A size beyond the record cannot be held; such a key reads as its first 32 bytes.
    val->dataSize = info.dataSize;
    val->dataSize = SMCValSize(*val);
    _ultostr(val->dataType, info.dataType);

    // The request keeps the key packed by askKeyInfo, so only its size and command change to turn
    // it into a value read.
    request->dataSize = val->dataSize;
    request->command = SMC_CMD_READ_BYTES;
}

// Makes *request the call that asks for `key`'s information, and *val empty
// but for the key.
void askKeyInfo(const char* key, SMCVal* val, SMCKeyData* request)
{
    // Zeroing clears the request's reserved fields and index, and leaves *val with size 0 and an
    // empty type if the information call then fails.
    std::memset(request, 0, sizeof(*request));
    std::memset(val, 0, sizeof(*val));
    request->key = SMCPackKey(key);
    SMCCopyKey(val->key, key);
    request->command = SMC_CMD_READ_KEYINFO;
}

// Asks for `key`'s information into *val and makes *request the call that
// reads its value.
kern_return_t readKeyInfo(const char* key, SMCVal* val, SMCKeyData* request,
                          io_connect_t connection)
{
    askKeyInfo(key, val, request);
    SMCKeyData outputStructure;
    std::memset(&outputStructure, 0, sizeof(outputStructure));
    const kern_return_t result = SMCCall2(KERNEL_INDEX_SMC, request, &outputStructure, connection);
    if (result != kIOReturnSuccess) {
        return result;
    }
    takeKeyInfo(outputStructure, val, request);
    return kIOReturnSuccess;
}

} // namespace

kern_return_t SMCReadKey2(const char* key, SMCVal* val, io_connect_t connection)
{
    SMCKeyData inputStructure;
    // readKeyInfo fills inputStructure completely, so it needs no zeroing here.
    kern_return_t result = readKeyInfo(key, val, &inputStructure, connection);
    if (result != kIOReturnSuccess) {
        return result;
    }
    SMCKeyData outputStructure;
    std::memset(&outputStructure, 0, sizeof(outputStructure));
    result = SMCCall2(KERNEL_INDEX_SMC, &inputStructure, &outputStructure, connection);
    if (result != kIOReturnSuccess) {
        return result;
    }

    // All 32 bytes are copied whatever the size; readers bound themselves with SMCValSize.
    std::memcpy(val->bytes, outputStructure.bytes, sizeof(outputStructure.bytes));
    return kIOReturnSuccess;
}

void SMCReadKeys2(const char* const* keys, SMCVal* vals, kern_return_t* results, std::size_t count,
                  io_connect_t connection)
{
    // With no keys, results is left untouched and no exchange is made.
    if (count == 0) {
        return;
    }
    // One buffer for the requests and their replies (the keys' information,
    // then their values): a pass of every sensor makes few allocations.
    std::vector<SMCKeyData> blocks(2 * count);
    // Requests fill the first half and replies the second; replies[i] answers requests[i] in both
    // rounds.
    SMCKeyData* const requests = blocks.data();
    SMCKeyData* const replies = blocks.data() + count;
    for (std::size_t i = 0; i < count; ++i) {
        askKeyInfo(keys[i], &vals[i], &requests[i]);
    }
    // Each result starts as kIOReturnNotOpen, the answer for an unknown connection.
    std::fill(results, results + count, kIOReturnNotOpen);
    if (const kern_return_t called =
            SMCServiceCallEach(connection, requests, replies, results, count);
        called != kIOReturnSuccess) {
        // A failed exchange gives every key its code.
        std::fill(results, results + count, called);
        return;
    }
    // Waiting again for each key left would multiply the wait.
    if (std::find(results, results + count, kIOReturnNotResponding) != results + count) {
        std::fill(results, results + count, kIOReturnNotResponding);
        return;
    }
    std::vector<std::size_t> asked; // which key each value request reads
    asked.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (results[i] == kIOReturnSuccess) {
            takeKeyInfo(replies[i], &vals[i], &requests[i]);
            // Successful requests are moved to the front in order. Since asked.size() never
            // exceeds i, no request still to be read is overwritten. Keys a, b, c with b failing
            // give requests[0] = a, requests[1] = c and asked = {0, 2}.
            requests[asked.size()] = requests[i];
            asked.push_back(i);
        }
    }
    // When no key had information, each keeps its information-phase result.
    if (asked.empty()) {
        return;
    }
    std::vector<kern_return_t> answered(asked.size(), kIOReturnNotOpen);
    // The return is not checked: answered starts at kIOReturnNotOpen, which is what stays for each
    // key if no call is made.
    SMCServiceCallEach(connection, requests, replies, answered.data(), asked.size());
    for (std::size_t n = 0; n < asked.size(); ++n) {
        // Maps the nth value reply back to its key's slot. A failed value read keeps the key's
        // size and type, but its bytes stay zero from askKeyInfo.
        results[asked[n]] = answered[n];
        if (answered[n] == kIOReturnSuccess) {
            std::memcpy(vals[asked[n]].bytes, replies[n].bytes, sizeof(replies[n].bytes));
        }
    }
}

kern_return_t SMCReadKey(const char* key, SMCVal* val)
{
    return SMCReadKey2(key, val, conn);
}

kern_return_t SMCWriteKey2(SMCVal writeVal, io_connect_t connection)
{
    SMCVal readVal;
    // Reading the key first learns its size: writing two bytes to a one-byte key returns
    // kIOReturnError without any write call.
    const kern_return_t result = SMCReadKey2(writeVal.key, &readVal, connection);
    if (result != kIOReturnSuccess) {
        return result;
    }
    if (readVal.dataSize != writeVal.dataSize) {
        return kIOReturnError;
    }

    SMCKeyData inputStructure;
    SMCKeyData outputStructure;
    std::memset(&inputStructure, 0, sizeof(inputStructure));
    std::memset(&outputStructure, 0, sizeof(outputStructure));
    inputStructure.key = SMCPackKey(writeVal.key);
    inputStructure.command = SMC_CMD_WRITE_BYTES;
    inputStructure.dataSize = writeVal.dataSize;
    std::memcpy(inputStructure.bytes, writeVal.bytes, sizeof(writeVal.bytes));
    return SMCCall2(KERNEL_INDEX_SMC, &inputStructure, &outputStructure, connection);
}

kern_return_t SMCWriteKey(SMCVal writeVal)
{
    return SMCWriteKey2(writeVal, conn);
}

kern_return_t SMCWriteSimple(const char* key, const char* wvalue, io_connect_t connection)
{
    SMCVal val;
    std::memset(&val, 0, sizeof(val));
    // Starting at kIOReturnError makes text of more than 32 pairs report that code with no call
    // made.
    kern_return_t result = kIOReturnError;
    // No key holds more than 32 bytes: longer text could never match a key's size.
    if (SMCParseHex(wvalue, val) <= sizeof(val.bytes)) {
        SMCCopyKey(val.key, key);
        result = SMCWriteKey2(val, connection);
    }
    if (result != kIOReturnSuccess) {
        std::printf("Error: SMCWriteKey() = %08x\n", static_cast<unsigned>(result));
    }
    return result;
}

std::uint32_t SMCReadIndexCount()
{
    SMCVal val;
    // The result is not needed: askKeyInfo zeroes val before any call, so a failed read leaves
    // size 0 or zero bytes, and the count comes out 0.
    SMCReadKey("#KEY", &val);
    // Base 10 only names the decoding; the value is the big-endian integer of the key's bytes.
    return _strtoul(reinterpret_cast<const char*>(val.bytes), static_cast<int>(SMCValSize(val)),
                    10);
}
