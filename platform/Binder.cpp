// SPDX-License-Identifier: GPL-3.0-or-later
#include "Binder.h"

#include "Logging.h"

#include "Record.h"
#include "Settings.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMetaProperty>
#include <QProgressBar>

#include <functional>

namespace ventaro {

namespace {

const QString kValuesPrefix = QStringLiteral("values.");

bool isIntegral(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt ||
           t == QMetaType::ULongLong;
}

// Lets a signal of any signature call a function: connects by QMetaMethod.
class Relay : public QObject
{
    Q_OBJECT

public:
    Relay(std::function<void()> fn, QObject* parent) : QObject(parent), m_fn(std::move(fn)) {}

public Q_SLOTS:
    void fire() { m_fn(); }

private:
    std::function<void()> m_fn;
};

// Reads and writes the one value a widget carries, and tells when the user changes
// it. Most widgets carry it in their USER property, announced by that property's
// notify signal; a small table covers the widgets whose user property is not the
// value to bind.
class WidgetAccess
{
public:
    explicit WidgetAccess(QObject* widget) : m_widget(widget)
    {
        if (qobject_cast<QComboBox*>(widget))
            m_kind = Kind::Combo; // its user property is the text; settings keep the index
        else if (qobject_cast<QLineEdit*>(widget))
            m_kind = Kind::LineEdit; // stored when editing finishes, not per keystroke
        else if (qobject_cast<QLabel*>(widget))
            m_kind = Kind::Label;
        else if (qobject_cast<QProgressBar*>(widget))
            m_kind = Kind::Progress;
        else if (widget->metaObject()->userProperty().isValid())
            m_kind = Kind::UserProperty;
    }

    bool isSupported() const { return m_kind != Kind::None; }
    // Labels and progress bars only show a value.
    bool isDisplayOnly() const { return m_kind == Kind::Label || m_kind == Kind::Progress; }

    // What besides the user can move the value: a numeric widget's range, a combo
    // box's item count.
    struct Shape
    {
        double minimum = 0;
        double maximum = 0;
        int count = 0;
        bool operator==(const Shape&) const = default;
    };

    Shape shape() const
    {
        if (m_kind == Kind::Combo)
            return {0, 0, static_cast<QComboBox*>(m_widget)->count()};
        const QVariant low = m_widget->property("minimum");
        const QVariant high = m_widget->property("maximum");
        if (m_kind != Kind::UserProperty || !low.isValid() || !high.isValid())
            return {};
        return {low.toDouble(), high.toDouble(), 0};
    }

    // True when the change just seen was made by the widget itself after `before`
    // changed to the present shape: a range change that clamped the value, or items
    // filling an empty combo box. Such a change must not overwrite what is stored.
    bool changedByItself(const Shape& before) const
    {
        const Shape now = shape();
        if (now == before)
            return false;
        if (m_kind == Kind::Combo)
            return before.count == 0;
        const double value = read(QVariant()).toDouble();
        return value == now.minimum || value == now.maximum;
    }

    // Calls `changed` whenever the user changes the widget's value.
    void watch(QObject* context, const std::function<void()>& changed) const
    {
        switch (m_kind) {
        case Kind::LineEdit:
            QObject::connect(static_cast<QLineEdit*>(m_widget), &QLineEdit::editingFinished,
                             context, changed);
            break;
        case Kind::Combo:
            QObject::connect(static_cast<QComboBox*>(m_widget), &QComboBox::currentIndexChanged,
                             context, changed);
            break;
        case Kind::UserProperty: {
            const QMetaProperty property = m_widget->metaObject()->userProperty();
            if (!property.hasNotifySignal())
                break;
            // A notify signal of any signature: connect through a relay that
            // ignores its arguments.
            auto* relay = new Relay(changed, context);
            QObject::connect(
                m_widget, property.notifySignal(), relay,
                relay->metaObject()->method(relay->metaObject()->indexOfSlot("fire()")));
            break;
        }
        case Kind::Label:
        case Kind::Progress:
        case Kind::None:
            break;
        }
    }

