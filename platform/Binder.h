// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps a widget's value in step with a settings key or a record field, both ways.
//
// A Binder holds at most one binding per widget; binding a widget again replaces
// its earlier binding (the sync-sliders action re-binds the second fan's controls
// between "values.Minspeed1" and "values.Minspeed2"). A binding ends when the
// widget, the record or the Binder is destroyed, or with unbind().
//
// When a binding is made the widget takes the source's current value. Afterwards a
// change on either side is copied to the other; a value equal to what the other
// side already holds is not written again, so no update loops back.
//
// A widget's value is its USER property (a slider's or spin box's value, a check
// box's checked state, ...), and the property's notify signal tells of the user's
// changes; a widget whose user property has no notify signal only shows the value.
// Exceptions, where the user property is not the value to bind:
//   QComboBox      currentIndex, not the text
//   QLineEdit      text, stored when editing finishes: as int with a QIntValidator,
//                  as double with a QDoubleValidator, else as a string; text that
//                  does not convert is put back
//   QLabel         text, display only
//   QProgressBar   value, display only, kept within the bar's range
// A checkable button bound to an integer keeps it an integer (1 or 0): several
// flags are integers tested for 1.
// A value the widget changes by itself is not a user's change and is never stored:
// a numeric widget clamping its value to a range set after binding, a combo box
// selecting its first item when items are added. The widget shows the stored value
// again instead (clamped to the range when it lies outside).
// An absent value shows as 0, unchecked, index 0 (or -1 when the combo box is
// empty) or empty text.
//
// Main thread only.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace ventaro {

class Record;
class RecordController;
class Settings;

class Binder : public QObject
{
    Q_OBJECT

public:
    // Turns a source value into what a display shows (e.g. "2000 rpm").
    using Formatter = std::function<QVariant(const QVariant&)>;

    // `settings` is the store behind "values.KEY" paths; without one such
    // bindings are refused.
    explicit Binder(Settings* settings, QObject* parent = nullptr);
    ~Binder() override;

    // Binds to a settings key. `keyPath` is "values." followed by the key, as in
    // "values.Minspeed1"; a path without that prefix is refused (logged, false).
    bool bind(QObject* widget, const QString& keyPath);
    // Binds to `field` of `record`. With `format`, the widget shows the formatted
    // value and its own changes are never written back.
    bool bind(QObject* widget, Record* record, const QString& field, Formatter format = {});
    // Binds to `field` of the controller's selected record, following the selection
    // (a view of "selection.currentTemp"). With no selection the widget shows an
    // absent value and its edits are dropped.
    bool bind(QObject* widget, RecordController* controller, const QString& field,
              Formatter format = {});

    void unbind(QObject* widget);
    bool isBound(QObject* widget) const { return m_bindings.contains(widget); }
    // "values.KEY" for a settings binding, the field name for a record binding,
    // empty when the widget is not bound.
    QString boundPath(QObject* widget) const;

private:
    class Binding;
    bool install(QObject* widget, Binding* binding);
    QPointer<Settings> m_settings;
    QHash<QObject*, Binding*> m_bindings;
};

} // namespace ventaro
