// SPDX-License-Identifier: GPL-3.0-or-later
#include "PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace ventaro {
namespace {

// Property-list dates count seconds from 2001-01-01T00:00:00Z.
const QDateTime& referenceDate()
{
    // Built once on first use; both fromNode() and toNode() count dates from it.
    static const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return epoch;
}

// plist_t is itself a pointer, so unique_ptr<void> can own a node; freeing a root frees its
// children, which lets toNode() return early without leaking half-built arrays and dictionaries.
struct PlistDeleter
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

QVariant fromNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b != 0;
    }
    case PLIST_UINT: {
        uint64_t raw = 0;
        plist_get_uint_val(node, &raw);
        // The cast reads the 64 bits as signed, so a raw 2^64-5 comes back as the int -5, while
        // 5000000000 stays a qlonglong.
        const auto value = static_cast<qint64>(raw);
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return static_cast<int>(value);
        return QVariant::fromValue<qlonglong>(value);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* text = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING)
            plist_get_string_val(node, &text);
        else
            plist_get_key_val(node, &text);
        // A null string from the getter becomes an empty QString; the copy the getter made is
        // freed here once converted.
        QString s = QString::fromUtf8(text ? text : "");
        free(text);
        return s;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        QByteArray data(bytes, static_cast<qsizetype>(length));
        free(bytes);
        return data;
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // qint64{sec} keeps sec * 1000 from overflowing 32 bits; the microseconds lose their
        // sub-millisecond part, so sec 10 with usec 250999 gives 10250 ms.
        return referenceDate().addMSecs(qint64{sec} * 1000 + usec / 1000);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        list.reserve(static_cast<qsizetype>(n));
        for (uint32_t i = 0; i < n; ++i)
            list.append(fromNode(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // The walk ends when no item is returned; the key of that last step is still freed, as is
        // the iterator afterwards.
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item) {
                free(key);
                break;
            }
            map.insert(QString::fromUtf8(key), fromNode(item));
            free(key);
        }
        free(it);
        return map;
    }
    default:
        return {};
    }
}

plist_t toNode(const QVariant& value, const QString& where, QString* error)
{
    // Only the first reason is kept, and outer levels return nullptr without calling fail(), so
    // the innermost failing path is the one reported.
    auto fail = [&](const QString& why) -> plist_t {
        if (error && error->isEmpty())
            *error = why;
        return nullptr;
    };
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
        // A negative value is stored as its 64-bit pattern, which fromNode() turns back into the
        // same negative number.
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar: {
        const qulonglong u = value.toULongLong();
        // Above INT64_MAX fromNode() would read the value back as negative, so it is refused
        // instead.
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return fail(QStringLiteral("%1: integer too large").arg(where));
        return plist_new_uint(u);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QString:
    case QMetaType::QChar:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return fail(QStringLiteral("%1: invalid date").arg(where));
        const qint64 ms = referenceDate().msecsTo(date);
        // Seconds are rounded down, not towards zero, so the microsecond part stays between 0 and
        // 999000: ms -1500 gives sec -2 and 500000 usec.
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        if (sec < std::numeric_limits<int32_t>::min() || sec > std::numeric_limits<int32_t>::max())
            return fail(QStringLiteral("%1: date out of range").arg(where));
        return plist_new_date(static_cast<int32_t>(sec),
                              static_cast<int32_t>((ms - sec * 1000) * 1000));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        PlistPtr array(plist_new_array());
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            // Each element's path extends the parent's, e.g. "items[2]", or "[2]" at the root.
            plist_t item = toNode(list.at(i), QStringLiteral("%1[%2]").arg(where).arg(i), error);
            // Returning drops the array, which frees the items already appended.
            if (!item)
                return nullptr;
            plist_array_append_item(array.get(), item);
        }
        return array.release();
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        PlistPtr dict(plist_new_dict());
        // A QVariantHash is written through toMap() too, so its keys come out in map order.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t item =
                toNode(it.value(), where.isEmpty() ? it.key() : where + u'.' + it.key(), error);
            if (!item)
                return nullptr;
            plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), item);
        }
        return dict.release();
    }
    default:
        // An invalid QVariant has no type name and is reported as "invalid".
        return fail(QStringLiteral("%1: a value of type %2 has no property-list form")
                        .arg(where.isEmpty() ? QStringLiteral("(root)") : where,
                             QString::fromLatin1(value.metaType().name() ? value.metaType().name()
                                                                         : "invalid")));
    }
}

} // namespace

QVariant parsePropertyList(const QByteArray& bytes, QString* error)
{
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("empty file");
        return {};
    }
    std::string why;
    // The limits are checked before the parser runs, which also bounds how deep fromNode()
    // recurses.
    if (!withinPropertyListLimits(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &why)) {
        if (error)
            *error = QString::fromStdString(why);
        return {};
    }
    plist_t root = nullptr;
    // The size fits uint32_t because the limit check has already capped it at
    // kMaxPropertyListSize.
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    // The owner frees the parsed tree on return, after fromNode() has copied it into Qt values.
    PlistPtr owner(root);
    if (!root) {
        if (error)
            *error = QStringLiteral("not a property list");
        return {};
    }
    return fromNode(root);
}

std::optional<QByteArray> readPropertyListBytes(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    // One byte past the limit tells a file that is too large; a regular file's size
    // spares allocating the whole limit for a small one.
    qint64 wanted = static_cast<qint64>(kMaxPropertyListSize) + 1;
    if (file.size() > 0)
        wanted = std::min(wanted, file.size() + 1);
    QByteArray bytes = file.read(wanted);
    // An empty file passes here as empty bytes; parsePropertyList() then reports it as "empty
    // file".
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

QVariant readPropertyListFile(const QString& path, QString* error)
{
    const std::optional<QByteArray> bytes = readPropertyListBytes(path, error);
    // A read failure leaves the error from readPropertyListBytes(); parsing runs only on bytes
    // actually read.
    return bytes ? parsePropertyList(*bytes, error) : QVariant();
}

QByteArray toPropertyList(const QVariant& value, QString* error)
{
    QString why;
    PlistPtr root(toNode(value, QString(), &why));
    if (!root) {
        if (error)
            *error = why;
        return {};
    }
    char* xml = nullptr;
    uint32_t length = 0;
    // The output is always XML, even for a value first read from a binary list.
    plist_to_xml(root.get(), &xml, &length);
    QByteArray out(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);
    return out;
}

} // namespace ventaro
