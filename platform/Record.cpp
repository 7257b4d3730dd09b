// SPDX-License-Identifier: GPL-3.0-or-later
#include "Record.h"

#include <utility>

namespace ventaro {

Record::Record(QObject* parent) : QObject(parent) {}

Record::Record(const QVariantMap& values, QObject* parent) : QObject(parent), m_values(values) {}

// An invalid value removes the field, and a missing field with an invalid value changes nothing,
// so no signal is sent. Otherwise the value is stored unless it has the same type and compares
// equal.
void Record::setValue(const QString& field, const QVariant& value)
{
    auto it = m_values.find(field);
    if (!value.isValid()) {
        if (it == m_values.end())
            return;
        m_values.erase(it);
    } else {
        // Type matters: an int 0 replaced by the string "0" is a change for the views.
        if (it != m_values.end() && it->metaType() == value.metaType() && *it == value)
            return;
        m_values.insert(field, value);
    }
    emit valueChanged(field);
}

RecordController::RecordController(QObject* parent) : QObject(parent) {}

Record* RecordController::addRecord(Record* record)
{
    // A null or already held record comes back unchanged, with no signals.
    if (!record || m_records.contains(record))
        return record;
    record->setParent(this);
    m_records.append(record);
    // A record deleted behind the controller's back must not leave a dangling entry.
    connect(record, &QObject::destroyed, this, [this](QObject* gone) {
        int index = -1;
        for (int i = 0; i < count(); ++i) {
            if (static_cast<QObject*>(m_records.at(i)) == gone)
                index = i;
        }
        if (index < 0)
            return;
        m_records.removeAt(index);
        // The selection moves only when it is at or after the removed index. For example, with
        // three records and selection 2, removing index 2 selects min(2, 1) = 1. Removing index 0
        // instead shifts the selection to 1, so the same record stays selected.
        if (m_selection >= index) {
            m_selection = m_selection == index
                              ? (m_records.isEmpty() ? -1 : qMin(index, count() - 1))
                              : m_selection - 1;
            emit selectionChanged();
        }
        emit contentChanged();
    });
    emit contentChanged();
    // Adding also selects index 0 when the selection was set to -1 while records remained.
    if (m_selection < 0) {
        m_selection = 0;
        emit selectionChanged();
    }
    return record;
}

Record* RecordController::addRecord(const QVariantMap& values)
{
    return addRecord(new Record(values));
}

void RecordController::clear()
{
    const QList<Record*> old = std::exchange(m_records, {});
    const bool hadSelection = m_selection != -1;
    m_selection = -1;
    for (Record* record : old) {
        // Disconnecting first keeps the destroyed handler from running on a list that is already
        // empty.
        disconnect(record, nullptr, this, nullptr);
        delete record;
    }
    if (!old.isEmpty())
        emit contentChanged();
    if (hadSelection)
        emit selectionChanged();
}

Record* RecordController::at(int index) const
{
    return index >= 0 && index < count() ? m_records.at(index) : nullptr;
}

bool RecordController::setSelectionIndex(int index)
{
    // -1 is accepted and clears the selection.
    if (index < -1 || index >= count())
        return false;
    if (index != m_selection) {
        m_selection = index;
        emit selectionChanged();
    }
    return true;
}

} // namespace ventaro
