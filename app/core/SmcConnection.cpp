// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmcConnection.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

#include "AbstractSocket.h"
#include "AppleSmcBackend.h"
#include "EmulatorClient.h"
#include "EmulatorProtocol.h"
#include "IOService.h"
#include "Logging.h"

namespace ventaro {

// On failure m_handle is set to 0, which every read, the index walk and the temperature list check
// first, so they return empty results without calling the service.
SmcConnection::SmcConnection()
{
    if (SMCOpen(&m_handle) != kIOReturnSuccess) {
        m_handle = 0;
        qCWarning(lcSmc) << "no SMC service: every reading will show 0."
                         << "Set VENTARO_SMC=applesmc:DIR or emulator:NAME to choose one.";
        return;
    }
    // Failing to shorten the per-call timeout to kCallTimeoutMs is only logged; the connection
    // stays in use.
    if (const kern_return_t set = SMCServiceSetTimeout(m_handle, kCallTimeoutMs);
        set != kIOReturnSuccess)
        qCWarning(lcSmc,
                  "cannot shorten the SMC's timeout (%08x): a stalled SMC will hold the "
                  "window for seconds",
                  static_cast<unsigned>(set));
}

SmcConnection::~SmcConnection()
{
    close();
}

// The handle is zeroed after closing, so a second call, such as the destructor's after an explicit
// close, skips SMCClose.
void SmcConnection::close()
{
    if (m_handle != 0)
        SMCClose(m_handle);
    m_handle = 0;
}

std::optional<SMCVal> SmcConnection::read(const QByteArray& key)
{
    // The single-key read goes through the batch read, whose list always holds exactly one element
    // for one key.
    return read(QList<QByteArray>{key}).constFirst();
}

QList<std::optional<SMCVal>> SmcConnection::read(const QList<QByteArray>& keys)
{
    // One empty optional per key, so even an early return gives a list parallel to keys.
    QList<std::optional<SMCVal>> values(keys.size());
    // Once noteAnswered has found the SMC silent, reads return empty values without asking it
    // again.
    if (m_handle == 0 || m_silentThisPass || keys.isEmpty())
        return values;
    std::vector<const char*> names;
    names.reserve(static_cast<std::size_t>(keys.size()));
    // The pointers refer to the caller's byte arrays, which stay alive for the call, and constData
    // gives null-terminated text.
    for (const QByteArray& key : keys)
        names.push_back(key.constData());
    std::vector<SMCVal> vals(names.size());
    std::vector<kern_return_t> results(names.size());
    SMCReadKeys2(names.data(), vals.data(), results.data(), names.size(), m_handle);
    // One verdict for the exchange: a key known to be absent is answered
    // without asking the SMC, which says nothing of whether it still answers.
    noteAnswered(std::find(results.begin(), results.end(), kIOReturnNotResponding) ==
                 results.end());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const auto index = static_cast<std::size_t>(i);
        // A failed key is logged at debug level with its code and its text, and stays empty.
        if (results[index] == kIOReturnSuccess) {
            values[i] = vals[index];
        } else {
            qCDebug(lcSmc, "reading %s failed: %08x (%s)", names[index],
                    static_cast<unsigned>(results[index]), SMCReturnCodeText(results[index]));
        }
    }
    return values;
}

namespace {

// No SMC has more keys; a larger count is not one.
constexpr std::uint32_t kMaxKeyCount = 8192;

SMCKeyData keyAtIndexRequest(std::uint32_t index)
{
    SMCKeyData request{};
    request.command = SMC_CMD_READ_INDEX;
    request.index = index;
    return request;
}

} // namespace

QList<QByteArray> SmcConnection::keyIndex()
{
    // "#KEY" holds the number of keys; its value is taken from at most its first four bytes with
    // base 10.
    const std::optional<SMCVal> count = read(QByteArrayLiteral("#KEY"));
    if (!count)
        return {};
    const std::uint32_t total = _strtoul(reinterpret_cast<const char*>(count->bytes),
                                         static_cast<int>(std::min(SMCValSize(*count), 4u)), 10);
    // A count of zero or above 8192 is taken as no usable count, and a silent SMC is not walked.
    if (total == 0 || total > kMaxKeyCount || m_silentThisPass)
        return {};
    // The first key alone: an index this user may not walk refuses every
    // key, and asking the driver for each would cost a failed write apiece.
    std::vector<SMCKeyData> requests(total);
    for (std::uint32_t i = 0; i < total; ++i)
        requests[i] = keyAtIndexRequest(i);
    std::vector<SMCKeyData> replies(total);
    // Every result starts as kIOReturnNotOpen, so a slot the calls leave unset counts as a
    // failure.
    std::vector<kern_return_t> results(total, kIOReturnNotOpen);
    // Only index 0 is asked for first, a count of 1.
    SMCServiceCallEach(m_handle, requests.data(), replies.data(), results.data(), 1);
    if (results[0] != kIOReturnSuccess) {
        qCDebug(lcSmc, "the key index cannot be walked: %08x (%s)",
                static_cast<unsigned>(results[0]), SMCReturnCodeText(results[0]));
        // A refusal other than kIOReturnNotResponding still counts as an answer; only not
        // responding marks the SMC silent.
        noteAnswered(results[0] != kIOReturnNotResponding);
        return {};
    }
    // The remaining indexes, from 1 on; total is at least 1 here, so total − 1 cannot wrap: a
    // count of 400 asks for 399 more.
    SMCServiceCallEach(m_handle, requests.data() + 1, replies.data() + 1, results.data() + 1,
                       total - 1);
    // One verdict over every result, the first included.
    noteAnswered(std::find(results.begin(), results.end(), kIOReturnNotResponding) ==
                 results.end());
    QList<QByteArray> keys;
    for (std::uint32_t i = 0; i < total; ++i) {
        if (results[i] != kIOReturnSuccess)
            continue;
        UInt32Char_t key;
        // The packed key number of each successful reply becomes four characters; failed slots are
        // skipped.
        _ultostr(key, replies[i].key);
        keys.append(QByteArray(key, 4));
    }
    return keys;
}

