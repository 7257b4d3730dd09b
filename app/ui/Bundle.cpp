// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "Logging.h"
#include "PngImages.h"
#include "PropertyList.h"

namespace ventaro {

namespace {

// Joins and normalises the path, so a relative part can climb out of `dir`: under("/opt/x/bin",
// "../lib") gives "/opt/x/lib".
QString under(const QString& dir, const char* relative)
{
    return QDir::cleanPath(dir + QLatin1Char('/') + QLatin1String(relative));
}

} // namespace

// The bundle layout: helpers sit in Resources itself and modules in lib; installedFrom() replaces
// all three folders afterwards.
Bundle::Bundle(const QString& root)
    : m_root(QDir::cleanPath(root)), m_resourcesDir(m_root + QStringLiteral("/Resources")),
      m_helpersDir(m_resourcesDir), m_modulesDir(m_root + QStringLiteral("/lib"))
{}

Bundle Bundle::installedFrom(const QString& binDir)
{
    // The install rules give these folders relative to the executables' own.
    Bundle tree(under(binDir, VENTARO_INSTALL_PREFIX_FROM_BIN));
    tree.m_resourcesDir = under(binDir, VENTARO_INSTALL_DATA_FROM_BIN);
    tree.m_helpersDir = under(binDir, VENTARO_INSTALL_HELPERS_FROM_BIN);
    tree.m_modulesDir = under(binDir, VENTARO_INSTALL_MODULES_FROM_BIN);
    // Read by launchCommand(), which names the installed command instead of a path.
    tree.m_installed = true;
    return tree;
}

Bundle Bundle::ofExecutableIn(const QString& binDir)
{
    // From "/opt/Ventaro.app/bin" this gives "/opt/Ventaro.app"; any tree without
    // Resources/Info.plist there counts as installed, a bundle missing that file included.
    const QString bundleRoot = QDir::cleanPath(binDir + QStringLiteral("/.."));
    if (QFileInfo::exists(bundleRoot + QStringLiteral("/Resources/Info.plist")))
        return Bundle(bundleRoot);
    return installedFrom(binDir);
}

Bundle Bundle::ofRunningExecutable()
{
    // applicationDirPath() has symlinks resolved.
    Bundle bundle = ofExecutableIn(QCoreApplication::applicationDirPath());
    qCDebug(lcBundle) << (bundle.isInstalled() ? "installed at" : "bundle at") << bundle.root()
                      << "resources in" << bundle.resourcesDir() << "smc tool"
                      << bundle.smcToolPath();
    return bundle;
}

QString Bundle::networkModulePath() const
{
    return m_modulesDir + QStringLiteral("/ventaro-network.so");
}

QString Bundle::smcToolPath() const
{
    const QString path = m_helpersDir + QStringLiteral("/smc");
    if (!QFileInfo::exists(path)) {
        qCWarning(lcBundle) << "the smc tool is missing:" << path;
        // Empty rather than a path to nothing, so callers can tell the tool is absent.
        return {};
    }
    return path;
}

QString Bundle::headlessProgramPath() const
{
    return m_helpersDir + QStringLiteral("/ventaro-headless");
}

QString Bundle::launchCommand() const
{
    // The installed desktop entry starts "ventaro" from the PATH; the login item
    // starts the same, so both follow an upgrade or a move of the prefix alike.
    if (m_installed)
        return QStringLiteral("ventaro");
    // A bundle's executable is named by its full path.
    return m_root + QStringLiteral("/bin/ventaro");
}

QString Bundle::pathForResource(const QString& name, const QString& type) const
{
    // "Machines" with type "plist" gives Resources/Machines.plist; an empty type uses the name as
    // it stands.
    QString path = resourcesDir() + QLatin1Char('/') + name;
    if (!type.isEmpty())
        path += QLatin1Char('.') + type;
    if (!QFileInfo::exists(path)) {
        qCWarning(lcBundle) << "resource missing from the bundle:" << path;
        return {};
    }
    return path;
}

QIcon Bundle::imageNamed(const QString& fileName) const
{
    const QIcon image = pngIcon(resourcesDir() + QStringLiteral("/images/") + fileName);
    if (image.isNull())
        qCWarning(lcBundle) << "image missing from the bundle:" << fileName;
    return image;
}

QIcon Bundle::applicationIcon() const
{
    return pngIcon(resourcesDir() + QStringLiteral("/images/ventaro-%1.png"), {16, 32, 64});
}

QVariant Bundle::infoValue(const QString& key) const
{
    // Read on first use; the members are mutable so this const accessor can load them.
    if (!m_infoLoaded)
        loadInfo();
    return m_info.value(key);
}

void Bundle::setInfoValue(const QString& key, const QVariant& value)
{
    if (!m_infoLoaded)
        loadInfo();
    // An invalid value removes the key, so infoValue() returns an invalid QVariant for it again.
    if (value.isValid())
        m_info.insert(key, value);
    else
        m_info.remove(key);
}

void Bundle::loadInfo() const
{
    // Set before reading, so a failed read is not retried: the map stays empty, and values set
    // with setInfoValue() still apply.
    m_infoLoaded = true;
    const QString path = resourcesDir() + QStringLiteral("/Info.plist");
    QString error;
    const QVariant root = readPropertyListFile(path, &error);
    // A file that parses but whose top is not a dictionary counts as unreadable; the error is
    // empty then, hence the fallback message.
    if (root.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcBundle).noquote()
            << "cannot read" << path << ":"
            << (error.isEmpty() ? QStringLiteral("not a dictionary") : error);
        return;
    }
    m_info = root.toMap();
}

} // namespace ventaro
