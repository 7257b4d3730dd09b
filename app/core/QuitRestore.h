// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's own minimum speeds, written back on the way out when "resetD"
// asks for it.
//
// The way out may run with no event loop left (the last one has ended, or the
// display has gone and Qt is ending the process), so the restore runs without
// one: it waits for the keyring, for the writes already on their way and for
// its own, kTimeoutMs at most in all, so that the process does not end before
// the fans are restored, nor hang when they cannot be. A write that fails is
// tried again, kAttempts times at most within that time. A restore that cannot
// run, or a fan not restored, is logged with the reason. It runs once per
// process.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>

namespace ventaro {

class Authorization;
class PrivilegedWriter;
class Settings;
struct MachineProfile;

class QuitRestore
{
public:
    static constexpr int kTimeoutMs = 4000;
    static constexpr int kAttempts = 3;

    QuitRestore(Settings& settings, const MachineProfile& profile, Authorization& authorization,
                PrivilegedWriter& writer);

    // Restores the fans if "resetD" is on and no restore was tried yet.
    void restore();

private:
    void writeAll(const QByteArray& password, QDeadlineTimer deadline);

    Settings& m_settings;
    const MachineProfile& m_profile;
    Authorization& m_authorization;
    PrivilegedWriter& m_writer;
    bool m_tried = false;
};

} // namespace ventaro
