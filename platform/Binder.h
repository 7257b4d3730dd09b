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
// Widgets and the value they carry:
//   QAbstractSlider (incl. QSlider, QDial)  value          int
//   QSpinBox                                 value          int
//   QDoubleSpinBox                           value          double
//   QLineEdit                                text           written when editing
//       finishes; stored as int with a QIntValidator, as double with a
//       QDoubleValidator, else as a string. Text that does not convert is put back.
//   QAbstractButton (checkable)              checked        bool
//   QComboBox                                currentIndex   int
//   QLabel                                   text           display only
//   anything else                            its USER property, written through the
//                                            property's notify signal (display only
//                                            when it has none)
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

namespace ventaro {

class Record;
class RecordController;
class Settings;

class Binder : public QObject
{
    Q_OBJECT

public:
    // `settings` is the store behind "values.KEY" paths; nullptr means
    // Settings::standard(), looked up when the first such binding is made.
    explicit Binder(Settings* settings = nullptr, QObject* parent = nullptr);
    ~Binder() override;

    // Binds to a settings key. `keyPath` is "values." followed by the key, as in
    // "values.Minspeed1"; a path without that prefix is refused (logged, false).
    bool bind(QObject* widget, const QString& keyPath);
    // Binds to `field` of `record`.
    bool bind(QObject* widget, Record* record, const QString& field);
    // Binds to `field` of the controller's selected record, following the selection
    // (a view of "selection.currentTemp"). With no selection the widget shows an
    // absent value and its edits are dropped.
    bool bind(QObject* widget, RecordController* controller, const QString& field);

    void unbind(QObject* widget);
    bool isBound(QObject* widget) const { return m_bindings.contains(widget); }
    // "values.KEY" for a settings binding, the field name for a record binding,
    // empty when the widget is not bound.
    QString boundPath(QObject* widget) const;

private:
    class Binding;
    bool install(QObject* widget, Binding* binding);
    Settings& settings();

    QPointer<Settings> m_settings;
    bool m_useStandard;
    QHash<QObject*, Binding*> m_bindings;
};

} // namespace ventaro
