// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmcTool.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "IOService.h"

namespace ventaro::smc {

namespace {

enum class Operation { None, List, ReadFans, Read, Write };

void usage(const char* program)
{
    std::printf("Apple System Management Control (SMC) tool %s\n", kToolVersion);
    std::printf("Usage:\n");
    std::printf("%s [options]\n", program);
    std::printf("    -f         : fan info decoded\n");
    std::printf("    -h         : help\n");
    std::printf("    -k <key>   : key to manipulate\n");
    std::printf("    -l         : list all keys and values\n");
    std::printf("    -r         : read the value of a key\n");
    std::printf("    -w <value> : write the specified value to a key\n");
    std::printf("    -v         : version\n");
    std::printf("\n");
}

// Reads fan `fan`'s key "F<fan><suffix>" as whole rpm.
float readFanSpeed(int fan, const char* suffix)
{
    char key[16];
    std::snprintf(key, sizeof(key), "F%d%s", fan, suffix);
    SMCVal val;
    SMCReadKey(key, &val);
    return _strtof(reinterpret_cast<const char*>(val.bytes), static_cast<int>(SMCValSize(val)), 2);
}

// Whether every character of `text` is a hexadecimal digit.
bool isHexText(const char* text)
{
    for (; *text != '\0'; ++text) {
        if (std::isxdigit(static_cast<unsigned char>(*text)) == 0) {
            return false;
        }
    }
    return true;
}

// Checks the -d option's text; prints why it is refused.
bool serviceChoiceAccepted(const std::string& choice)
{
    ServiceChoice parsed;
    if (!parseServiceChoice(choice, parsed)) {
        std::printf("Error: SMC \"%s\" is not valid (use applesmc[:DIR] or emulator[:NAME])\n",
                    choice.c_str());
        return false;
    }
    if (::geteuid() == 0 && !serviceChoiceSafeForRoot(choice)) {
        std::printf("Error: as root the SMC must be an emulator or an applesmc device under "
                    "/sys/devices/platform, not \"%s\"\n",
                    choice.c_str());
        return false;
    }
    return true;
}

} // namespace

bool serviceChoiceSafeForRoot(const std::string& choice)
{
    ServiceChoice parsed;
    if (!parseServiceChoice(choice, parsed)) {
        return false;
    }
    if (parsed.kind == ServiceChoice::Emulator) {
        return true;
    }
    // A device that is not there cannot be redirected either; it is judged by its name.
    char resolved[PATH_MAX];
    return deviceSafeForRoot(::realpath(parsed.location.c_str(), resolved) != nullptr
                                 ? std::string(resolved)
                                 : parsed.location);
}

bool deviceSafeForRoot(const std::string& directory)
{
    const std::string prefix = "/sys/devices/platform/applesmc.";
    return directory.size() > prefix.size() && directory.compare(0, prefix.size(), prefix) == 0 &&
           directory.find('/', prefix.size()) == std::string::npos;
}

bool isPlatformDevice(const FileIdentity& directory, const std::string& platform)
{
    DIR* folder = ::opendir(platform.c_str());
    if (folder == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(folder)) {
        struct stat info
        {
        };
        if (std::strncmp(entry->d_name, "applesmc.", 9) == 0 &&
            ::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode) &&
            directory == FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                      static_cast<std::uint64_t>(info.st_ino)}) {
            found = true;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

bool openedServiceSafeForRoot(io_connect_t connection)
{
    if (::geteuid() != 0) {
        return true;
    }
    // The directory opened is compared with the platform's devices as files, not
    // by its path: a path can be too long to be told, and a name proves nothing.
    FileIdentity opened;
    const kern_return_t result = SMCServiceDeviceIdentity(connection, opened);
    if (result == kIOReturnUnsupported || result == kIOReturnNotOpen) {
        return true; // an emulator, whose owner the client checks, or no SMC at all
    }
    if (result == kIOReturnSuccess && isPlatformDevice(opened)) {
        return true;
    }
    char device[PATH_MAX];
    const bool named = SMCServiceDevice(connection, device, sizeof(device)) == kIOReturnSuccess;
    std::printf("Error: as root the SMC must be an emulator or an applesmc device under "
                "/sys/devices/platform, not \"applesmc:%s\"\n",
                named ? device : "(a directory whose path cannot be told)");
    return false;
}

kern_return_t SMCPrintAll()
{
    const std::uint32_t totalKeys = SMCReadIndexCount();
    std::uint32_t refused = 0;
    for (std::uint32_t i = 0; i < totalKeys; ++i) {
        SMCKeyData inputStructure;
        SMCKeyData outputStructure;
        SMCVal val;
        std::memset(&inputStructure, 0, sizeof(inputStructure));
        std::memset(&outputStructure, 0, sizeof(outputStructure));
        std::memset(&val, 0, sizeof(val));

        inputStructure.command = SMC_CMD_READ_INDEX;
        inputStructure.index = i;
        const kern_return_t result = SMCCall(KERNEL_INDEX_SMC, &inputStructure, &outputStructure);
        if (result != kIOReturnSuccess) {
            refused += result == kIOReturnNotPrivileged ? 1 : 0;
            continue;
        }
        UInt32Char_t key;
        _ultostr(key, outputStructure.key);
        SMCReadKey(key, &val);
        printVal(val);
    }
    // The applesmc driver lets only root walk its keys; an empty list would leave
    // the user guessing why.
    if (refused > 0 && refused == totalKeys) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     "smc: listing the keys needs root here (SMC code %08x: %s); try sudo smc -l\n",
                     static_cast<unsigned>(kIOReturnNotPrivileged),
                     SMCReturnCodeText(kIOReturnNotPrivileged));
    }
    return kIOReturnSuccess;
}

