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
// synchronize(), and on destruction. The process-wide instance is also written when
// the application quits. Writes are atomic (a temporary file renamed over the old one).
//
// A settings file that cannot be read or parsed never stops the application: it is
// renamed to "<file>.damaged-<UTC timestamp>", a warning goes to the log category
// "ventaro.settings", and the store starts empty (the registered defaults apply).
//
// Every object lives on the main thread; nothing here is thread-safe.
#pragma once

#include "Logging.h"
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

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

    // The process-wide store, created on first use with defaultFilePath() and never
    // freed; its pending changes are written when the QCoreApplication quits or is
    // destroyed. setStandard() replaces it (tests); the caller keeps ownership of
    // `settings` and must call setStandard(nullptr) before deleting it; nullptr
    // returns to the lazily created default store.
    static Settings& standard();
    static void setStandard(Settings* settings);

    QString filePath() const { return m_filePath; }

    // Adds `defaults` to the registration domain (memory only, never written).
    // Later registrations of a key replace earlier ones. valueChanged() is emitted
    // for keys whose visible value changes (those without a stored value).
    void registerDefaults(const QVariantMap& defaults);
    QVariantMap registeredDefaults() const { return m_registered; }

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant object(const QString& key) const;
    // True when a value is stored for `key` (a registered default does not count).
    bool hasStoredValue(const QString& key) const { return m_stored.contains(key); }
    // All stored values (without the registration domain).
    QVariantMap storedValues() const { return m_stored; }

    int integerForKey(const QString& key) const;    // absent or non-numeric: 0
    double doubleForKey(const QString& key) const;  // absent or non-numeric: 0.0
    bool boolForKey(const QString& key) const;      // absent: false; numbers: non-zero
    QString stringForKey(const QString& key) const; // absent: empty; numbers as text
    QDateTime dateForKey(const QString& key) const; // absent or not a date: invalid

    // Stores `value` for `key`; an invalid QVariant removes the key. The value must
    // have a property-list form (see PropertyList.h); other values are refused with a
    // warning so that the file stays writable. Emits valueChanged() when the visible
    // value changes.
    void setObject(const QString& key, const QVariant& value);
    void removeObject(const QString& key);

    // Writes the stored values now if anything changed since the last write.
    // Returns false when the file could not be written (the values stay in memory
    // and the next change retries).
    bool synchronize();

    // Delay of the coalescing write timer, in milliseconds (default 1000; 0 writes
    // on the next event-loop pass).
    void setSaveDelay(int milliseconds);

signals:
    // The value that object(key) returns has changed.
    void valueChanged(const QString& key);

private:
    void load();
    void setDamagedFileAside(const QString& reason);
    void scheduleSave();

    QString m_filePath;
    QVariantMap m_stored;
    QVariantMap m_registered;
    QTimer* m_saveTimer = nullptr;
    bool m_dirty = false;
    // Set when a damaged file could not be moved away: never overwrite it.
    bool m_writeBlocked = false;
};

} // namespace ventaro
