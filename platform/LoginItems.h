// The user's login items: the programs the desktop starts when the user logs in,
// kept as XDG autostart entries ($XDG_CONFIG_HOME/autostart/*.desktop).
//
// Each .desktop file of the folder is one entry:
// - path: the program its Exec line starts, that is the first word of Exec with the
//   desktop-entry escapes and quotes undone. A leading "~" or "~/" stays as written;
//   belongsToVentaro() expands it.
// - hide: the desktop will not start it ("Hidden=true", or
//   "X-GNOME-Autostart-enabled=false", which the desktops' startup settings write
//   when the user switches an entry off). The desktop has no "start hidden" switch.
// Entries are listed in file-name order.
//
// An entry belongs to Ventaro when its path, after tilde expansion, contains
// "Ventaro.app" (case-sensitive), whatever the bundle is really called. So the
// executable to add must be the one inside the bundle (Ventaro.app/bin/ventaro):
// an entry for any other path is never recognised as ours, and update() adds a
// new one at every call.
//
// Only our own files are ever written or deleted; the files of other applications
// are read, never rewritten. Failures (unwritable or unreadable folder) go to the
// log category "ventaro.login" and give a false result; nothing is lost.
#pragma once

#include "Logging.h"
#include <QList>
#include <QLoggingCategory>
#include <QString>

namespace ventaro {

struct LoginItem
{
    QString path; // as written in Exec (may begin with "~")
    bool hide = false;
    QString fileName; // absolute path of the .desktop file that holds the entry

    bool operator==(const LoginItem&) const = default;
};

class LoginItems
{
public:
    // `autostartDir` defaults to defaultDirectory().
    explicit LoginItems(QString autostartDir = defaultDirectory());

    // $XDG_CONFIG_HOME/autostart (QStandardPaths::GenericConfigLocation).
    static QString defaultDirectory();

    const QString& directory() const { return m_dir; }

    // Every entry of the folder; a missing folder is an empty list. `ok` (optional)
    // turns false when the folder exists but cannot be read.
    QList<LoginItem> autoLaunchedApplications(bool* ok = nullptr) const;

    // The membership test: `path` with a leading tilde expanded contains "Ventaro.app".
    static bool belongsToVentaro(const QString& path);
    // The first entry that belongs to Ventaro, or -1.
    static qsizetype indexOfVentaro(const QList<LoginItem>& items);

    // Writes a new entry {path = executablePath, hide = false} into a file of its own
    // ("ventaro.desktop", or "ventaro-N.desktop" when that name is taken: an existing
    // file is never replaced). `icon` is an icon name or an absolute image path.
    bool add(const QString& executablePath, const QString& icon = QStringLiteral("ventaro"));
    // Deletes the file of `item`, and nothing else.
    bool remove(const LoginItem& item);

    // Brings the list in line with the user's choice: with `atStartUp` and no entry
    // of ours, adds one for `executablePath`; without it, removes the first entry
    // of ours. Only the first entry of ours counts. True when nothing failed.
    bool update(bool atStartUp, const QString& executablePath);

    // The Exec value that starts `program` with no arguments: the path quoted, with
    // the escapes a desktop entry needs.
    static QString execValue(const QString& program);
    // The program an Exec value starts (its first word, unquoted and unescaped);
    // empty when there is none.
    static QString programOfExec(const QString& exec);

private:
    QString freeFileName() const;

    QString m_dir;
};

} // namespace ventaro
