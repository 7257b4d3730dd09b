#include "Settings.h"

#include "Logging.h"

#include "PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace ventaro {

namespace {

Settings* g_standard = nullptr; // the lazily created default store, never freed
QPointer<Settings> g_override;  // a store put in place by setStandard()

void flushStandard()
{
    if (g_standard)
        g_standard->synchronize();
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    // An int 1 and a bool true compare equal in QVariant, but they are stored
    // differently; only identical types count as "unchanged".
    return a.metaType() == b.metaType() && a == b;
}

} // namespace

Settings::Settings(const QString& filePath, QObject* parent)
    : QObject(parent), m_filePath(filePath), m_saveTimer(new QTimer(this))
{
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(1000);
    connect(m_saveTimer, &QTimer::timeout, this, &Settings::synchronize);
    load();
}

Settings::~Settings()
{
    synchronize();
}

QString Settings::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ventaro/settings.plist");
}

Settings& Settings::standard()
{
    if (g_override)
        return *g_override;
    if (!g_standard) {
        g_standard = new Settings(defaultFilePath());
        // The store outlives the event loop; put pending changes on disk on the way out.
        qAddPostRoutine(flushStandard);
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, g_standard,
                             &Settings::synchronize);
    }
    return *g_standard;
}

void Settings::setStandard(Settings* settings)
{
    g_override = settings;
}

void Settings::load()
{
    QFileInfo info(m_filePath);
    if (!info.exists())
        return;
    QString error;
    const QVariant root = readPropertyListFile(m_filePath, &error);
    if (!root.isValid()) {
        setDamagedFileAside(error);
        return;
    }
    if (root.typeId() != QMetaType::QVariantMap) {
        setDamagedFileAside(QStringLiteral("the top level is not a dictionary"));
        return;
    }
    m_stored = root.toMap();
}

void Settings::setDamagedFileAside(const QString& reason)
{
    const QString aside =
        m_filePath + QStringLiteral(".damaged-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = aside;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = aside + u'-' + QString::number(n);
    if (QFile::rename(m_filePath, target) || QFile::copy(m_filePath, target)) {
        qCWarning(lcSettings).noquote() << "The settings file" << m_filePath
                                        << "could not be read (" + reason + "); it was kept as"
                                        << target << "and the defaults are used.";
        return;
    }
    m_writeBlocked = true;
    qCWarning(lcSettings).noquote()
        << "The settings file" << m_filePath
        << "could not be read (" + reason +
               ") nor be set aside; the defaults are used and changes will not be saved.";
}

void Settings::registerDefaults(const QVariantMap& defaults)
{
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        const QVariant before = object(it.key());
        m_registered.insert(it.key(), it.value());
        if (!m_stored.contains(it.key()) && !sameValue(before, it.value()))
            emit valueChanged(it.key());
    }
}

QVariant Settings::object(const QString& key) const
{
    auto it = m_stored.constFind(key);
    if (it != m_stored.cend())
        return *it;
    return m_registered.value(key);
}

int Settings::integerForKey(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toInt();
    // Real values are truncated toward zero, as an integer conversion of a number does.
    if (v.typeId() == QMetaType::Double)
        return static_cast<int>(v.toDouble());
    return v.toInt();
}

double Settings::doubleForKey(const QString& key) const
{
    return object(key).toDouble();
}

bool Settings::boolForKey(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("yes") || s == QLatin1String("true") || s.toInt() != 0;
    }
    if (v.typeId() == QMetaType::Double)
        return v.toDouble() != 0.0;
    return v.toBool();
}

QString Settings::stringForKey(const QString& key) const
{
    const QVariant v = object(key);
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return v.toString();
    default:
        return {};
    }
}

QDateTime Settings::dateForKey(const QString& key) const
{
    const QVariant v = object(key);
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime() : QDateTime();
}

void Settings::setObject(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    QString error;
    if (toPropertyList(QVariantMap{{key, value}}, &error).isEmpty()) {
        qCWarning(lcSettings).noquote() << "Not storing" << key << "-" << error;
        return;
    }
    const QVariant before = object(key);
    auto it = m_stored.constFind(key);
    if (it != m_stored.cend() && sameValue(*it, value))
        return;
    m_stored.insert(key, value);
    scheduleSave();
    if (!sameValue(before, value))
        emit valueChanged(key);
}

void Settings::removeObject(const QString& key)
{
    if (!m_stored.contains(key))
        return;
    const QVariant before = object(key);
    m_stored.remove(key);
    scheduleSave();
    if (!sameValue(before, object(key)))
        emit valueChanged(key);
}

void Settings::scheduleSave()
{
    m_dirty = true;
    m_saveTimer->start();
}

void Settings::setSaveDelay(int milliseconds)
{
    m_saveTimer->setInterval(milliseconds);
}

bool Settings::synchronize()
{
    m_saveTimer->stop();
    if (!m_dirty)
        return true;
    if (m_writeBlocked) {
        qCWarning(lcSettings).noquote()
            << "Not writing" << m_filePath << "over the damaged file that could not be set aside.";
        return false;
    }
    QString error;
    const QByteArray bytes = toPropertyList(m_stored, &error);
    if (bytes.isEmpty()) {
        qCWarning(lcSettings).noquote() << "Cannot write the settings:" << error;
        return false;
    }
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        qCWarning(lcSettings).noquote()
            << "Cannot create the settings directory" << info.absolutePath();
        return false;
    }
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcSettings).noquote()
            << "Cannot write the settings file" << m_filePath << "-" << file.errorString();
        return false;
    }
    m_dirty = false;
    return true;
}

} // namespace ventaro
