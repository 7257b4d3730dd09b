// SPDX-License-Identifier: GPL-3.0-or-later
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

#include <algorithm>
#include <cmath>
#include <limits>

namespace ventaro {

namespace {

// Every valueChanged() decision below compares the visible value before and after with this test,
// so replacing a stored 1 by true counts as a change.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // An int 1 and a bool true compare equal in QVariant, but they are stored
    // differently; only identical types count as "unchanged".
    return a.metaType() == b.metaType() && a == b;
}

// All integer widths a QVariant can hold, signed or not; Bool and the real types are not among
// them, which is why accepts() treats booleans and reals separately.
bool isInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// The nine types of the table in Settings.h; declareKeyTypes() refuses any other, so accepts()
// only ever meets one of these.
bool isSupportedKeyType(QMetaType::Type type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::QDateTime:
    case QMetaType::QByteArray:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        return true;
    default:
        return false;
    }
}

// Whether a key declared as `type` accepts `value` (the table in Settings.h).
bool accepts(QMetaType::Type type, const QVariant& value)
{
    // Example: a key declared Double accepts 3 and 2.5, one declared Int refuses 2.5 and true, and
    // one declared Bool takes true, 0 and 1 but refuses 2.
    switch (type) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return isInteger(value);
    case QMetaType::Double:
        return isInteger(value) || value.typeId() == QMetaType::Double ||
               value.typeId() == QMetaType::Float;
    case QMetaType::Bool:
        // Flags bound to check boxes are stored as the integers 0 and 1.
        return value.typeId() == QMetaType::Bool ||
               (isInteger(value) && (value.toLongLong() == 0 || value.toLongLong() == 1));
    case QMetaType::QVariantList:
        // A string list is written as an array and read back as a list.
        return value.typeId() == QMetaType::QVariantList ||
               value.typeId() == QMetaType::QStringList;
    // QString, QDateTime, QByteArray and QVariantMap need the exact type; an invalid QVariant
    // matches no case, so for a declared key it never counts as present.
    default:
        return value.typeId() == type;
    }
}

QString typeName(int typeId)
{
    // QMetaType::name() is null for an id with no type behind it, such as the one an invalid
    // QVariant reports; "nothing" is printed then.
    const char* name = QMetaType(typeId).name();
    return QString::fromLatin1(name ? name : "nothing");
}

} // namespace

// The owned timer is made before load() runs; load() never schedules a save, so a store fresh from
// the constructor starts with m_dirty false and writes nothing until a change.
Settings::Settings(const QString& filePath, QObject* parent)
    : QObject(parent), m_filePath(filePath), m_file(filePath), m_saveTimer(new QTimer(this))
{
    // Single-shot and restarted by each scheduleSave(), so a burst of changes is written once, one
    // interval after the last of them; its timeout calls synchronize().
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(1000);
    connect(m_saveTimer, &QTimer::timeout, this, &Settings::synchronize);
    load();
}

Settings::~Settings()
{
    // Whoever listens may be gone already: the file is written, nothing is told.
    save(false);
}

QString Settings::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ventaro/settings.plist");
}

// Callers tell three outcomes apart: a map (empty when no file exists, so a first run starts
// empty), nullopt with damaged false when the bytes could not be read, and nullopt with damaged
// true when they were read but are no dictionary.
std::optional<QVariantMap> Settings::readFile(QString* error, bool* damaged) const
{
    *damaged = false;
    const SettingsFile::Contents contents = m_file.read();
    switch (contents.status) {
    case SettingsFile::Status::Absent:
        return QVariantMap();
    case SettingsFile::Status::Unreadable:
        *error = contents.error;
        return std::nullopt;
    case SettingsFile::Status::Read:
        break;
    }
    *damaged = true;
    const QVariant root = parsePropertyList(contents.bytes, error);
    if (!root.isValid())
        return std::nullopt;
    // A valid list or scalar at the top is as unusable as a parse error: the store needs key-value
    // pairs.
    if (root.typeId() != QMetaType::QVariantMap) {
        *error = QStringLiteral("the top level is not a dictionary");
        return std::nullopt;
    }
    *damaged = false;
    return root.toMap();
}

