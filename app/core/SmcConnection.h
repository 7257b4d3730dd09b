// SPDX-License-Identifier: GPL-3.0-or-later
// The application's own connection to the SMC, for reading: opened when made,
// closed when closed or destroyed.
//
// Reads run on the main thread, so an SMC that stops answering must not hold the
// window: each call waits kCallTimeoutMs at most, and once a call of a pass has
// timed out the rest of that pass fails at once. The next pass asks again.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "SMC.h"

namespace ventaro {

class SmcConnection
{
public:
    // The longest one call waits for an answer. A live SMC (the driver's files, an
    // emulator on this machine) answers well within a millisecond; a stalled one
    // then costs the window a few frames per pass instead of the service's
    // default 5 seconds per call.
    static constexpr int kCallTimeoutMs = 100;

    // Opens the SMC service; a failure is logged and every read then fails.
    SmcConnection();
    ~SmcConnection();
    SmcConnection(const SmcConnection&) = delete;
    SmcConnection& operator=(const SmcConnection&) = delete;

    bool isOpen() const { return m_handle != 0; }
    io_connect_t handle() const { return m_handle; }
    void close();

    // Starts a pass of reads: an SMC that did not answer in the last pass is
    // asked again.
    void beginPass() { m_silentThisPass = false; }
    // False from a call that timed out until a call is answered again.
    bool isAnswering() const { return m_answering; }

    // The key's value, or nothing when it cannot be read (no connection, no such
    // key, an SMC that does not answer).
    std::optional<SMCVal> read(const QByteArray& key);
    // The keys' values in their order, asked in one exchange with the SMC.
    QList<std::optional<SMCVal>> read(const QList<QByteArray>& keys);

    // Every key the SMC's index names, in index order, asked in one exchange;
    // empty when the index cannot be walked (the applesmc driver lets only
    // root walk it).
    QList<QByteArray> keyIndex();
    // The temperature keys the SMC lists apart from its index: the applesmc
    // driver's temperature files, which every user may read.
    QList<QByteArray> listedTemperatureKeys();

private:
    void noteAnswered(bool answered);

    io_connect_t m_handle = 0;
    bool m_answering = true;
    bool m_silentThisPass = false;
};

// Why no SMC could be opened, so that the user can be told how to reach one.
struct SmcAbsence
{
    enum Cause {
        UnknownChoice, // VENTARO_SMC names no kind of SMC
        NothingFound,  // found automatically: no applesmc device and no emulator
        NoAppleSmc,    // the applesmc device named is not there
        NoEmulator,    // no emulator listens on the socket named
        NoPermission,  // the SMC is there, but this user may not use it
        NotAnswering,  // the SMC is there, but opening it failed
    };
    Cause cause = NothingFound;
    // VENTARO_SMC's text (or the process's own choice); empty when automatic.
    QString choice;
    // The device directory or the socket name concerned.
    QString location;
};

// Looks again at what VENTARO_SMC names, or at what is found without it.
SmcAbsence diagnoseMissingSmc();

} // namespace ventaro
