// The application bundle: a relocatable directory that holds the executable and
// everything it loads at run time.
//
//   Ventaro.app/
//     bin/ventaro                 the application
//     lib/ventaro-network.so      the update check's network access, loaded by a check
//     Resources/Info.plist        bundle information values (CFBundleName, ...)
//     Resources/Machines.plist    the machine list
//     Resources/smc               the SMC tool that privileged writes run
//     Resources/ui/*.ui           user-interface files
//     Resources/images/           images, and the application icon as
//                                 ventaro-<size>.png (drawn from ventaro.svg)
//     Resources/translations/     ventaro_<locale>.qm
//
// The root is found from the running executable, so the bundle works wherever
// it is copied or installed.
#pragma once

#include <QIcon>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace ventaro {

class Bundle
{
public:
    explicit Bundle(const QString& root);

    // The bundle the running executable belongs to.
    static Bundle ofRunningExecutable();

    const QString& root() const { return m_root; }
    QString resourcesDir() const;
    QString networkModulePath() const;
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
    mutable bool m_infoLoaded = false;
    mutable QVariantMap m_info;
};

} // namespace ventaro