// Only the constructor calls this. A damaged file is moved away so a later write can create a new
// one; an unreadable one sets m_keepFileBecause, which makes save() refuse until reload()
// succeeds.
void Settings::load()
{
    QString error;
    bool damaged = false;
    const std::optional<QVariantMap> values = readFile(&error, &damaged);
    if (values) {
        m_stored = *values;
        return;
    }
    if (damaged) {
        setDamagedFileAside(error);
        return;
    }
    // Nothing says the content is bad: keep the file as it is for a later run
    // that can read it.
    m_keepFileBecause = QStringLiteral("it could not be read at start-up (%1)").arg(error);
    qCWarning(lcSettings).noquote()
        << "The settings file" << m_filePath
        << "cannot be read (" + error +
               "); it is left as it is, the defaults are used and changes will not be "
               "saved during this run.";
}

void Settings::setDamagedFileAside(const QString& reason)
{
    // The kept name is the file's own name, ".damaged-" and the UTC time as yyyyMMdd-HHmmss, in
    // the same folder.
    const QString aside =
        QFileInfo(m_filePath).fileName() + QStringLiteral(".damaged-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString folder = QFileInfo(m_filePath).absolutePath() + u'/';
    QString target = aside;
    QString error;
    // Tries the plain name, then name-1, name-2 and so on up to name-98, 99 attempts in all; a
    // failure while the target exists is a clash and the next suffix is tried, any other failure
    // ends the search at once.
    for (int n = 1; n < 100; ++n) {
        if (m_file.rename(target, &error)) {
            qCWarning(lcSettings).noquote() << "The settings file" << m_filePath
                                            << "could not be read (" + reason + "); it was kept as"
                                            << folder + target << "and the defaults are used.";
            return;
        }
        if (!QFileInfo::exists(folder + target))
            break;
        target = aside + u'-' + QString::number(n);
    }
    // The damaged file stays under the settings path, and this reason makes save() refuse to write
    // over it until a reload() that succeeds clears it.
    m_keepFileBecause = QStringLiteral("it is damaged and could not be set aside");
    qCWarning(lcSettings).noquote()
        << "The settings file" << m_filePath
        << "could not be read (" + reason + ") nor be set aside (" + error +
               "); the defaults are used and changes will not be saved.";
}

// Keys changed here but not yet written keep their in-memory values, so a pending save still
// writes them; m_dirty and the timer are left as they are.
bool Settings::reload()
{
    QString error;
    bool damaged = false;
    const std::optional<QVariantMap> values = readFile(&error, &damaged);
    if (!values) {
        qCWarning(lcSettings).noquote()
            << "The settings file" << m_filePath
            << "cannot be read again (" + error + "); the settings in use stay as they are.";
        return false;
    }
    // The file could be read now, so a refusal set at start-up or after a failed set-aside no
    // longer holds and the next save may write.
    m_keepFileBecause.clear();
    adopt(withOwnChanges(*values));
    return true;
}

// onDisk is taken by value and returned edited. For each changed key the store wins: present in
// m_stored means insert, absent means remove. Example: this process removed x and set y to 2 while
// a hand edit set x to 5 and z to 1; the result holds y 2, z 1 and no x.
QVariantMap Settings::withOwnChanges(QVariantMap onDisk) const
{
    for (const QString& key : m_changedKeys) {
        const auto it = m_stored.constFind(key);
        if (it == m_stored.cend())
            onDisk.remove(key);
        else
            onDisk.insert(key, *it);
    }
    return onDisk;
}

// Every key of the old or new map is compared by its visible value through object(), so a stored
// value equal to the default it hides, or a mistyped one, emits nothing when it comes or goes;
// keys found only among the defaults cannot change here.
void Settings::adopt(const QVariantMap& values)
{
    QStringList keys = m_stored.keys() + values.keys();
    keys.removeDuplicates();
    QHash<QString, QVariant> before;
    for (const QString& key : keys)
        before.insert(key, object(key));
    m_stored = values;
    for (const QString& key : keys)
        if (!sameValue(before.value(key), object(key)))
            emit valueChanged(key);
}

void Settings::registerDefaults(const QVariantMap& defaults)
{
    // Each key is compared on its own, one signal per key whose visible value moved; a valid
    // stored value hides the default, so registering one under it emits nothing.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        const QVariant before = object(it.key());
        m_registered.insert(it.key(), it.value());
        if (!sameValue(before, object(it.key())))
            emit valueChanged(it.key());
    }
}

