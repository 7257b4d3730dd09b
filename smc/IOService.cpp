// SPDX-License-Identifier: GPL-3.0-or-later
// The service surface: matching, opening and calling, over the backend chosen
// when the service is matched.
#include "IOService.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>

#include "AbstractSocket.h"
#include "AppleSmcBackend.h"
#include "EmulatorClient.h"
#include "EmulatorProtocol.h"
#include "SMC.h"
#include "SmcBackend.h"

namespace ventaro::smc {
namespace {

// Where a matched service lives.
struct Service
{
    enum Kind { AppleSmc, Emulator, Override } kind;
    std::string location;
};

// Process-wide state behind the IOKit-style calls; every member is read or changed under mutex.
// One counter numbers services, iterators and connections alike, so no two live handles share a
// value.
struct Registry
{
    std::mutex mutex;
    io_object_t nextHandle = 1;
    std::map<io_object_t, Service> services;
    // Iterator handle to the service handle it will yield; it reads IO_OBJECT_NULL once taken or
    // when nothing matched.
    std::map<io_iterator_t, io_object_t> iterators; // each yields at most one service
    // Held as shared_ptr: backendFor hands out a copy, so a call still running keeps its backend
    // alive after IOServiceClose drops the entry.
    std::map<io_connect_t, std::shared_ptr<SmcBackend>> connections;
    BackendFactory override;
    // Set by selectService; it takes precedence over the VENTARO_SMC environment variable in
    // SMCServiceChoice.
    std::string selection; // selectService's choice; empty: VENTARO_SMC decides
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// Probes by connecting and closing at once, bounded by the default timeout. The peer's trust is
// not checked here; EmulatorClient::connect checks it when the service is opened.
bool emulatorListening(const std::string& name)
{
    const int fd = connectAbstractSocket(name, EmulatorClient::kDefaultTimeoutMs);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// The service `text` names, if it is there.
bool findNamedService(const std::string& text, Service& service)
{
    ServiceChoice choice;
    if (!parseServiceChoice(text, choice)) {
        std::fprintf(stderr,
                     "VENTARO_SMC: unknown SMC \"%s\" (use applesmc[:DIR] or emulator[:NAME])\n",
                     text.c_str());
        return false;
    }
    // An applesmc choice is checked for presence now; a missing directory fails the match rather
    // than falling back to the emulator.
    if (choice.kind == ServiceChoice::AppleSmc) {
        service = {Service::AppleSmc, choice.location};
        if (appleSmcPresent(service.location)) {
            return true;
        }
        std::fprintf(stderr, "VENTARO_SMC: no applesmc device in %s\n", service.location.c_str());
        return false;
    }
    service = {Service::Emulator, choice.location};
    if (emulatorListening(service.location)) {
        return true;
    }
    std::fprintf(stderr, "VENTARO_SMC: no emulator listens on the socket \"%s\"\n",
                 service.location.c_str());
    return false;
}

// The service chosen for this process or by VENTARO_SMC, or the first one present.
// False when there is none.
bool findService(Service& service)
{
    {
        std::lock_guard lock(registry().mutex);
        // The scope ends before SMCServiceChoice runs, because that function takes the same
        // non-recursive mutex.
        if (registry().override) {
            service = {Service::Override, {}};
            return true;
        }
    }
    if (const std::string chosen = SMCServiceChoice(); !chosen.empty()) {
        return findNamedService(chosen, service);
    }
    if (appleSmcPresent(kAppleSmcDefaultDir)) {
        service = {Service::AppleSmc, kAppleSmcDefaultDir};
        return true;
    }
    if (emulatorListening(emulator_protocol::kDefaultSocketName)) {
        service = {Service::Emulator, emulator_protocol::kDefaultSocketName};
        return true;
    }
    return false;
}

kern_return_t openBackend(const Service& service, std::unique_ptr<SmcBackend>& backend)
{
    switch (service.kind) {
    case Service::AppleSmc: {
        auto files = std::make_unique<DirectorySysfs>(service.location);
        // The directory may be gone between matching and opening; the failed DirectorySysfs is
        // dropped here.
        if (!files->isOpen()) {
            return kIOReturnNoDevice;
        }
        backend = std::make_unique<AppleSmcBackend>(std::move(files));
        return kIOReturnSuccess;
    }
    case Service::Emulator: {
        auto client = std::make_unique<EmulatorClient>(service.location);
        // A peer that is not trusted gives kIOReturnNotPrivileged, and the client is destroyed
        // unused.
        const kern_return_t result = client->connect();
        if (result == kIOReturnSuccess) {
            backend = std::move(client);
        }
        return result;
    }
    case Service::Override: {
        // The factory is copied under the lock and run without it, so a factory that calls back
        // into the registry does not deadlock.
        BackendFactory factory;
        {
            std::lock_guard lock(registry().mutex);
            factory = registry().override;
        }
        // The override may have been cleared since matching; an empty factory then means no
        // device.
        return factory ? factory(backend) : kIOReturnNoDevice;
    }
    }
    return kIOReturnNoDevice;
}

std::shared_ptr<SmcBackend> backendFor(io_connect_t connection)
{
    std::lock_guard lock(registry().mutex);
    const auto it = registry().connections.find(connection);
    return it == registry().connections.end() ? nullptr : it->second;
}

} // namespace

bool parseServiceChoice(const std::string& text, ServiceChoice& choice)
{
    // Only the first colon splits: "emulator:a:b" gives location "a:b". "applesmc" and "applesmc:"
    // both leave the location empty and so get the default directory.
    const std::size_t colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    const std::string location =
        colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (kind == "applesmc") {
        choice = {ServiceChoice::AppleSmc, location.empty() ? kAppleSmcDefaultDir : location};
        return true;
    }
    if (kind == "emulator") {
        choice = {ServiceChoice::Emulator,
                  location.empty() ? emulator_protocol::kDefaultSocketName : location};
        return true;
    }
    return false;
}

void selectService(const std::string& text)
{
    std::lock_guard lock(registry().mutex);
    registry().selection = text;
}

std::string SMCServiceChoice()
{
    {
        std::lock_guard lock(registry().mutex);
        if (!registry().selection.empty()) {
            return registry().selection;
        }
    }
    // Read on every call, so a change to the environment takes effect at the next match.
    const char* selection = std::getenv("VENTARO_SMC");
    return selection != nullptr ? selection : "";
}

void setBackendFactoryOverride(BackendFactory factory)
{
    std::lock_guard lock(registry().mutex);
    registry().override = std::move(factory);
}

} // namespace ventaro::smc

using namespace ventaro::smc;

// The port is never used by the calls below; MACH_PORT_NULL is always handed back.
kern_return_t IOMasterPort(mach_port_t /*bootstrapPort*/, mach_port_t* masterPort)
{
    *masterPort = MACH_PORT_NULL;
    return kIOReturnSuccess;
}

CFMutableDictionaryRef IOServiceMatching(const char* name)
{
    // The name is truncated to fit className. IOServiceGetMatchingServices deletes the dictionary
    // on every path, including bad arguments.
    auto* matching = new IOMatchingDictionary{};
    std::snprintf(matching->className, sizeof(matching->className), "%s", name);
    return matching;
}

kern_return_t IOServiceGetMatchingServices(mach_port_t /*masterPort*/,
                                           CFMutableDictionaryRef matching, io_iterator_t* existing)
{
    if (matching == nullptr || existing == nullptr) {
        delete matching;
        return kIOReturnBadArgument;
    }
    const bool isSmc = std::strcmp(matching->className, "AppleSMC") == 0;
    delete matching;

    Service service{};
    // Runs without the registry lock: findService takes that lock itself, and it may block on a
    // socket probe up to the default timeout.
    const bool found = isSmc && findService(service);

    std::lock_guard lock(registry().mutex);
    Registry& reg = registry();
    io_object_t serviceHandle = IO_OBJECT_NULL;
    // An iterator is made even when nothing matched; its first IOIteratorNext then yields
    // IO_OBJECT_NULL.
    if (found) {
        serviceHandle = reg.nextHandle++;
        reg.services.emplace(serviceHandle, service);
    }
    *existing = reg.nextHandle++;
    reg.iterators.emplace(*existing, serviceHandle);
    return kIOReturnSuccess;
}

io_object_t IOIteratorNext(io_iterator_t iterator)
{
    std::lock_guard lock(registry().mutex);
    const auto it = registry().iterators.find(iterator);
    if (it == registry().iterators.end()) {
        return IO_OBJECT_NULL;
    }
    // The first call yields the service and leaves the entry at IO_OBJECT_NULL, so every later
    // call yields nothing.
    return std::exchange(it->second, IO_OBJECT_NULL);
}

kern_return_t IOObjectRelease(io_object_t object)
{
    std::lock_guard lock(registry().mutex);
    Registry& reg = registry();
    if (const auto it = reg.iterators.find(object); it != reg.iterators.end()) {
        // Once the service has been taken, the entry reads IO_OBJECT_NULL, so the taken service
        // stays until it is released itself.
        reg.services.erase(it->second); // a service never taken goes with its iterator
        reg.iterators.erase(it);
        return kIOReturnSuccess;
    }
    return reg.services.erase(object) > 0 ? kIOReturnSuccess : kIOReturnBadArgument;
}

mach_port_t mach_task_self()
{
    // The process id serves as the task port; IOServiceOpen ignores it.
    return static_cast<mach_port_t>(::getpid());
}

kern_return_t IOServiceOpen(io_service_t service, mach_port_t /*owningTask*/,
                            std::uint32_t /*type*/, io_connect_t* connect)
{
    Service description{};
    {
        std::lock_guard lock(registry().mutex);
        const auto it = registry().services.find(service);
        if (it == registry().services.end()) {
            return kIOReturnBadArgument;
        }
        // The description is copied out, so opening, which may connect a socket, runs without the
        // lock.
        description = it->second;
    }
    std::unique_ptr<SmcBackend> backend;
    const kern_return_t result = openBackend(description, backend);
    if (result != kIOReturnSuccess) {
        return result;
    }
    // A factory may report success without making a backend.
    if (!backend) {
        return kIOReturnNoDevice;
    }
    std::lock_guard lock(registry().mutex);
    *connect = registry().nextHandle++;
    registry().connections.emplace(*connect, std::move(backend));
    return kIOReturnSuccess;
}

kern_return_t IOServiceClose(io_connect_t connect)
{
    std::shared_ptr<SmcBackend> backend;
    {
        std::lock_guard lock(registry().mutex);
        const auto it = registry().connections.find(connect);
        if (it == registry().connections.end()) {
            return kIOReturnNotOpen;
        }
        // Moving the backend out lets its destruction happen after the lock is released, or later
        // still if a call in progress holds another reference.
        backend = std::move(it->second);
        registry().connections.erase(it);
    }
    return kIOReturnSuccess; // the backend closes when its last call returns
}

kern_return_t IOConnectCallStructMethod(io_connect_t connection, std::uint32_t selector,
                                        const void* input, std::size_t inputSize, void* output,
                                        std::size_t* outputSize)
{
    const std::shared_ptr<SmcBackend> backend = backendFor(connection);
    if (!backend) {
        return kIOReturnNotOpen;
    }
    // Arguments are checked only after the lookup, so an unknown connection reports
    // kIOReturnNotOpen even when its arguments are also bad.
    if (selector != KERNEL_INDEX_SMC || input == nullptr || output == nullptr ||
        outputSize == nullptr || inputSize != sizeof(SMCKeyData) ||
        *outputSize < sizeof(SMCKeyData)) {
        return kIOReturnBadArgument;
    }
    SMCKeyData request;
    SMCKeyData reply;
    std::memcpy(&request, input, sizeof(request));
    // Zeroed so that a backend filling only part of the block returns no stale stack bytes.
    std::memset(&reply, 0, sizeof(reply));
    const kern_return_t result = backend->call(request, reply);
    // The reply is copied out whatever the result, so a failed call still hands back a zeroed or
    // partly filled block.
    std::memcpy(output, &reply, sizeof(reply));
    *outputSize = sizeof(reply);
    return result;
}

kern_return_t SMCServiceCallEach(io_connect_t connection, const SMCKeyData* requests,
                                 SMCKeyData* replies, kern_return_t* results, std::size_t count)
{
    const std::shared_ptr<SmcBackend> backend = backendFor(connection);
    if (!backend) {
        return kIOReturnNotOpen;
    }
    // count blocks are zeroed before the backend runs. Each call's own result goes into results;
    // the return value only says whether the connection was open.
    std::memset(replies, 0, count * sizeof(SMCKeyData));
    backend->callEach(requests, replies, results, count);
    return kIOReturnSuccess;
}

kern_return_t SMCServiceModel(io_connect_t connection, char* buffer, std::size_t size)
{
    const std::shared_ptr<SmcBackend> backend = backendFor(connection);
    if (!backend) {
        return kIOReturnNotOpen;
    }
    const std::string model = backend->model();
    // A backend without a model reports an empty string, which is treated as unsupported. A model
    // longer than the buffer is truncated by snprintf.
    if (model.empty() || buffer == nullptr || size == 0) {
        return kIOReturnUnsupported;
    }
    std::snprintf(buffer, size, "%s", model.c_str());
    return kIOReturnSuccess;
}

kern_return_t SMCServiceDevice(io_connect_t connection, char* buffer, std::size_t size)
{
    const std::shared_ptr<SmcBackend> backend = backendFor(connection);
    if (!backend) {
        return kIOReturnNotOpen;
    }
    const std::string device = backend->device();
    if (device.empty()) {
        return kIOReturnUnsupported;
    }
    // Unlike the model, the path must fit whole with its terminator. For example, size 10 with a
    // 10-character path gives kIOReturnBadArgument rather than a cut path.
    if (buffer == nullptr || device.size() >= size) {
        return kIOReturnBadArgument;
    }
    std::snprintf(buffer, size, "%s", device.c_str());
    return kIOReturnSuccess;
}

kern_return_t SMCServiceDeviceIdentity(io_connect_t connection, FileIdentity& identity)
{
    const std::shared_ptr<SmcBackend> backend = backendFor(connection);
    return backend ? backend->deviceIdentity(identity) : kIOReturnNotOpen;
}

kern_return_t SMCServiceListedTemperatureKeys(io_connect_t connection,
                                              std::vector<std::string>& keys)
{
    const std::shared_ptr<SmcBackend> backend = backendFor(connection);
    if (!backend) {
        return kIOReturnNotOpen;
    }
    keys = backend->listedTemperatureKeys();
    // An empty list is reported as unsupported, so a caller cannot tell it apart from a backend
    // that offers no such list.
    return keys.empty() ? kIOReturnUnsupported : kIOReturnSuccess;
}

kern_return_t SMCServiceSetTimeout(io_connect_t connection, int milliseconds)
{
    const std::shared_ptr<SmcBackend> backend = backendFor(connection);
    if (!backend) {
        return kIOReturnNotOpen;
    }
    // Zero and negative values never reach the backend.
    if (milliseconds <= 0) {
        return kIOReturnBadArgument;
    }
    backend->setTimeout(milliseconds);
    return kIOReturnSuccess;
}
