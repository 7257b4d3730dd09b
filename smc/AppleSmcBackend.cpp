// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppleSmcBackend.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SMCEncoding.h"

namespace ventaro::smc {

namespace {

constexpr int kMaxFans = 10; // the driver's own cap
// Upper bound on the tempN_label scan, which also stops at the first label it cannot read.
constexpr int kMaxTemperatures = 512;

// Maps errno from sysfs calls to IOKit codes. 0 maps to success, so a read or write result can be
// passed straight through.
kern_return_t fromErrno(int error, bool writing)
{
    switch (error) {
    case 0:
        return kIOReturnSuccess;
    case EACCES:
    case EPERM:
        return kIOReturnNotPrivileged;
    case ENOENT:
        return kIOReturnNotFound;
    case EINVAL:
        // The driver's answer both to a missing key and to a value it refuses.
        return writing ? kIOReturnBadArgument : kIOReturnNotFound;
    case EIO:
        return kIOReturnIOError;
    case EBUSY:
    case EAGAIN:
        return kIOReturnBusy;
    case ENODEV:
    case ENXIO:
        return kIOReturnNoDevice;
    default:
        return kIOReturnError;
    }
}

// The result always has four characters, which attributeFor's tests of text[0] and text[1] rely
// on.
std::string keyText(std::uint32_t key)
{
    char text[5];
    _ultostr(text, key);
    return std::string(text, 4);
}

// One line of a sysfs attribute, without its newline.
std::string chompLine(std::string text)
{
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// Accepts a whole decimal number only after one trailing newline is dropped. "1200\n" gives 1200,
// while "", " 5", "5 rpm" or a value too large for long are refused.
bool parseInt(const std::string& text, long& value)
{
    const std::string line = chompLine(text);
    const char* begin = line.data();
    const char* end = begin + line.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end && ptr != begin;
}

// Text shorter than four characters is padded with `pad` and characters past four are ignored:
// "ui8" with ' ' becomes "ui8 ".
std::uint32_t packText(const std::string& text, char pad)
{
    char code[5] = {pad, pad, pad, pad, '\0'};
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i) {
        code[i] = text[i];
    }
    return _strtoul(code, 4, 16);
}

// Chooses the sysfs file by the key's third and fourth characters: "F0Ac" gives "input" and "F1Tg"
// gives "output". Any other pair gives null.
const char* fanAttributeSuffix(const std::string& key)
{
    static constexpr struct
    {
        const char* key;
        const char* file;
    } suffixes[] = {
        {"Ac", "input"}, {"Mn", "min"}, {"Mx", "max"}, {"Sf", "safe"}, {"Tg", "output"}};
    for (const auto& entry : suffixes) {
        if (key.compare(2, 2, entry.key) == 0) {
            return entry.file;
        }
    }
    return nullptr;
}

} // namespace

// --- DirectorySysfs ------------------------------------------------------------------

DirectorySysfs::DirectorySysfs(const std::string& directory)
    : directoryFd_(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC))
{}