void Settings::declareKeyTypes(const QHash<QString, QMetaType::Type>& types)
{
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        if (!isSupportedKeyType(it.value())) {
            qCWarning(lcSettings).noquote()
                << "Cannot declare" << it.key() << "as" << typeName(it.value())
                << "- the settings file holds no such type";
            continue;
        }
        const QVariant before = object(it.key());
        m_types.insert(it.key(), it.value());
        // A mistyped stored value is only warned about: it stays in m_stored and in the file,
        // object() skips it, and a new setObject() for the key replaces it.
        const auto stored = m_stored.constFind(it.key());
        if (stored != m_stored.cend() && !accepts(it.value(), *stored))
            qCWarning(lcSettings).noquote()
                << "The stored value of" << it.key() << "is" << typeName(stored->typeId())
                << "where" << typeName(it.value())
                << "is expected; it is ignored and the default applies.";
        if (!sameValue(before, object(it.key())))
            emit valueChanged(it.key());
    }
}

// An undeclared key accepts anything, an invalid QVariant included; a declared one never accepts
// an invalid value.
bool Settings::hasDeclaredType(const QString& key, const QVariant& value) const
{
    const auto type = m_types.constFind(key);
    return type == m_types.cend() || accepts(*type, value);
}

QVariant Settings::object(const QString& key) const
{
    auto it = m_stored.constFind(key);
    if (it != m_stored.cend() && hasDeclaredType(key, *it))
        return *it;
    // The default passes the same type test, so a default of the wrong type for a declared key
    // yields an invalid QVariant.
    const QVariant fallback = m_registered.value(key);
    return hasDeclaredType(key, fallback) ? fallback : QVariant();
}

bool Settings::hasStoredValue(const QString& key) const
{
    auto it = m_stored.constFind(key);
    return it != m_stored.cend() && hasDeclaredType(key, *it);
}

int Settings::integerForKey(const QString& key) const
{
    const QVariant v = object(key);
    // Text is trimmed and parsed: " 42 " gives 42, while "4.2", "abc" or a number beyond int give
    // 0, as QString::toInt() does when it fails.
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toInt();
    // Real values are truncated toward zero, as an integer conversion of a number
    // does; beyond the range of int they saturate, and NaN gives 0.
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (std::isnan(d))
            return 0;
        // Example: 3.9 gives 3, -3.9 gives -3 and 1e12 gives 2147483647.
        return static_cast<int>(std::clamp(d, double{std::numeric_limits<int>::min()},
                                           double{std::numeric_limits<int>::max()}));
    }
    // So do integers: 2147483648 is no -2147483648.
    if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong)
        return static_cast<int>(
            std::min(v.toULongLong(), qulonglong{std::numeric_limits<int>::max()}));
    // Signed widths clamp at both ends: -5000000000 gives -2147483648.
    if (isInteger(v))
        return static_cast<int>(std::clamp(v.toLongLong(),
                                           qlonglong{std::numeric_limits<int>::min()},
                                           qlonglong{std::numeric_limits<int>::max()}));
    // Left for booleans and anything else; true gives 1, and an absent value gives 0.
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
        // Example: " Yes " and "2" give true, while "no", "on" and "" give false, since only yes,
        // true or a non-zero integer count.
        return s == QLatin1String("yes") || s == QLatin1String("true") || s.toInt() != 0;
    }
    // A real is true whenever it is non-zero, 0.5 included.
    if (v.typeId() == QMetaType::Double)
        return v.toDouble() != 0.0;
    return v.toBool();
}

