// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel-service surface that the SMC library calls: match the "AppleSMC"
// service, open a connection, call a structure method, close.
//
// On Linux the service is one of two backends, chosen once when the service is
// matched (see SmcBackend.h): the applesmc driver's sysfs files, or an
// smc-emulator reached over an abstract Unix socket. VENTARO_SMC selects one:
//   applesmc[:DIR]   the driver's device directory (default /sys/devices/platform/applesmc.768)
//   emulator[:NAME]  an emulator's socket name (default "ventaro-smc")
// Without it: the applesmc device if present, else the emulator's default
// socket if something listens there, else no service. A process may name its
// SMC itself (the smc tool's -d option): that choice replaces VENTARO_SMC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SMCKeyData;

using kern_return_t = int;
using mach_port_t = std::uint32_t;
using io_object_t = std::uint32_t;
using io_service_t = io_object_t;
using io_iterator_t = io_object_t;
using io_connect_t = io_object_t;

// A file as the file system tells it apart: the same device and inode are the
// same file, whatever path leads there now.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

// Return codes (the values of the platform this layer stands in for).
inline constexpr kern_return_t kIOReturnSuccess = 0;
#define VENTARO_IORETURN(code) static_cast<kern_return_t>(0xE0000000u | (code))
inline constexpr kern_return_t kIOReturnError = VENTARO_IORETURN(0x2bc);
inline constexpr kern_return_t kIOReturnNoMemory = VENTARO_IORETURN(0x2bd);
inline constexpr kern_return_t kIOReturnIPCError = VENTARO_IORETURN(0x2bf);
inline constexpr kern_return_t kIOReturnNoDevice = VENTARO_IORETURN(0x2c0);
inline constexpr kern_return_t kIOReturnNotPrivileged = VENTARO_IORETURN(0x2c1);
inline constexpr kern_return_t kIOReturnBadArgument = VENTARO_IORETURN(0x2c2);
inline constexpr kern_return_t kIOReturnUnsupported = VENTARO_IORETURN(0x2c7);
inline constexpr kern_return_t kIOReturnIOError = VENTARO_IORETURN(0x2ca);
inline constexpr kern_return_t kIOReturnNotOpen = VENTARO_IORETURN(0x2cd);
inline constexpr kern_return_t kIOReturnNotReadable = VENTARO_IORETURN(0x2ce);
inline constexpr kern_return_t kIOReturnNotWritable = VENTARO_IORETURN(0x2cf);
inline constexpr kern_return_t kIOReturnBusy = VENTARO_IORETURN(0x2d5);
inline constexpr kern_return_t kIOReturnNotResponding = VENTARO_IORETURN(0x2ed);
inline constexpr kern_return_t kIOReturnNotFound = VENTARO_IORETURN(0x2f0);
#undef VENTARO_IORETURN

inline constexpr mach_port_t MACH_PORT_NULL = 0;
inline constexpr io_object_t IO_OBJECT_NULL = 0;

// A matching description: only the service class name matters here.
struct IOMatchingDictionary
{
    char className[32];
};
using CFMutableDictionaryRef = IOMatchingDictionary*;

kern_return_t IOMasterPort(mach_port_t bootstrapPort, mach_port_t* masterPort);
// Returns a dictionary that IOServiceGetMatchingServices consumes.
CFMutableDictionaryRef IOServiceMatching(const char* name);
// Consumes `matching`. Finds the SMC backend; the iterator yields at most one service.
kern_return_t IOServiceGetMatchingServices(mach_port_t masterPort, CFMutableDictionaryRef matching,
                                           io_iterator_t* existing);
io_object_t IOIteratorNext(io_iterator_t iterator);
kern_return_t IOObjectRelease(io_object_t object);
mach_port_t mach_task_self();
kern_return_t IOServiceOpen(io_service_t service, mach_port_t owningTask, std::uint32_t type,
                            io_connect_t* connect);
kern_return_t IOServiceClose(io_connect_t connect);

// Calls method `selector` of the connection with a structure in and out.
// *outputSize is the reply buffer's size on entry and the reply's size on return.
kern_return_t IOConnectCallStructMethod(io_connect_t connection, std::uint32_t selector,
                                        const void* input, std::size_t inputSize, void* output,
                                        std::size_t* outputSize);

// Calls the SMC method (KERNEL_INDEX_SMC) once for each of `count` requests,
// in order: replies[i] and results[i] answer requests[i]. Over the emulator
// the calls travel together, one exchange for all of them. kIOReturnNotOpen
// for an unknown connection (and no call made), else kIOReturnSuccess.
kern_return_t SMCServiceCallEach(io_connect_t connection, const SMCKeyData* requests,
                                 SMCKeyData* replies, kern_return_t* results, std::size_t count);

// The model identifier of the machine behind the connection, when the backend
// knows it (the emulator does; the driver does not: read DMI instead).
// Writes a NUL-terminated string into `buffer`; kIOReturnUnsupported otherwise.
kern_return_t SMCServiceModel(io_connect_t connection, char* buffer, std::size_t size);

// The applesmc device directory behind the connection: the canonical path of
// the directory the connection opened, which is the one its reads and writes
// use whatever its path named then or names now. Writes a NUL-terminated
// string into `buffer`; kIOReturnUnsupported for another backend (an emulator),
// kIOReturnBadArgument when the path does not fit.
kern_return_t SMCServiceDevice(io_connect_t connection, char* buffer, std::size_t size);

// The identity of that directory (SmcBackend::deviceIdentity): kIOReturnSuccess,
// kIOReturnError when it cannot be told, kIOReturnUnsupported for another
// backend, kIOReturnNotOpen for an unknown connection.
kern_return_t SMCServiceDeviceIdentity(io_connect_t connection, FileIdentity& identity);

// The temperature keys the backend lists apart from its key index (the
// applesmc driver's temperature files), into `keys`; kIOReturnUnsupported for
// a backend whose index is its only list (an emulator).
kern_return_t SMCServiceListedTemperatureKeys(io_connect_t connection,
                                              std::vector<std::string>& keys);

// The longest each call of the connection waits for the SMC to answer (5 s
// unless set); past it the call returns kIOReturnNotResponding and the next
// call starts on a fresh exchange, so a late answer is never taken for a later
// one. kIOReturnBadArgument unless `milliseconds` is positive. The applesmc
// backend, whose calls do not wait on another process, ignores it.
kern_return_t SMCServiceSetTimeout(io_connect_t connection, int milliseconds);

namespace ventaro::smc {

// An SMC named as VENTARO_SMC names it.
struct ServiceChoice
{
    enum Kind { AppleSmc, Emulator } kind = AppleSmc;
    std::string location; // the device directory or the socket name, defaults filled in
};

// Parses "applesmc[:DIR]" or "emulator[:NAME]"; false for any other text.
bool parseServiceChoice(const std::string& text, ServiceChoice& choice);

// Makes `text` (as parseServiceChoice takes it) this process's choice of SMC from the
// next match on, in place of VENTARO_SMC; an empty text returns to VENTARO_SMC.
void selectService(const std::string& text);

// The SMC chosen in force: selectService's text, else VENTARO_SMC's; empty when the
// SMC is found automatically. A program that runs the smc tool through sudo, which
// drops VENTARO_SMC, passes a non-empty answer on as "-d SMC".
std::string SMCServiceChoice();

} // namespace ventaro::smc
