// SPDX-License-Identifier: GPL-3.0-or-later
// The user's settings store: typed values kept per user in a property list under
// the XDG configuration directory, with a registration domain of defaults that
// lives in memory only.
//
// Lookup order: a stored value, else a registered default, else nothing (an invalid
// QVariant). The typed readers turn "nothing" into 0, false, an empty string or an
// invalid date.
//
// Persistence: a change is held in memory at once and written to disk by a short
// single-shot timer (coalescing bursts of writes, e.g. a slider being dragged), by
// synchronize(), and on destruction. Writes are atomic (a temporary file renamed over the old one).
// A write never undoes a hand edit: the file is read again, and only the keys this
// process set or removed since its last write are changed in it; the other values
// on disk are kept, and become the store's. reload() applies a hand edit at once.
// The file itself is read and written as SettingsFile.h says: never a FIFO or a
// device, and as root never through a link or in another user's folder.
//
// A settings file that cannot be parsed (malformed, or beyond the limits in
// PropertyList.h) never stops the application: it is renamed to
// "<file>.damaged-<UTC timestamp>", a warning goes to the log category
// "ventaro.settings", and the store starts empty (the registered defaults apply).
// A file that cannot be read at all (no permission, a directory, FIFO or device in
// its place, refused as root: SettingsFile.h) may be perfectly sound: it stays where it is, the
// store starts empty, and nothing is written over it for the rest of the run (the warning says
// why).
//
// Typed keys: declareKeyTypes() tells the store which type each known key holds.
// A value of another type (hand-edited, or written by an older version) reads as
// absent, so the registered default applies; it stays in the file untouched until
// the application stores a new value for the key. Accepted per declared type:
//   QMetaType::Int (or LongLong)  integers only (no reals, no booleans)
//   QMetaType::Double             integers and reals
//   QMetaType::Bool               booleans and the integers 0 and 1
//   QMetaType::QString            strings         QMetaType::QDateTime  dates
//   QMetaType::QByteArray         data            QMetaType::QVariantList / QVariantMap
// Values are returned as stored, not converted (an integer in a real key stays an
// integer; the typed readers below convert). Undeclared keys accept any value.
//
// Every object lives on the main thread; nothing here is thread-safe.
#pragma once

#include "Logging.h"
#include "SettingsFile.h"
#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class QTimer;

namespace ventaro {

class Settings : public QObject
{
    Q_OBJECT

public:
    // Loads `filePath` if it exists; a damaged file is set aside (see above).
    // The directory is created on the first write.
    explicit Settings(const QString& filePath, QObject* parent = nullptr);
    // Writes pending changes.
    ~Settings() override;

    // $XDG_CONFIG_HOME/ventaro/settings.plist (QStandardPaths::GenericConfigLocation).
    static QString defaultFilePath();

    QString filePath() const { return m_filePath; }

    // Adds `defaults` to the registration domain (memory only, never written).
    // Later registrations of a key replace earlier ones. valueChanged() is emitted
    // for keys whose visible value changes (those without a stored value).
    void registerDefaults(const QVariantMap& defaults);
    QVariantMap registeredDefaults() const { return m_registered; }

    // Declares the types of known keys (see above); a later declaration of a key
    // replaces an earlier one. A type outside the list above is refused with a
    // warning. valueChanged() is emitted for keys whose visible value changes.
    void declareKeyTypes(const QHash<QString, QMetaType::Type>& types);

    // The stored value, else the registered default, else an invalid QVariant; a
    // value of the wrong type for a declared key counts as absent.
    QVariant object(const QString& key) const;
    // True when a value of the declared type (if any) is stored for `key` (a
    // registered default does not count).
    bool hasStoredValue(const QString& key) const;
    // All stored values as they are in the file (without the registration domain),
    // mistyped ones included.
    QVariantMap storedValues() const { return m_stored; }

    int integerForKey(const QString& key) const;    // absent or non-numeric: 0; saturates
    double doubleForKey(const QString& key) const;  // absent or non-numeric: 0.0
    bool boolForKey(const QString& key) const;      // absent: false; numbers: non-zero
    QString stringForKey(const QString& key) const; // absent: empty; numbers as text
    QDateTime dateForKey(const QString& key) const; // absent or not a date: invalid

    // Stores `value` for `key`; an invalid QVariant removes the key. The value must
    // have a property-list form (see PropertyList.h) and the key's declared type;
    // other values are refused with a warning so that the file stays writable and
    // typed. Emits valueChanged() when the visible
    // value changes.
    void setObject(const QString& key, const QVariant& value);
    void removeObject(const QString& key);

    // Writes the stored values now if anything changed since the last write.
    // Returns false when the file could not be written (the values stay in memory
    // and the next change retries) or must not be (see above).
    bool synchronize();

    // Reads the file again, as an administrator edited it: its values replace
    // those in memory, but for the keys this process changed since it last
    // wrote (valueChanged() tells each visible change). False, and nothing
    // changed, when it cannot be read or parsed; the reason is logged.
    bool reload();

    // Delay of the coalescing write timer, in milliseconds (default 1000; 0 writes
    // on the next event-loop pass).
    void setSaveDelay(int milliseconds);

signals:
    // The value that object(key) returns has changed.
    void valueChanged(const QString& key);

private:
    void load();
    // The file's values: none on disk is an empty map. Nothing when it cannot
    // be read (*error says why) or parsed (*damaged set too).
    std::optional<QVariantMap> readFile(QString* error, bool* damaged) const;
    void setDamagedFileAside(const QString& reason);
    // `onDisk` with this process's own changes since the last write.
    QVariantMap withOwnChanges(QVariantMap onDisk) const;
    // Makes `values` the stored ones, telling each visible change.
    void adopt(const QVariantMap& values);
    bool save(bool adoptDisk);
    void scheduleSave();
    bool hasDeclaredType(const QString& key, const QVariant& value) const;

    QString m_filePath;
    SettingsFile m_file;
    QVariantMap m_stored;
    // The keys set or removed since the last write: these win over the file's.
    QSet<QString> m_changedKeys;
    QVariantMap m_registered;
    QHash<QString, QMetaType::Type> m_types;
    QTimer* m_saveTimer = nullptr;
    bool m_dirty = false;
    // Why the file on disk must never be overwritten during this run (it could not
    // be read, or it is damaged and could not be moved away); empty when it may.
    QString m_keepFileBecause;
};

} // namespace ventaro