QList<QByteArray> SmcConnection::listedTemperatureKeys()
{
    std::vector<std::string> listed;
    // No handle or a failed listing gives an empty list, and discovery then has only the key
    // index.
    if (m_handle == 0 || SMCServiceListedTemperatureKeys(m_handle, listed) != kIOReturnSuccess)
        return {};
    QList<QByteArray> keys;
    for (const std::string& key : listed)
        keys.append(QByteArray::fromStdString(key));
    return keys;
}

// m_answering remembers the state across calls so each change is logged once: a warning when
// answering stops, a note when it comes back. m_silentThisPass is set on silence and not cleared
// here.
void SmcConnection::noteAnswered(bool answered)
{
    if (!answered) {
        m_silentThisPass = true;
        if (m_answering)
            qCWarning(lcSmc) << "the SMC stopped answering: readings show as unknown meanwhile";
        m_answering = false;
    } else if (!m_answering) {
        qCInfo(lcSmc) << "the SMC answers again";
        m_answering = true;
    }
}

namespace {

// The driver's files are readable by every user; a system that changed that
// leaves them there but closed.
SmcAbsence::Cause appleSmcAbsence(const std::string& directory)
{
    // With the driver present, a readable fan1_input means its files are open and the service
    // still failed, so NotAnswering; otherwise NoPermission. Without it, a key_count that cannot
    // be checked for lack of access means NoPermission, anything else NoAppleSmc.
    if (smc::appleSmcPresent(directory))
        return ::access((directory + "/fan1_input").c_str(), R_OK) == 0 ? SmcAbsence::NotAnswering
                                                                        : SmcAbsence::NoPermission;
    // A directory this user may not look into hides the driver's files.
    return ::access((directory + "/key_count").c_str(), F_OK) != 0 && errno == EACCES
               ? SmcAbsence::NoPermission
               : SmcAbsence::NoAppleSmc;
}

SmcAbsence::Cause emulatorAbsence(const std::string& socket)
{
    // A connection that succeeds means the emulator listens though the service failed, so it is
    // closed at once and reported as NotAnswering.
    const int fd = smc::connectAbstractSocket(socket, smc::EmulatorClient::kDefaultTimeoutMs);
    if (fd >= 0) {
        ::close(fd);
        return SmcAbsence::NotAnswering;
    }
    // EACCES or EPERM means NoPermission; any other error NoEmulator.
    return errno == EACCES || errno == EPERM ? SmcAbsence::NoPermission : SmcAbsence::NoEmulator;
}

} // namespace

SmcAbsence diagnoseMissingSmc()
{
    SmcAbsence absence;
    const std::string choice = smc::SMCServiceChoice();
    absence.choice = QString::fromStdString(choice);
    // A named choice is diagnosed alone; only without one are the default directory and then the
    // default socket tried.
    if (!choice.empty()) {
        smc::ServiceChoice named;
        // A choice that cannot be parsed is UnknownChoice, with no location.
        if (!smc::parseServiceChoice(choice, named)) {
            absence.cause = SmcAbsence::UnknownChoice;
            return absence;
        }
        absence.location = QString::fromStdString(named.location);
        absence.cause = named.kind == smc::ServiceChoice::AppleSmc
                            ? appleSmcAbsence(named.location)
                            : emulatorAbsence(named.location);
        return absence;
    }
    const std::string directory = smc::kAppleSmcDefaultDir;
    // Any outcome other than NoAppleSmc ends the search here, so a driver present but closed is
    // not passed over for the emulator.
    if (const SmcAbsence::Cause cause = appleSmcAbsence(directory);
        cause != SmcAbsence::NoAppleSmc) {
        absence.cause = cause;
        absence.location = QString::fromStdString(directory);
        return absence;
    }
    const std::string socket = emulator_protocol::kDefaultSocketName;
    absence.cause = emulatorAbsence(socket);
    absence.location = QString::fromStdString(socket);
    // With neither found, the report points at the driver's default directory rather than the
    // socket.
    if (absence.cause == SmcAbsence::NoEmulator) {
        absence.cause = SmcAbsence::NothingFound;
        absence.location = QString::fromStdString(directory);
    }
    return absence;
}

} // namespace ventaro
