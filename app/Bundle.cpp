#include "Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <plist/plist.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "Logging.h"

namespace ventaro {

namespace {

std::optional<Bundle>& mainBundle()
{
    static std::optional<Bundle> bundle;
    return bundle;
}

QVariant toVariant(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        QString value = QString::fromUtf8(text);
        std::free(text);
        return value;
    }
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant::fromValue<qulonglong>(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    default:
        return {};
    }
}

} // namespace

Bundle::Bundle(QString root) : m_root(std::move(root)) {}

Bundle& Bundle::main()
{
    auto& bundle = mainBundle();
    if (!bundle) {
        // bin/ventaro inside the bundle; applicationDirPath() has symlinks resolved.
        bundle.emplace(
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/..")));
        qCDebug(lcBundle) << "bundle at" << bundle->root();
    }
    return *bundle;
}

void Bundle::setMainRoot(const QString& root)
{
    mainBundle().emplace(QDir::cleanPath(root));
}

QString Bundle::resourcesDir() const
{
    return m_root + QStringLiteral("/Resources");
}

QString Bundle::pathForResource(const QString& name, const QString& type) const
{
    QString path = resourcesDir() + QLatin1Char('/') + name;
    if (!type.isEmpty())
        path += QLatin1Char('.') + type;
    if (!QFileInfo::exists(path)) {
        qCWarning(lcBundle) << "resource missing from the bundle:" << path;
        return {};
    }
    return path;
}

QVariant Bundle::infoValue(const QString& key) const
{
    if (!m_infoLoaded)
        loadInfo();
    return m_info.value(key);
}

void Bundle::loadInfo() const
{
    m_infoLoaded = true;
    QFile file(resourcesDir() + QStringLiteral("/Info.plist"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcBundle) << "cannot read" << file.fileName() << ":" << file.errorString();
        return;
    }
    const QByteArray data = file.readAll();
    plist_t root = nullptr;
    plist_from_memory(data.constData(), static_cast<std::uint32_t>(data.size()), &root);
    std::unique_ptr<void, decltype(&plist_free)> owner(root, &plist_free);
    if (!root || plist_get_node_type(root) != PLIST_DICT) {
        qCWarning(lcBundle) << file.fileName() << "is not a property-list dictionary";
        return;
    }
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root, it, &key, &value);
        if (!key)
            break;
        m_info.insert(QString::fromUtf8(key), toVariant(value));
        std::free(key);
    }
    std::free(it);
}

} // namespace ventaro