kern_return_t SMCPrintFans()
{
    SMCVal val;
    if (SMCReadKey("FNum", &val) != kIOReturnSuccess) {
        return kIOReturnError;
    }
    const int totalFans = static_cast<int>(
        _strtoul(reinterpret_cast<const char*>(val.bytes), static_cast<int>(SMCValSize(val)), 10));
    std::printf("Total fans in system: %d\n", totalFans);

    for (int i = 0; i < totalFans; ++i) {
        std::printf("\nFan #%d:\n", i);
        std::printf("    Actual speed : %.0f\n", static_cast<double>(readFanSpeed(i, "Ac")));
        std::printf("    Minimum speed: %.0f\n", static_cast<double>(readFanSpeed(i, "Mn")));
        std::printf("    Maximum speed: %.0f\n", static_cast<double>(readFanSpeed(i, "Mx")));
        std::printf("    Safe speed   : %.0f\n", static_cast<double>(readFanSpeed(i, "Sf")));
        std::printf("    Target speed : %.0f\n", static_cast<double>(readFanSpeed(i, "Tg")));

        SMCReadKey("FS! ", &val);
        const unsigned mode = (static_cast<unsigned>(val.bytes[0]) << 8) + val.bytes[1];
        // Fan numbers past the mask's 16 bits cannot be forced.
        const bool forced = i < 16 && (mode & (1u << i)) != 0;
        std::printf(forced ? "    Mode         : forced\n" : "    Mode         : auto\n");
    }
    return kIOReturnSuccess;
}

int smcToolMain(int argc, char* argv[])
{
    UInt32Char_t key = {0, 0, 0, 0, 0};
    SMCVal val;
    std::memset(&val, 0, sizeof(val));
    Operation op = Operation::None;
    std::string service; // -d: empty leaves the choice to VENTARO_SMC

    // glibc: optind 0 starts a fresh scan (the function may run more than once); the
    // leading + stops at the first word that is not an option, as POSIX getopt does.
    optind = 0;
    int c = 0;
    while ((c = getopt(argc, argv, "+d:fhk:lrw:v")) != -1) {
        switch (c) {
        case 'd':
            if (!serviceChoiceAccepted(optarg)) {
                return 1;
            }
            service = optarg;
            break;
        case 'f':
            op = Operation::ReadFans;
            break;
        case 'k':
            // A key is four characters; a longer one would silently name another key.
            if (std::strlen(optarg) > 4) {
                std::printf("Error: key is not valid\n");
                return 1;
            }
            SMCCopyKey(key, optarg);
            break;
        case 'l':
            op = Operation::List;
            break;
        case 'r':
            op = Operation::Read;
            break;
        case 'v':
            std::printf("%s\n", kToolVersion);
            return 0;
        case 'w': {
            const std::size_t length = std::strlen(optarg);
            // More than 32 bytes fit no key, an odd digit is not a byte, and text
            // that is not hexadecimal ("zz", "-1") would be written as some other value.
            if (SMCParseHex(optarg, val) * 2 != length || length > 2 * sizeof(val.bytes) ||
                !isHexText(optarg)) {
                std::printf("Error: value is not valid\n");
                return 1;
            }
            op = Operation::Write;
            break;
        }
        case 'h':
        default:
            op = Operation::None;
            break;
        }
    }

    if (op == Operation::None) {
        usage(argc > 0 && argv[0] != nullptr ? argv[0] : "smc");
        return 1;
    }

    selectService(service);
    // The option was judged by its path; what counts is the directory opened,
    // which a link swapped since then, or VENTARO_SMC kept through sudo, may have
    // made another.
    if (SMCOpen(&conn) == kIOReturnSuccess && !openedServiceSafeForRoot(conn)) {
        IOServiceClose(conn);
        return 1;
    }

    switch (op) {
    case Operation::Read:
        if (key[0] == '\0') {
            std::printf("Error: specify a key to read\n");
            break;
        }
        if (const kern_return_t result = SMCReadKey(key, &val); result != kIOReturnSuccess) {
            std::printf("Error: SMCReadKey() = %08x\n", static_cast<unsigned>(result));
        } else {
            printVal(val);
        }
        break;
    case Operation::List:
        SMCPrintAll();
        break;
    case Operation::ReadFans:
        if (const kern_return_t result = SMCPrintFans(); result != kIOReturnSuccess) {
            std::printf("Error: SMCPrintFans() = %08x\n", static_cast<unsigned>(result));
        }
        break;
    case Operation::Write:
        if (key[0] == '\0') {
            std::printf("Error: specify a key to write\n");
            break;
        }
        std::memcpy(val.key, key, sizeof(key));
        if (const kern_return_t result = SMCWriteKey(val); result != kIOReturnSuccess) {
            std::printf("Error: SMCWriteKey() = %08x\n", static_cast<unsigned>(result));
        }
        break;
    case Operation::None:
        break;
    }

    IOServiceClose(conn);
    return 0;
}

} // namespace ventaro::smc
