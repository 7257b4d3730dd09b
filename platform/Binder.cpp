#include "Binder.h"

#include "Record.h"
#include "Settings.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMetaProperty>
#include <QSpinBox>

#include <functional>

namespace ventaro {

Q_LOGGING_CATEGORY(lcBinder, "ventaro.binder")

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

// Reads and writes the one value a widget carries, and tells when the user changes it.
class WidgetAccess
{
public:
    explicit WidgetAccess(QObject* widget) : m_widget(widget)
    {
        if (qobject_cast<QDoubleSpinBox*>(widget))
            m_kind = Kind::DoubleSpin;
        else if (qobject_cast<QSpinBox*>(widget))
            m_kind = Kind::Spin;
        else if (qobject_cast<QAbstractSlider*>(widget))
            m_kind = Kind::Slider;
        else if (qobject_cast<QLineEdit*>(widget))
            m_kind = Kind::LineEdit;
        else if (qobject_cast<QComboBox*>(widget))
            m_kind = Kind::Combo;
        else if (qobject_cast<QAbstractButton*>(widget))
            m_kind = Kind::Button;
        else if (qobject_cast<QLabel*>(widget))
            m_kind = Kind::Label;
        else if (widget->metaObject()->userProperty().isValid())
            m_kind = Kind::UserProperty;
    }

    bool isSupported() const { return m_kind != Kind::None; }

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
        switch (m_kind) {
        case Kind::Slider: {
            auto* w = static_cast<QAbstractSlider*>(m_widget);
            return {double(w->minimum()), double(w->maximum()), 0};
        }
        case Kind::Spin: {
            auto* w = static_cast<QSpinBox*>(m_widget);
            return {double(w->minimum()), double(w->maximum()), 0};
        }
        case Kind::DoubleSpin: {
            auto* w = static_cast<QDoubleSpinBox*>(m_widget);
            return {w->minimum(), w->maximum(), 0};
        }
        case Kind::Combo:
            return {0, 0, static_cast<QComboBox*>(m_widget)->count()};
        default:
            return {};
        }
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
    QList<QMetaObject::Connection> watch(QObject* context,
                                         const std::function<void()>& changed) const
    {
        QList<QMetaObject::Connection> c;
        switch (m_kind) {
        case Kind::Slider:
            c << QObject::connect(static_cast<QAbstractSlider*>(m_widget),
                                  &QAbstractSlider::valueChanged, context, changed);
            break;
        case Kind::Spin:
            c << QObject::connect(static_cast<QSpinBox*>(m_widget), &QSpinBox::valueChanged,
                                  context, changed);
            break;
        case Kind::DoubleSpin:
            c << QObject::connect(static_cast<QDoubleSpinBox*>(m_widget),
                                  &QDoubleSpinBox::valueChanged, context, changed);
            break;
        case Kind::LineEdit:
            c << QObject::connect(static_cast<QLineEdit*>(m_widget), &QLineEdit::editingFinished,
                                  context, changed);
            break;
        case Kind::Combo:
            c << QObject::connect(static_cast<QComboBox*>(m_widget),
                                  &QComboBox::currentIndexChanged, context, changed);
            break;
        case Kind::Button:
            c << QObject::connect(static_cast<QAbstractButton*>(m_widget),
                                  &QAbstractButton::toggled, context, changed);
            break;
        case Kind::UserProperty: {
            const QMetaProperty property = m_widget->metaObject()->userProperty();
            if (property.hasNotifySignal()) {
                // A notify signal of any signature: connect through a relay that
                // ignores its arguments.
                auto* relay = new Relay(changed, context);
                c << QObject::connect(
                    m_widget, property.notifySignal(), relay,
                    relay->metaObject()->method(relay->metaObject()->indexOfSlot("fire()")));
            }
            break;
        }
        case Kind::Label:
        case Kind::None:
            break;
        }
        return c;
    }

    // The widget's value as it should be stored; `current` is the source's value,
    // whose type a typed-in or toggled value follows. Invalid when there is nothing
    // to store (display-only widget, text that does not convert).
    QVariant read(const QVariant& current) const
    {
        switch (m_kind) {
        case Kind::Slider:
            return static_cast<QAbstractSlider*>(m_widget)->value();
        case Kind::Spin:
            return static_cast<QSpinBox*>(m_widget)->value();
        case Kind::DoubleSpin:
            return static_cast<QDoubleSpinBox*>(m_widget)->value();
        case Kind::Combo:
            return static_cast<QComboBox*>(m_widget)->currentIndex();
        case Kind::Button: {
            const bool checked = static_cast<QAbstractButton*>(m_widget)->isChecked();
            // Keys such as "Autoapply" are integers tested for 1: keep them integers.
            if (isIntegral(current))
                return checked ? 1 : 0;
            return checked;
        }
        case Kind::LineEdit:
            return readLineEdit(current);
        case Kind::UserProperty:
            return m_widget->metaObject()->userProperty().read(m_widget);
        case Kind::Label:
        case Kind::None:
            break;
        }
        return {};
    }

    void write(const QVariant& value) const
    {
        switch (m_kind) {
        case Kind::Slider:
            static_cast<QAbstractSlider*>(m_widget)->setValue(value.toInt());
            break;
        case Kind::Spin:
            static_cast<QSpinBox*>(m_widget)->setValue(value.toInt());
            break;
        case Kind::DoubleSpin:
            static_cast<QDoubleSpinBox*>(m_widget)->setValue(value.toDouble());
            break;
        case Kind::Combo: {
            auto* combo = static_cast<QComboBox*>(m_widget);
            combo->setCurrentIndex(combo->count() == 0 ? -1 : value.toInt());
            break;
        }
        case Kind::Button:
            static_cast<QAbstractButton*>(m_widget)->setChecked(value.toBool());
            break;
        case Kind::LineEdit:
            static_cast<QLineEdit*>(m_widget)->setText(value.toString());
            break;
        case Kind::Label:
            static_cast<QLabel*>(m_widget)->setText(value.toString());
            break;
        case Kind::UserProperty: {
            const QMetaProperty property = m_widget->metaObject()->userProperty();
            if (property.isWritable())
                property.write(m_widget, value.isValid() ? value : QVariant(property.metaType()));
            break;
        }
        case Kind::None:
            break;
        }
    }

private:
    enum class Kind {
        None,
        Slider,
        Spin,
        DoubleSpin,
        LineEdit,
        Combo,
        Button,
        Label,
        UserProperty
    };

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
        m_access.write(readSource());
        m_pushing = false;
        m_shape = m_access.shape();
    }

private:
    void widgetChanged()
    {
        if (m_dead || m_pushing || m_widget.isNull())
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

Binder::Binder(Settings* settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_useStandard(settings == nullptr)
{}

Binder::~Binder() = default;

Settings& Binder::settings()
{
    if (m_useStandard && m_settings.isNull())
        m_settings = &Settings::standard();
    return *m_settings;
}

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
    if (!m_useStandard && m_settings.isNull())
        return false;
    const QString key = keyPath.mid(kValuesPrefix.size());
    QPointer<Settings> store = &settings();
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

bool Binder::bind(QObject* widget, Record* record, const QString& field)
{
    if (!widget || !record)
        return false;
    QPointer<Record> target = record;
    auto* binding = new Binding(widget, field, this);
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

bool Binder::bind(QObject* widget, RecordController* controller, const QString& field)
{
    if (!widget || !controller)
        return false;
    QPointer<RecordController> target = controller;
    auto* binding = new Binding(widget, field, this);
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
