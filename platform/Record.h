// SPDX-License-Identifier: GPL-3.0-or-later
// Observable records and the array controller that holds them.
//
// A Record is a small dictionary whose changes are announced field by field; views
// show its fields through a Binder. A RecordController owns an ordered list of
// records and a single selection (e.g. the Celsius and Fahrenheit temperature
// records, one of them shown).
//
// Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace ventaro {

class Record : public QObject
{
    Q_OBJECT

public:
    explicit Record(QObject* parent = nullptr);
    explicit Record(const QVariantMap& values, QObject* parent = nullptr);

    // The field's value; an invalid QVariant when the field is absent.
    QVariant value(const QString& field) const { return m_values.value(field); }
    bool contains(const QString& field) const { return m_values.contains(field); }
    // Stores `value`; an invalid QVariant removes the field. valueChanged() is
    // emitted only when the value really changes (same type and equal value: no signal).
    void setValue(const QString& field, const QVariant& value);
    QVariantMap values() const { return m_values; }

signals:
    void valueChanged(const QString& field);

private:
    QVariantMap m_values;
};

class RecordController : public QObject
{
    Q_OBJECT

public:
    explicit RecordController(QObject* parent = nullptr);

    // Takes ownership of `record` (reparents it) and appends it; returns it.
    // The first record added to an empty controller becomes the selection.
    Record* addRecord(Record* record);
    // Creates, appends and returns a new record holding `values`.
    Record* addRecord(const QVariantMap& values);
    // Deletes every record; the selection becomes -1.
    void clear();

    int count() const { return static_cast<int>(m_records.size()); }
    // nullptr when `index` is out of range.
    Record* at(int index) const;
    const QList<Record*>& records() const { return m_records; }

    // -1 when there is no selection (an empty controller).
    int selectionIndex() const { return m_selection; }
    // Selects the record at `index` (or nothing with -1). An index outside
    // -1..count()-1 is refused: the selection stays and false is returned.
    bool setSelectionIndex(int index);
    // The selected record, or nullptr when nothing is selected.
    Record* selection() const { return at(m_selection); }

signals:
    // The selection index changed (also when records are added to an empty
    // controller or the controller is cleared).
    void selectionChanged();
    // Records were added or removed.
    void contentChanged();

private:
    QList<Record*> m_records;
    int m_selection = -1;
};

} // namespace ventaro
