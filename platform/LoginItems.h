// SPDX-License-Identifier: GPL-3.0-or-later
// Ventaro's login item: the XDG autostart entry that starts it when the user
// logs in, the one file $XDG_CONFIG_HOME/autostart/org.ventaro.Ventaro.desktop
// (named as the application's own desktop entry). That file is Ventaro's, whatever it
// holds; no other file of the folder is ever read, written or deleted.
//
// Reading: the file (or the file a link there leads to) must be a regular file,
// and only its first kMaximumEntrySize bytes are read: a link to a device or a
// pipe is refused at once, never read. Of the entry:
// - path: the program its Exec line starts, that is the first word of Exec with
//   the desktop-entry escapes and quotes undone;
// - hide: the desktop will not start it ("Hidden=true", or
//   "X-GNOME-Autostart-enabled=false", which the desktops' startup settings
//   write when the user switches an entry off).
//
// Writing creates the file anew and never follows a link: a link in its place,
// even one that leads nowhere, is left as it is and the write fails. Deleting
// removes the name itself (a link, not what it leads to).
//
// Failures (unwritable folder, something other than a file in our file's place)
// go to the log category "ventaro.login" and give a false result; nothing is lost.
#pragma once

#include "Logging.h"
#include <QLoggingCategory>
#include <QString>

#include <optional>

namespace ventaro {

struct LoginItem
{
    QString path; // as written in Exec
    bool hide = false;
    QString fileName; // the path of the .desktop file that holds the entry

    bool operator==(const LoginItem&) const = default;
};

class LoginItems
{
public:
    // Far more than an entry of ours needs; what lies beyond is not read.
    static constexpr qint64 kMaximumEntrySize = 64 * 1024;

    // `autostartDir` defaults to defaultDirectory().
    explicit LoginItems(QString autostartDir = defaultDirectory());

    // $XDG_CONFIG_HOME/autostart (QStandardPaths::GenericConfigLocation).
    static QString defaultDirectory();

    const QString& directory() const { return m_dir; }
    // The login item's file: "org.ventaro.Ventaro.desktop" in the folder.
    QString fileName() const;

    // The entry, or nothing when its file is absent. `ok` (optional) turns false
    // when something is in the file's place that cannot be read as a file.
    std::optional<LoginItem> entry(bool* ok = nullptr) const;

    // Writes the entry {path = executablePath, hide = false} into the file,
    // which must not exist yet. `icon` is an icon name or an absolute image path.
    bool add(const QString& executablePath,
             const QString& icon = QStringLiteral("org.ventaro.Ventaro"));
    // Deletes the file, whatever it holds.
    bool remove();

    // Brings the file in line with the user's choice: with `atStartUp` and no
    // file, adds one for `executablePath`; without it, removes the file. An entry
    // already there is kept as it is. True when nothing failed.
    bool update(bool atStartUp, const QString& executablePath);

    // The Exec value that starts `program` with no arguments: the path quoted, with
    // the escapes a desktop entry needs.
    static QString execValue(const QString& program);
    // The program an Exec value starts (its first word, unquoted and unescaped);
    // empty when there is none.
    static QString programOfExec(const QString& exec);

private:
    QString m_dir;
};

} // namespace ventaro