// Closes each cached read descriptor, the lock descriptor and the directory. Uncached descriptors
// were already closed by read.
DirectorySysfs::~DirectorySysfs()
{
    for (const auto& [name, fd] : readFds_) {
        ::close(fd);
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
    if (directoryFd_ >= 0) {
        ::close(directoryFd_);
    }
}

// Opens only a direct entry of the directory. A name with a slash is refused, and O_NOFOLLOW
// refuses a symlink, so each file resolves through the descriptor opened once.
int DirectorySysfs::openFile(const std::string& name, int flags) const
{
    if (name.empty() || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    // The constructor could not open the directory. ENODEV maps to kIOReturnNoDevice.
    if (directoryFd_ < 0) {
        errno = ENODEV;
        return -1;
    }
    return ::openat(directoryFd_, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
}

// Caches read descriptors by name up to kMaxOpenFiles. Past that, the descriptor is returned
// uncached and read closes it after use.
int DirectorySysfs::readDescriptor(const std::string& name)
{
    if (const auto it = readFds_.find(name); it != readFds_.end()) {
        return it->second;
    }
    const int fd = openFile(name, O_RDONLY);
    if (fd >= 0 && readFds_.size() < kMaxOpenFiles) {
        readFds_.emplace(name, fd);
    }
    return fd;
}

int DirectorySysfs::read(const std::string& name, std::string& contents)
{
    const int fd = readDescriptor(name);
    if (fd < 0) {
        return errno;
    }
    contents.clear();
    char buffer[4096];
    int error = 0;
    for (;;) {
        // Reading at an offset instead of the file position lets a cached descriptor start at byte
        // 0 on every call without a seek.
        const ssize_t got =
            ::pread(fd, buffer, sizeof(buffer), static_cast<off_t>(contents.size()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = errno;
            break;
        }
        // Stops at end of file, or once more than 64 KiB has been gathered, which bounds an
        // attribute that keeps producing data.
        if (got == 0 || contents.size() > 65536) {
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
        // sysfs hands an attribute out whole, its value ending in a newline: no
        // second call to learn that nothing follows.
        if (static_cast<std::size_t>(got) < sizeof(buffer) && contents.back() == '\n') {
            break;
        }
    }
    if (!readFds_.contains(name)) {
        ::close(fd);
    }
    return error;
}

// Each write opens and closes the file afresh, so no write descriptor is cached. A single write
// call carries the value, and only a negative result counts as an error.
int DirectorySysfs::write(const std::string& name, const std::string& contents)
{
    // No O_CREAT: a driver attribute is there or the key is not.
    const int fd = openFile(name, O_WRONLY | O_TRUNC);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    ssize_t written = 0;
    do {
        written = ::write(fd, contents.data(), contents.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        error = errno;
    }
    // sysfs reports some failures only when the file is closed.
    if (::close(fd) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    return error;
}

bool DirectorySysfs::exists(const std::string& name)
{
    // A cached name counts as present without a system call.
    if (readFds_.contains(name)) {
        return true;
    }
    struct stat info
    {
    };
    return directoryFd_ >= 0 && name.find('/') == std::string::npos &&
           ::fstatat(directoryFd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// An exclusive flock on key_at_index, opened once and kept, serializes the select-then-read
// sequence with other holders of the same lock. If the file cannot be opened, the caller goes on
// without the lock.
void DirectorySysfs::lockIndex()
{
    if (lockFd_ < 0) {
        lockFd_ = openFile("key_at_index", O_RDONLY);
    }
    if (lockFd_ >= 0) {
        // Retries only on EINTR. Any other failure leaves the lock not held.
        while (::flock(lockFd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

void DirectorySysfs::unlockIndex()
{
    if (lockFd_ >= 0) {
        ::flock(lockFd_, LOCK_UN);
    }
}

std::string DirectorySysfs::location()
{
    if (directoryFd_ < 0) {
        return {};
    }
    // The kernel's name of the open directory: the one checked is the one used.
    const std::string link = "/proc/self/fd/" + std::to_string(directoryFd_);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof(target));
    // A link that fills the whole buffer may be cut short, so it fails like an error does.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(target)) {
        return {};
    }
    return std::string(target, static_cast<std::size_t>(length));
}

// Device and inode name the directory itself, not the path it was opened by.
bool DirectorySysfs::identity(FileIdentity& identity)
{
    struct stat info
    {
    };
    if (directoryFd_ < 0 || ::fstat(directoryFd_, &info) != 0) {
        return false;
    }
    identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return true;
}

// Either key_count or fan1_input counts as the driver being present. Unlike DirectorySysfs, stat
// here follows symlinks.
bool appleSmcPresent(const std::string& directory)
{
    struct stat info
    {
    };
    return ::stat((directory + "/key_count").c_str(), &info) == 0 ||
           ::stat((directory + "/fan1_input").c_str(), &info) == 0;
}

// --- AppleSmcBackend -----------------------------------------------------------------

AppleSmcBackend::AppleSmcBackend(std::unique_ptr<SysfsAccess> files) : files_(std::move(files)) {}

// Keys with a direct sysfs attribute (key count, fans, labelled temperatures) are served from
// those files. Any other key is found by its index in the driver's key list and served through the
// key_at_index files. Unknown commands are refused as bad arguments.
kern_return_t AppleSmcBackend::call(const SMCKeyData& request, SMCKeyData& reply)
{
    switch (request.command) {
    case SMC_CMD_READ_KEYINFO: {
        KeyInfo info;
        const kern_return_t result = keyInfo(request.key, info);
        if (result == kIOReturnSuccess) {
            reply.dataSize = info.size;
            reply.dataType = info.type;
        }
        return result;
    }
    case SMC_CMD_READ_BYTES: {
        if (auto attribute = attributeFor(request.key)) {
            return attributeRead(*attribute, reply);
        }
        std::uint32_t index = 0;
        const kern_return_t result = indexOf(request.key, index);
        return result == kIOReturnSuccess ? indexRead(index, reply) : result;
    }
    case SMC_CMD_WRITE_BYTES: {
        if (auto attribute = attributeFor(request.key)) {
            return attributeWrite(request.key, *attribute, request);
        }
        // The driver has no general key write.
        std::uint32_t index = 0;
        const kern_return_t result = indexOf(request.key, index);
        // A key found by index exists but cannot be written, so the answer is Unsupported. A key
        // not found keeps the lookup's error.
        return result == kIOReturnSuccess ? kIOReturnUnsupported : result;
    }
    case SMC_CMD_READ_INDEX:
        return keyAtIndex(request.index, reply.key);
    default:
        return kIOReturnBadArgument;
    }
}

// Maps a key to its attribute. "#KEY" goes to key_count, "FNum" to the fan count, "FS! " to the
// fanN_manual files, a fan key to fan(n+1)_suffix, and a 'T' key to the tempN_input whose label
// names it. nullopt sends the key down the index path.
std::optional<AppleSmcBackend::Attribute> AppleSmcBackend::attributeFor(std::uint32_t key)
{
    const std::string text = keyText(key);
    if (text == "#KEY" && files_->exists("key_count")) {
        return Attribute{Attribute::Count, "key_count"};
    }
    if (text == "FNum" && fanCount() > 0) {
        return Attribute{Attribute::FanCount, {}};
    }
    if (text == "FS! " && files_->exists("fan1_manual")) {
        return Attribute{Attribute::FanMode, {}};
    }
    if (text[0] == 'F' && text[1] >= '0' && text[1] <= '9') {
        // A fan the machine lacks has no files: no need to look for them again.
        if (text[1] - '0' >= fanCount()) {
            return std::nullopt;
        }
        const char* suffix = fanAttributeSuffix(text);
        // Fan digits count from 0 and files from 1, so "F1Mx" names fan2_max.
        std::string file = "fan" + std::to_string(text[1] - '0' + 1) + "_" + (suffix ? suffix : "");
        if (suffix && files_->exists(file)) {
            return Attribute{Attribute::FanSpeed, std::move(file)};
        }
        return std::nullopt;
    }
    if (text[0] == 'T') {
        const auto& temperatures = temperatureFiles();
        if (auto it = temperatures.find(text); it != temperatures.end()) {
            return Attribute{Attribute::Temperature, it->second};
        }
    }
    return std::nullopt;
}

kern_return_t AppleSmcBackend::attributeInfo(const Attribute& attribute, KeyInfo& info)
{
    // Count, FanCount and FanMode have fixed sizes of 4, 1 and 2 bytes and need no file access.
    switch (attribute.kind) {
    case Attribute::Count:
        info = {4, packText("ui32", ' ')};
        return kIOReturnSuccess;
    case Attribute::FanCount:
        info = {1, packText("ui8 ", ' ')};
        return kIOReturnSuccess;
    case Attribute::FanMode:
        info = {2, packText("ui16", ' ')};
        return kIOReturnSuccess;
    case Attribute::FanSpeed:
    case Attribute::Temperature: {
        // The driver answers EINVAL for a key the machine lacks (fanN_safe on most).
        // A file that has answered once keeps its type: every read asks for the
        // key's information first, and the pass need not read each file twice.
        if (!answered_.contains(attribute.file)) {
            std::string contents;
            if (const int error = files_->read(attribute.file, contents)) {
                return fromErrno(error, false);
            }
            answered_.insert(attribute.file);
        }
        // Fan speeds and temperatures are both two bytes, typed fpe2 and sp78.
        info = {2, packText(attribute.kind == Attribute::FanSpeed ? "fpe2" : "sp78", ' ')};
        return kIOReturnSuccess;
    }
    }
    return kIOReturnError;
}

kern_return_t AppleSmcBackend::attributeRead(const Attribute& attribute, SMCKeyData& reply)
{
    if (attribute.kind == Attribute::FanCount) {
        // The fan count comes from the cached scan and is written as one byte.
        putBigEndian(reply.bytes, static_cast<std::uint32_t>(fanCount()), 1);
        return kIOReturnSuccess;
    }
    if (attribute.kind == Attribute::FanMode) {
        // Bit n is set when fan n+1's _manual file holds a nonzero number: fans 1 and 3 manual
        // give 0b101 = 5. A value that does not parse counts as automatic, while a read error
        // fails the whole key.
        std::uint32_t mask = 0;
        for (int fan = 0; fan < fanCount(); ++fan) {
            std::string contents;
            long value = 0;
            const std::string file = "fan" + std::to_string(fan + 1) + "_manual";
            if (const int error = files_->read(file, contents)) {
                return fromErrno(error, false);
            }
            if (parseInt(contents, value) && value != 0) {
                mask |= 1u << fan;
            }
        }
        putBigEndian(reply.bytes, mask, 2);
        return kIOReturnSuccess;
    }

    std::string contents;
    long value = 0;
    if (const int error = files_->read(attribute.file, contents)) {
        return fromErrno(error, false);
    }
    // A file that does not hold a plain integer answers IOError.
    if (!parseInt(contents, value)) {
        return kIOReturnIOError;
    }
    switch (attribute.kind) {
    case Attribute::Count:
        putBigEndian(reply.bytes, static_cast<std::uint32_t>(value), 4);
        break;
    case Attribute::FanSpeed:
        // A negative rpm is read as 0, and the result is cut to 16 bits to fit the two-byte value.
        putBigEndian(reply.bytes,
                     fpe2FromWholeRpm(value < 0 ? 0 : static_cast<std::uint32_t>(value)) & 0xffffu,
                     2);
        break;
    case Attribute::Temperature:
        putBigEndian(reply.bytes, sp78FromMillidegrees(value), 2);
        break;
    default:
        break;
    }
    return kIOReturnSuccess;
}

kern_return_t AppleSmcBackend::attributeWrite(std::uint32_t key, const Attribute& attribute,
                                              const SMCKeyData& request)
{
    const std::string text = keyText(key);
    // Only minimum speed, target speed and fan mode can be written. Ac, Mx and Sf keys are refused
    // with Unsupported.
    const bool writableSpeed = attribute.kind == Attribute::FanSpeed &&
                               (text.compare(2, 2, "Mn") == 0 || text.compare(2, 2, "Tg") == 0);
    if (!writableSpeed && attribute.kind != Attribute::FanMode) {
        return kIOReturnUnsupported;
    }
    // Each writable key is two bytes. Any other size is refused before anything is written.
    if (request.dataSize != 2) {
        return kIOReturnBadArgument;
    }
    const std::uint32_t raw = getBigEndian(request.bytes, 2);
    if (attribute.kind == Attribute::FanMode) {
        // Each fan's manual file gets its bit of the mask. A failure on one fan stops the loop,
        // and the fans before it stay changed.
        for (int fan = 0; fan < fanCount(); ++fan) {
            const std::string file = "fan" + std::to_string(fan + 1) + "_manual";
            if (const int error = files_->write(file, (raw >> fan) & 1u ? "1" : "0")) {
                return fromErrno(error, true);
            }
        }
        return kIOReturnSuccess;
    }
    // fanN_min and fanN_output take whole rpm; the fraction bits are dropped.
    return fromErrno(files_->write(attribute.file,
                                   std::to_string(fpe2ToWholeRpm(static_cast<std::uint16_t>(raw)))),
                     true);
}

// Counts fan1_input, fan2_input and so on until one is missing, at most kMaxFans, and caches the
// result for the backend's life. A gap ends the count, so fan3 after a missing fan2 is not seen.
int AppleSmcBackend::fanCount()
{
    if (!fanCount_) {
        int count = 0;
        while (count < kMaxFans && files_->exists("fan" + std::to_string(count + 1) + "_input")) {
            ++count;
        }
        fanCount_ = count;
    }
    return *fanCount_;
}

// Built once. Labels are read from temp1_label up until one cannot be read, and only
// four-character labels become keys. A repeated label keeps its first file, since emplace does not
// replace.
const std::map<std::string, std::string>& AppleSmcBackend::temperatureFiles()
{
    if (!temperatureFiles_) {
        temperatureFiles_.emplace();
        for (int n = 1; n <= kMaxTemperatures; ++n) {
            std::string label;
            if (files_->read("temp" + std::to_string(n) + "_label", label) != 0) {
                break;
            }
            label = chompLine(label);
            if (label.size() == 4) {
                temperatureFiles_->emplace(label, "temp" + std::to_string(n) + "_input");
            }
        }
    }
    return *temperatureFiles_;
}

// The keys come out in the map's sorted order.
std::vector<std::string> AppleSmcBackend::listedTemperatureKeys()
{
    std::vector<std::string> keys;
    for (const auto& [key, file] : temperatureFiles()) {
        keys.push_back(key);
    }
    return keys;
}

kern_return_t AppleSmcBackend::keyInfo(std::uint32_t key, KeyInfo& info)
{
    if (auto attribute = attributeFor(key)) {
        return attributeInfo(*attribute, info);
    }
    std::uint32_t index = 0;
    const kern_return_t result = indexOf(key, index);
    return result == kIOReturnSuccess ? indexInfo(index, info) : result;
}

kern_return_t AppleSmcBackend::keyCount(std::uint32_t& count)
{
    // Cached after the first good read. A negative or unparsable count answers IOError and is read
    // again next time.
    if (!count_) {
        std::string contents;
        long value = 0;
        if (const int error = files_->read("key_count", contents)) {
            return fromErrno(error, false);
        }
        if (!parseInt(contents, value) || value < 0) {
            return kIOReturnIOError;
        }
        count_ = static_cast<std::uint32_t>(value);
    }
    count = *count_;
    return kIOReturnSuccess;
}

kern_return_t AppleSmcBackend::selectIndex(std::uint32_t index)
{
    // Writing the index picks which key the key_at_index_* files describe.
    return fromErrno(files_->write("key_at_index", std::to_string(index)), true);
}

kern_return_t
AppleSmcBackend::readAtIndex(std::uint32_t index,
                             std::initializer_list<std::pair<const char*, std::string*>> files)
{
    // Another process may move the index between our write and our reads.
    files_->lockIndex();
    // Reads after a failed step are skipped, and the lock is released on every path.
    kern_return_t result = selectIndex(index);
    for (const auto& [name, contents] : files) {
        if (result == kIOReturnSuccess) {
            result = fromErrno(files_->read(name, *contents), false);
        }
    }
    files_->unlockIndex();
    return result;
}

// Each lookup fills both maps, so later binary searches and reads of this key need no sysfs
// access.
kern_return_t AppleSmcBackend::keyAtIndex(std::uint32_t index, std::uint32_t& key)
{
    if (auto it = keyByIndex_.find(index); it != keyByIndex_.end()) {
        key = it->second;
        return kIOReturnSuccess;
    }
    std::string name;
    if (const kern_return_t result = readAtIndex(index, {{"key_at_index_name", &name}})) {
        return result;
    }
    // A short name is padded with NUL, unlike a type, which gets blanks.
    key = packText(chompLine(name), '\0');
    keyByIndex_[index] = key;
    indexByKey_[key] = index;
    return kIOReturnSuccess;
}

kern_return_t AppleSmcBackend::indexOf(std::uint32_t key, std::uint32_t& index)
{
    if (auto it = indexByKey_.find(key); it != indexByKey_.end()) {
        index = it->second;
        return kIOReturnSuccess;
    }
    std::uint32_t count = 0;
    if (const kern_return_t result = keyCount(count)) {
        return result;
    }
    // The SMC keeps its keys sorted by their packed code.
    std::uint32_t low = 0;
    std::uint32_t high = count;
    // Each probe halves [low, high). With 1000 keys it takes at most 10 index reads, each cached
    // for later searches.
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        std::uint32_t found = 0;
        if (const kern_return_t result = keyAtIndex(middle, found)) {
            return result;
        }
        if (found == key) {
            index = middle;
            return kIOReturnSuccess;
        }
        if (found < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return kIOReturnNotFound;
}

kern_return_t AppleSmcBackend::indexInfo(std::uint32_t index, KeyInfo& info)
{
    // Size and type are cached per index once both files read cleanly.
    if (auto it = infoByIndex_.find(index); it != infoByIndex_.end()) {
        info = it->second;
        return kIOReturnSuccess;
    }
    std::string type;
    std::string length;
    if (const kern_return_t result = readAtIndex(
            index, {{"key_at_index_type", &type}, {"key_at_index_data_length", &length}})) {
        return result;
    }
    long size = 0;
    if (!parseInt(length, size) || size < 0) {
        return kIOReturnIOError;
    }
    // A type with a NUL in it ("ui8") reads short; blanks restore its four characters.
    info = {static_cast<std::uint32_t>(size), packText(chompLine(type), ' ')};
    infoByIndex_[index] = info;
    return kIOReturnSuccess;
}

kern_return_t AppleSmcBackend::indexRead(std::uint32_t index, SMCKeyData& reply)
{
    std::string data;
    if (const kern_return_t result = readAtIndex(index, {{"key_at_index_data", &data}})) {
        return result;
    }
    // At most the reply buffer's size is copied. A longer value is cut, and a shorter one leaves
    // the rest of reply.bytes as it was.
    std::memcpy(reply.bytes, data.data(), std::min(data.size(), sizeof(reply.bytes)));
    return kIOReturnSuccess;
}

} // namespace ventaro::smc
