// SPDX-License-Identifier: GPL-3.0-or-later
// The applesmc backend: the Linux driver's sysfs files, spoken as SMC calls.
//
// Fan and temperature keys map onto the driver's hwmon attributes (readable by
// every user); any other key goes through key_at_index, a single index shared
// by every process and writable by root only, so its use is serialised with
// an exclusive lock on that file.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SmcBackend.h"

namespace ventaro::smc {

inline constexpr const char* kAppleSmcDefaultDir = "/sys/devices/platform/applesmc.768";

// The file operations the backend makes on the device directory. Each returns
// 0 or an errno value.
class SysfsAccess
{
public:
    SysfsAccess() = default;
    SysfsAccess(const SysfsAccess&) = delete;
    SysfsAccess& operator=(const SysfsAccess&) = delete;
    virtual ~SysfsAccess() = default;

    virtual int read(const std::string& name, std::string& contents) = 0;
    virtual int write(const std::string& name, const std::string& contents) = 0;
    virtual bool exists(const std::string& name) = 0;
    // Held around every key_at_index sequence (select an index, then read).
    virtual void lockIndex() = 0;
    virtual void unlockIndex() = 0;
    // The canonical path of the directory the files are in; empty when unknown.
    virtual std::string location() { return {}; }
    // The directory's identity; false when it cannot be told.
    virtual bool identity(FileIdentity& /*identity*/) { return false; }
};

// Files of a real directory. The directory is opened once, when the object is
// made, and every file is opened relative to it without following a link: a
// link to the directory swapped later, or a link put among its files, cannot
// send a read or a write anywhere else. The lock is flock(2) on its
// key_at_index file, which every process can open, whatever its user.
class DirectorySysfs final : public SysfsAccess
{
public:
    explicit DirectorySysfs(const std::string& directory);
    ~DirectorySysfs() override;

    // False when the directory could not be opened; every operation then fails.
    bool isOpen() const { return directoryFd_ >= 0; }

    int read(const std::string& name, std::string& contents) override;
    int write(const std::string& name, const std::string& contents) override;
    bool exists(const std::string& name) override;
    void lockIndex() override;
    void unlockIndex() override;
    // The directory opened, wherever its path now leads.
    std::string location() override;
    bool identity(FileIdentity& identity) override;

private:
    // A file of the directory: `name` is one path component, never a link.
    int openFile(const std::string& name, int flags) const;

    // The descriptor `name` is read through, opened on its first read.
    int readDescriptor(const std::string& name);

    int directoryFd_ = -1;
    int lockFd_ = -1;
    // Files once read stay open: a monitor pass then costs one pread(2) per
    // value, which sysfs answers afresh at offset 0. Bounded, so that a caller
    // walking every file cannot run the process out of descriptors.
    static constexpr std::size_t kMaxOpenFiles = 64;
    std::map<std::string, int> readFds_;
};

// True when `directory` looks like the driver's device directory.
bool appleSmcPresent(const std::string& directory);

class AppleSmcBackend final : public SmcBackend
{
public:
    explicit AppleSmcBackend(std::unique_ptr<SysfsAccess> files);

    kern_return_t call(const SMCKeyData& request, SMCKeyData& reply) override;
    std::string device() override { return files_->location(); }
    kern_return_t deviceIdentity(FileIdentity& identity) override
    {
        return files_->identity(identity) ? kIOReturnSuccess : kIOReturnError;
    }
    // The keys of the driver's temperature files (tempN_label), readable by every user.
    std::vector<std::string> listedTemperatureKeys() override;

private:
    struct KeyInfo
    {
        std::uint32_t size = 0;
        std::uint32_t type = 0;
    };
    // A key the driver offers as an hwmon attribute.
    struct Attribute
    {
        enum Kind { Count, FanCount, FanSpeed, FanMode, Temperature } kind;
        std::string file; // attribute file, empty for FanCount and FanMode
    };

    std::optional<Attribute> attributeFor(std::uint32_t key);
    kern_return_t attributeInfo(const Attribute& attribute, KeyInfo& info);
    kern_return_t attributeRead(const Attribute& attribute, SMCKeyData& reply);
    kern_return_t attributeWrite(std::uint32_t key, const Attribute& attribute,
                                 const SMCKeyData& request);

    kern_return_t keyCount(std::uint32_t& count);
    kern_return_t keyAtIndex(std::uint32_t index, std::uint32_t& key);
    kern_return_t indexOf(std::uint32_t key, std::uint32_t& index);
    kern_return_t indexInfo(std::uint32_t index, KeyInfo& info);
    kern_return_t indexRead(std::uint32_t index, SMCKeyData& reply);
    kern_return_t selectIndex(std::uint32_t index);
    // Selects `index` and reads the named files of the key there, under the index lock.
    kern_return_t readAtIndex(std::uint32_t index,
                              std::initializer_list<std::pair<const char*, std::string*>> files);

    kern_return_t keyInfo(std::uint32_t key, KeyInfo& info);
    int fanCount();
    const std::map<std::string, std::string>& temperatureFiles();

    std::unique_ptr<SysfsAccess> files_;
    std::optional<std::uint32_t> count_;
    std::map<std::uint32_t, std::uint32_t> keyByIndex_;
    std::map<std::uint32_t, std::uint32_t> indexByKey_;
    std::map<std::uint32_t, KeyInfo> infoByIndex_;
    std::optional<std::map<std::string, std::string>> temperatureFiles_; // key text -> tempN_input
    std::optional<int> fanCount_;
    // Fan and temperature files that have been read without an error.
    std::set<std::string> answered_;
};

} // namespace ventaro::smc
