/*
 * Locates files inside the application bundle, whose root is the directory above the executable's
 * directory, and reads its Info.plist. Every path is built from the cleaned root.
 * pathForResource() returns an empty string for a missing file, and the Info values are loaded
 * lazily on first access and can be overridden in memory.
 */
#include "Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "Logging.h"
#include "PngImages.h"
#include "PropertyList.h"

namespace ventaro {

Bundle::Bundle(const QString& root) : m_root(QDir::cleanPath(root)) {}

Bundle Bundle::ofRunningExecutable()
{
    // bin/ventaro inside the bundle; applicationDirPath() has symlinks resolved.
    Bundle bundle(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/..")));
    qCDebug(lcBundle) << "bundle at" << bundle.root();
    return bundle;
}

QString Bundle::resourcesDir() const
{
    return m_root + QStringLiteral("/Resources");
}

QString Bundle::networkModulePath() const
{
    return m_root + QStringLiteral("/lib/ventaro-network.so");
}

QString Bundle::pathForResource(const QString& name, const QString& type) const
{
    QString path = resourcesDir() + QLatin1Char('/') + name;
    if (!type.isEmpty())
        path += QLatin1Char('.') + type;
    if (!QFileInfo::exists(path)) {
        qCWarning(lcBundle) << "resource missing from the bundle:" << path;
        // An empty string marks a missing resource, so callers must check for it.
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
    // The first access of either kind loads the file. After that, only the in-memory map is used.
    if (!m_infoLoaded)
        loadInfo();
    return m_info.value(key);
}

void Bundle::setInfoValue(const QString& key, const QVariant& value)
{
    if (!m_infoLoaded)
        loadInfo();
    // An invalid QVariant removes the key. Nothing is written back to Info.plist.
    if (value.isValid())
        m_info.insert(key, value);
    else
        m_info.remove(key);
}

void Bundle::loadInfo() const
{
    // The flag is set before reading, so a failed read is not retried, and m_info stays empty.
    m_infoLoaded = true;
    const QString path = resourcesDir() + QStringLiteral("/Info.plist");
    QString error;
    const QVariant root = readPropertyListFile(path, &error);
    // A file that reads but whose root is not a dictionary counts as unreadable too.
    if (root.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcBundle).noquote()
            << "cannot read" << path << ":"
            << (error.isEmpty() ? QStringLiteral("not a dictionary") : error);
        return;
    }
    m_info = root.toMap();
}

} // namespace ventaro