QString Settings::stringForKey(const QString& key) const
{
    const QVariant v = object(key);
    // Only strings and Int, LongLong and Double values become text; a boolean, a date, data, a
    // list or another integer width gives an empty string.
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

void Settings::setObject(const QString& key, const QVariant& given)
{
    // A check box bound to an integer flag (tested for 1) stores 1 or 0.
    const auto declared = m_types.constFind(key);
    const bool flag = given.typeId() == QMetaType::Bool && declared != m_types.cend() &&
                      (*declared == QMetaType::Int || *declared == QMetaType::LongLong);
    // Example: true for a key declared Int is stored as 1; for an undeclared key it stays a
    // boolean.
    const QVariant value = flag ? QVariant(given.toBool() ? 1 : 0) : given;
    // Tested after the flag mapping, which never turns a valid value invalid.
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    QString error;
    // The one-entry map is serialised only as a test: an empty result means the value has no
    // property-list form, and once stored it would leave save() unable to serialise the merged
    // file.
    if (toPropertyList(QVariantMap{{key, value}}, &error).isEmpty()) {
        qCWarning(lcSettings).noquote() << "Not storing" << key << "-" << error;
        return;
    }
    if (!hasDeclaredType(key, value)) {
        qCWarning(lcSettings).noquote()
            << "Not storing" << key << "- a value of type" << typeName(value.typeId()) << "where"
            << typeName(m_types.value(key)) << "is expected";
        return;
    }
    const QVariant before = object(key);
    auto it = m_stored.constFind(key);
    // An identical stored value changes nothing: no save is scheduled and the key is not marked as
    // changed by this process.
    if (it != m_stored.cend() && sameValue(*it, value))
        return;
    m_stored.insert(key, value);
    m_changedKeys.insert(key);
    scheduleSave();
    // before is the visible value, so storing a value equal to the default of an absent key is
    // saved but emits nothing.
    if (!sameValue(before, value))
        emit valueChanged(key);
}

void Settings::removeObject(const QString& key)
{
    // Nothing to remove when only a default makes the key visible; a mistyped stored value is
    // removed like any other.
    if (!m_stored.contains(key))
        return;
    const QVariant before = object(key);
    m_stored.remove(key);
    // Marked so that the next save also removes the key from the file, even if a hand edit put it
    // there meanwhile.
    m_changedKeys.insert(key);
    scheduleSave();
    // After removal the default, if any, becomes visible; the signal fires only when it differs
    // from the removed value.
    if (!sameValue(before, object(key)))
        emit valueChanged(key);
}

void Settings::scheduleSave()
{
    // save() decides by m_dirty whether anything is written; the timer only decides when.
    m_dirty = true;
    m_saveTimer->start();
}

void Settings::setSaveDelay(int milliseconds)
{
    m_saveTimer->setInterval(milliseconds);
}

// The path the timer takes too: disk values changed by hand since the last read are adopted, with
// a signal for each visible change.
bool Settings::synchronize()
{
    return save(true);
}

bool Settings::save(bool adoptDisk)
{
    // Stopped first so that a pending timeout does not write again after an explicit call.
    m_saveTimer->stop();
    if (!m_dirty)
        return true;
    // The reason outlives this call and m_dirty stays set, so the changes wait in memory until
    // reload() clears the reason.
    if (!m_keepFileBecause.isEmpty()) {
        qCWarning(lcSettings).noquote()
            << "Not writing the settings file" << m_filePath << "-" << m_keepFileBecause;
        return false;
    }
    // What is on disk now, edited by hand since it was read perhaps: only the
    // keys this process changed are written over it.
    QString error;
    bool damaged = false;
    // An absent file reads as an empty map here, so the new file holds only the keys this process
    // changed.
    const std::optional<QVariantMap> onDisk = readFile(&error, &damaged);
    if (!onDisk) {
        qCWarning(lcSettings).noquote()
            << "Not writing the settings file" << m_filePath
            << "- it changed on disk and cannot be read now (" + error +
                   "); it is left as it is and the changes are kept in memory.";
        return false;
    }
    const QVariantMap merged = withOwnChanges(*onDisk);
    const QByteArray bytes = toPropertyList(merged, &error);
    if (bytes.isEmpty()) {
        qCWarning(lcSettings).noquote() << "Cannot write the settings:" << error;
        return false;
    }
    if (!m_file.write(bytes, &error)) {
        qCWarning(lcSettings).noquote() << error;
        return false;
    }
    // Cleared only after the file is written, so any failure above keeps m_dirty and m_changedKeys
    // for the next try.
    m_dirty = false;
    m_changedKeys.clear();
    // With false, as from the destructor, the merged values replace m_stored without any signal.
    if (adoptDisk)
        adopt(merged);
    else
        m_stored = merged;
    return true;
}

} // namespace ventaro