    // The widget's value as it should be stored; `current` is the source's value,
    // whose type a typed-in or toggled value follows. Invalid when there is nothing
    // to store (display-only widget, text that does not convert).
    QVariant read(const QVariant& current) const
    {
        switch (m_kind) {
        case Kind::Combo:
            return static_cast<QComboBox*>(m_widget)->currentIndex();
        case Kind::LineEdit:
            return readLineEdit(current);
        case Kind::UserProperty: {
            const QVariant value = m_widget->metaObject()->userProperty().read(m_widget);
            // Keys such as "Autoapply" are integers tested for 1: keep them integers.
            if (value.typeId() == QMetaType::Bool && isIntegral(current))
                return value.toBool() ? 1 : 0;
            return value;
        }
        case Kind::Label:
        case Kind::Progress:
        case Kind::None:
            break;
        }
        return {};
    }

    void write(const QVariant& value) const
    {
        switch (m_kind) {
        case Kind::Combo: {
            auto* combo = static_cast<QComboBox*>(m_widget);
            combo->setCurrentIndex(combo->count() == 0 ? -1 : value.toInt());
            break;
        }
        case Kind::LineEdit:
            static_cast<QLineEdit*>(m_widget)->setText(value.toString());
            break;
        case Kind::Label:
            static_cast<QLabel*>(m_widget)->setText(value.toString());
            break;
        case Kind::Progress: {
            auto* bar = static_cast<QProgressBar*>(m_widget);
            bar->setValue(qBound(bar->minimum(), value.toInt(), bar->maximum()));
            break;
        }
        case Kind::UserProperty: {
            const QMetaProperty property = m_widget->metaObject()->userProperty();
            if (!property.isWritable())
                break;
            QVariant converted = value.isValid() ? value : QVariant(property.metaType());
            // An absent or mistyped value shows as the property type's empty value.
            if (!converted.convert(property.metaType()))
                converted = QVariant(property.metaType());
            property.write(m_widget, converted);
            break;
        }
        case Kind::None:
            break;
        }
    }

private:
    enum class Kind { None, UserProperty, LineEdit, Combo, Label, Progress };

    QVariant readLineEdit(const QVariant& current) const
    {
        auto* edit = static_cast<QLineEdit*>(m_widget);
        const QString text = edit->text().trimmed();
        const QValidator* validator = edit->validator();
        bool ok = true;
        if (qobject_cast<const QIntValidator*>(validator) || (!validator && isIntegral(current))) {
            const int n = edit->locale().toInt(text, &ok);
            if (!ok) {
                const int plain = text.toInt(&ok);
                return ok ? QVariant(plain) : QVariant();
            }
            return n;
        }
        if (qobject_cast<const QDoubleValidator*>(validator) ||
            (!validator && current.typeId() == QMetaType::Double)) {
            const double d = edit->locale().toDouble(text, &ok);
            if (!ok) {
                const double plain = text.toDouble(&ok);
                return ok ? QVariant(plain) : QVariant();
            }
            return d;
        }
        return edit->text();
    }

    QObject* m_widget;
    Kind m_kind = Kind::None;
};

Record* selectedRecord(const QPointer<RecordController>& controller)
{
    if (RecordController* c = controller.data())
        return c->selection();
    return nullptr;
}

} // namespace

// One widget tied to one source, described by how to read and write it.
class Binder::Binding : public QObject
{
public:
    Binding(QObject* widget, QString path, Binder* binder)
        : QObject(binder), m_widget(widget), m_access(widget), m_path(std::move(path))
    {}

    std::function<QVariant()> readSource;
    // Turns the source's value into what a display shows; bindings with one
    // never write back.
    Binder::Formatter format;
    // False when the value could not be stored (no source any more).
    std::function<bool(const QVariant&)> writeSource;
    // The record a selection-following binding is watching.
    QMetaObject::Connection selectionWatch;

    const QString& path() const { return m_path; }
    bool isSupported() const { return m_access.isSupported(); }

    void start()
    {
        m_access.watch(this, [this] { widgetChanged(); });
        pushToWidget();
    }

    // Ends the binding. It may be on the call stack (a slot that re-binds the widget
    // can run inside its update), so it only goes inert now and is deleted later.
    void kill()
    {
        m_dead = true;
        QObject::disconnect(selectionWatch);
        deleteLater();
    }

    void pushToWidget()
    {
        if (m_dead || m_pushing || m_widget.isNull())
            return;
        m_pushing = true;
        const QVariant value = readSource();
        m_access.write(format ? format(value) : value);
        m_pushing = false;
        m_shape = m_access.shape();
    }

private:
    void widgetChanged()
    {
        if (m_dead || m_pushing || m_widget.isNull() || format)
            return;
        if (m_access.changedByItself(m_shape)) {
            // E.g. the range is set after binding: show the stored value in the new range.
            pushToWidget();
            return;
        }
        m_shape = m_access.shape();
        const QVariant current = readSource();
        const QVariant value = m_access.read(current);
        if (!value.isValid()) {
            // Text that is no number: show the stored value again.
            pushToWidget();
            return;
        }
        if (current.isValid() && value == current)
            return;
        // The source announces the change; the widget already shows it.
        m_pushing = true;
        const bool stored = writeSource(value);
        m_pushing = false;
        if (!stored && !m_dead)
            pushToWidget();
    }

