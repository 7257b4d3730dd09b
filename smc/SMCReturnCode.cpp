// SPDX-License-Identifier: GPL-3.0-or-later
#include "SMC.h"

// Looks up each listed IOKit code by exact value and returns a fixed phrase for error messages.
// The text is a string literal, so callers never free it.
const char* SMCReturnCodeText(kern_return_t code)
{
    switch (code) {
    case kIOReturnSuccess:
        return "success";
    // The library's own code for a write whose size does not match the key.
    case kIOReturnError:
        return "the value has the wrong size for the key";
    case kIOReturnNoMemory:
        return "out of memory";
    case kIOReturnIPCError:
        return "the SMC service could not be reached";
    case kIOReturnNoDevice:
        return "no SMC device";
    case kIOReturnNotPrivileged:
        return "not privileged";
    case kIOReturnBadArgument:
        return "invalid argument";
    case kIOReturnUnsupported:
        return "not supported by this SMC";
    case kIOReturnIOError:
        return "input/output error";
    case kIOReturnNotOpen:
        return "the SMC service is not open";
    case kIOReturnNotReadable:
        return "the key cannot be read";
    case kIOReturnNotWritable:
        return "the key cannot be written";
    case kIOReturnBusy:
        return "the SMC is busy";
    // SmcBackend::callEach gives this code to the unanswered call and to every call after it.
    case kIOReturnNotResponding:
        return "the SMC does not respond";
    case kIOReturnNotFound:
        return "no such key";
    // Any code not listed above gets this one phrase, so two different unknown codes print the
    // same text.
    default:
        return "unknown return code";
    }
}
