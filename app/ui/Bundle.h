// SPDX-License-Identifier: GPL-3.0-or-later
// The application bundle: a relocatable directory that holds the executable and
// everything it loads at run time.
//
//   Ventaro.app/
//     bin/ventaro                 the application
//     lib/ventaro-network.so      the update check's network access, loaded by a check
//     Resources/Info.plist        bundle information values (CFBundleName, ...)
//     Resources/Machines.plist    the machine list
//     Resources/smc               the SMC tool that privileged writes run
//     Resources/ventaro-headless  the control core without a window
//     Resources/ui/*.ui           user-interface files
//     Resources/images/           images, and the application icon as
//                                 ventaro-<size>.png (drawn from the
//                                 hicolor icon org.ventaro.Ventaro.svg)
//     Resources/translations/     ventaro_<locale>.qm
//
// The root is found from the running executable, so the bundle works wherever
// it is copied. Installed (cmake --install), the same pieces follow the
// file-system hierarchy under the prefix, found from bin/ventaro in the same way:
//
//   bin/ventaro                              Ventaro.app/bin/ventaro
//   libexec/ventaro/smc                      Resources/smc
//   libexec/ventaro/ventaro-headless         Resources/ventaro-headless
//   lib/ventaro/ventaro-network.so           lib/ventaro-network.so
//   share/ventaro/                           Resources/ (all but smc)
//
// (the install rules give the exact folders; they are compiled in relative to bin/).
#pragma once

#include <QIcon>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace ventaro {

class Bundle
{
public:
    // The bundle directory `root`.
    explicit Bundle(const QString& root);

    // The installed tree whose executables are in `binDir`.
    static Bundle installedFrom(const QString& binDir);
    // What an executable in `binDir` belongs to: the bundle when the folder
    // above holds Resources/Info.plist, else the installed tree.
    static Bundle ofExecutableIn(const QString& binDir);
    // The bundle or installed tree the running executable belongs to.
    static Bundle ofRunningExecutable();

    bool isInstalled() const { return m_installed; }
    // The bundle directory, or the installation's prefix.
    const QString& root() const { return m_root; }
    QString resourcesDir() const { return m_resourcesDir; }
    QString networkModulePath() const;
    // The smc tool that privileged writes run.
    QString smcToolPath() const;
    // The control core without a window, which `ventaro --headless` hands over to.
    QString headlessProgramPath() const;
    // What the login item starts: the bundle's executable by its path, or, when
    // installed, the command of the installed desktop entry.
    QString launchCommand() const;
    // Path of a resource by name (and optional type, as in "Machines" + "plist");
    // empty when the bundle does not hold it.
    QString pathForResource(const QString& name, const QString& type = {}) const;
    // An image of Resources/images by file name ("pref.png"), with its "@2x"
    // companion; null when the bundle does not hold it.
    QIcon imageNamed(const QString& fileName) const;
    // The application's icon at the sizes a window manager asks for. Every
    // top-level window carries it to the X server in all its sizes, so it stops
    // at 64 pixels: a desktop shows larger ones from the installed icon.
    QIcon applicationIcon() const;
    // A value of Info.plist; invalid when absent or when Info.plist is unreadable.
    QVariant infoValue(const QString& key) const;
    // Gives `key` this value in place of Info.plist's, for this object only (an
    // invalid value takes the key away): how tests name web addresses that the
    // shipped Info.plist leaves out.
    void setInfoValue(const QString& key, const QVariant& value);

private:
    void loadInfo() const;

    QString m_root;
    QString m_resourcesDir;
    QString m_helpersDir;
    QString m_modulesDir;
    bool m_installed = false;
    mutable bool m_infoLoaded = false;
    mutable QVariantMap m_info;
};

} // namespace ventaro
