// SPDX-License-Identifier: GPL-3.0-or-later
// The settings' file on disk, read and written whole.
//
// Whoever runs it, only a regular file is read, opened without waiting (a FIFO
// or a device in its place is refused, never read, renamed or replaced), and a
// write is atomic: the new content goes into a file beside it, renamed over it.
//
// Careful (the default for root, who may be handed a path another user
// prepared): no symbolic link is followed in the file's name or its folder's,
// a link in the folder's path counts only when root or this user made it, and
// the file and every folder on its way must belong to root or this user and be
// writable by nobody else (but for a folder with the sticky bit, as /tmp, where
// nobody may remove or replace what another made). Otherwise the file is
// refused, and the reason says which part is whose. A user's own file keeps the ordinary rules: a
// link to it is followed, and a write replaces the file the link leads to.
#pragma once

#include <QByteArray>
#include <QString>

namespace ventaro {

class SettingsFile
{
public:
    enum class Status {
        Read,       // bytes() holds the content (at most the size limit + 1)
        Absent,     // no file, nor perhaps its folder
        Unreadable, // there, but not to be read: error() says why
    };

    struct Contents
    {
        Status status = Status::Absent;
        QByteArray bytes;
        QString error;
    };

    // `careful`: the rules above for root.
    SettingsFile(const QString& path, bool careful);
    // Careful when the process runs as root.
    explicit SettingsFile(const QString& path);

    QString path() const { return m_path; }
    bool careful() const { return m_careful; }

    Contents read() const;
    // Writes `bytes` in place of the file, making its folder when missing.
    // False with *error set when it could not be done; the old file is then as it was.
    bool write(const QByteArray& bytes, QString* error) const;
    // Renames the (regular) file to `newName` in its folder, never replacing a
    // file of that name. False with *error set otherwise.
    bool rename(const QString& newName, QString* error) const;

private:
    QString m_path;
    bool m_careful = false;
};

} // namespace ventaro