    QPointer<QObject> m_widget;
    WidgetAccess m_access;
    WidgetAccess::Shape m_shape;
    QString m_path;
    bool m_pushing = false;
    bool m_dead = false;
};

Binder::Binder(Settings* settings, QObject* parent) : QObject(parent), m_settings(settings) {}

Binder::~Binder() = default;

bool Binder::install(QObject* widget, Binding* binding)
{
    if (!binding->isSupported()) {
        qCWarning(lcBinder) << "Cannot bind" << widget << "- no value to bind";
        delete binding;
        return false;
    }
    unbind(widget);
    m_bindings.insert(widget, binding);
    connect(widget, &QObject::destroyed, binding, [this, widget] { unbind(widget); });
    binding->start();
    return true;
}

bool Binder::bind(QObject* widget, const QString& keyPath)
{
    if (!widget)
        return false;
    if (!keyPath.startsWith(kValuesPrefix) || keyPath.size() == kValuesPrefix.size()) {
        qCWarning(lcBinder) << "Cannot bind" << widget << "to" << keyPath
                            << "- expected \"values.KEY\"";
        return false;
    }
    if (m_settings.isNull())
        return false;
    const QString key = keyPath.mid(kValuesPrefix.size());
    QPointer<Settings> store = m_settings;
    auto* binding = new Binding(widget, keyPath, this);
    binding->readSource = [store, key] { return store ? store->object(key) : QVariant(); };
    binding->writeSource = [store, key](const QVariant& value) {
        if (!store)
            return false;
        store->setObject(key, value);
        return true;
    };
    connect(store.data(), &Settings::valueChanged, binding, [binding, key](const QString& changed) {
        if (changed == key)
            binding->pushToWidget();
    });
    return install(widget, binding);
}

bool Binder::bind(QObject* widget, Record* record, const QString& field, Formatter format)
{
    if (!widget || !record)
        return false;
    QPointer<Record> target = record;
    auto* binding = new Binding(widget, field, this);
    binding->format = std::move(format);
    binding->readSource = [target, field] { return target ? target->value(field) : QVariant(); };
    binding->writeSource = [target, field](const QVariant& value) {
        if (!target)
            return false;
        target->setValue(field, value);
        return true;
    };
    connect(record, &Record::valueChanged, binding, [binding, field](const QString& changed) {
        if (changed == field)
            binding->pushToWidget();
    });
    connect(record, &QObject::destroyed, binding, [this, widget] { unbind(widget); });
    return install(widget, binding);
}

bool Binder::bind(QObject* widget, RecordController* controller, const QString& field,
                  Formatter format)
{
    if (!widget || !controller)
        return false;
    QPointer<RecordController> target = controller;
    auto* binding = new Binding(widget, field, this);
    binding->format = std::move(format);
    binding->readSource = [target, field] {
        Record* record = selectedRecord(target);
        return record ? record->value(field) : QVariant();
    };
    binding->writeSource = [target, field](const QVariant& value) {
        Record* record = selectedRecord(target);
        if (!record)
            return false;
        record->setValue(field, value);
        return true;
    };
    auto follow = [binding, target, field] {
        QObject::disconnect(binding->selectionWatch);
        if (Record* record = selectedRecord(target)) {
            binding->selectionWatch = connect(record, &Record::valueChanged, binding,
                                              [binding, field](const QString& changed) {
                                                  if (changed == field)
                                                      binding->pushToWidget();
                                              });
        }
        binding->pushToWidget();
    };
    connect(controller, &RecordController::selectionChanged, binding, follow);
    follow();
    return install(widget, binding);
}

void Binder::unbind(QObject* widget)
{
    Binding* binding = m_bindings.take(widget);
    if (!binding)
        return;
    binding->kill();
}

QString Binder::boundPath(QObject* widget) const
{
    const Binding* binding = m_bindings.value(widget);
    return binding ? binding->path() : QString();
}

} // namespace ventaro

#include "Binder.moc"
