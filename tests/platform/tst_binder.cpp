// SPDX-License-Identifier: GPL-3.0-or-later
#include "Binder.h"
#include "Record.h"
#include "Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using ventaro::Binder;
using ventaro::Record;
using ventaro::RecordController;
using ventaro::Settings;

class PlatformBinderTest : public QObject
{
    Q_OBJECT

private:
    // Holds the settings plist for all tests; each init deletes the file so every test starts from
    // an empty store.
    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;

private slots:
    // Runs before each test. It creates a fresh Settings on a removed file and registers 2000 as
    // the default for both speed keys. These are defaults only, which is why hasStoredValue stays
    // false until something is written.
    void init()
    {
        QFile::remove(m_dir.filePath("s.plist"));
        m_settings = std::make_unique<Settings>(m_dir.filePath("s.plist"));
        m_settings->registerDefaults({{"Minspeed1", 2000}, {"Minspeed2", 2000}});
    }
    // Destroys the store after each test so the next init can remove its file and start over.
    void cleanup() { m_settings.reset(); }

    // The bound slider shows the default at once without storing it. A store change moves the
    // slider exactly once and is not written back, so the store's own signal count stays 1. A user
    // change writes through exactly once, so each side ends with two signals.
    void sliderFollowsSettingsBothWays()
    {
        QSlider slider;
        slider.setRange(0, 6000);
        Binder binder(m_settings.get());
        QVERIFY(binder.bind(&slider, "values.Minspeed1"));
        QCOMPARE(slider.value(), 2000); // the registered default shows at once
        QVERIFY(!m_settings->hasStoredValue("Minspeed1"));

        QSignalSpy settingsSpy(m_settings.get(), &Settings::valueChanged);
        QSignalSpy sliderSpy(&slider, &QSlider::valueChanged);
        m_settings->setObject("Minspeed1", 3000);
        QCOMPARE(slider.value(), 3000);
        QCOMPARE(sliderSpy.count(), 1);
        QCOMPARE(settingsSpy.count(), 1); // no echo back into the store

        slider.setValue(4200);
        QCOMPARE(m_settings->object("Minspeed1"), QVariant(4200));
        QCOMPARE(settingsSpy.count(), 2);
        QCOMPARE(sliderSpy.count(), 2);
    }

    // After rebinding to another key, the slider shows and writes only that key, and changes to
    // the old key no longer reach it. Binding back to the first key restores the same two-way
    // link.
    void rebindingReplacesTheEarlierBinding()
    {
        QSlider slider;
        slider.setRange(0, 6000);
        Binder binder(m_settings.get());
        binder.bind(&slider, "values.Minspeed2");
        m_settings->setObject("Minspeed1", 3300);
        QVERIFY(binder.bind(&slider, "values.Minspeed1"));
        QCOMPARE(binder.boundPath(&slider), QStringLiteral("values.Minspeed1"));
        QCOMPARE(slider.value(), 3300);

        slider.setValue(3500);
        QCOMPARE(m_settings->integerForKey("Minspeed1"), 3500);
        QCOMPARE(m_settings->integerForKey("Minspeed2"), 2000);
        m_settings->setObject("Minspeed2", 2500);
        QCOMPARE(slider.value(), 3500);

        binder.bind(&slider, "values.Minspeed2"); // and back again
        QCOMPARE(slider.value(), 2500);
        slider.setValue(2600);
        QCOMPARE(m_settings->integerForKey("Minspeed1"), 3500);
        QCOMPARE(m_settings->integerForKey("Minspeed2"), 2600);
    }

    // The handler rebinds the slider while the binder is still delivering the slider's own write
    // to Minspeed2. The test expects that write to complete, and every later write to go only to
    // Minspeed1.
    void rebindingFromInsideAnUpdateIsSafe()
    {
        // A checkbox handler that re-binds the very slider whose change it reacts to.
        QSlider slider;
        slider.setRange(0, 6000);
        Binder binder(m_settings.get());
        binder.bind(&slider, "values.Minspeed2");
        connect(m_settings.get(), &Settings::valueChanged, this, [&](const QString& key) {
            if (key == "Minspeed2")
                binder.bind(&slider, "values.Minspeed1");
        });
        slider.setValue(2700);
        QCOMPARE(m_settings->integerForKey("Minspeed2"), 2700);
        QCOMPARE(binder.boundPath(&slider), QStringLiteral("values.Minspeed1"));
        slider.setValue(2800);
        QCOMPARE(m_settings->integerForKey("Minspeed1"), 2800);
        QCOMPARE(m_settings->integerForKey("Minspeed2"), 2700);
    }

    void rangesSetAfterBindingNeverOverwriteTheStore_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("slider") << "slider";
        QTest::addRow("spin box") << "spin";
    }
    // Both widget types start with Qt's default range of 0..99, so a stored 3000 cannot fit when
    // the widget is bound. After setRange(2000, 5499) the test expects 3000 to show. For
    // Minspeed2, 1000 lies below both later ranges: the widget shows the clamped 2000 and then
    // 2100, while the store keeps 1000. Only the user's explicit 4000 at the end may be written.
    void rangesSetAfterBindingNeverOverwriteTheStore()
    {
        QFETCH(QString, kind);
        std::unique_ptr<QWidget> widget;
        std::function<void(int, int)> setRange;
        std::function<int()> value;
        std::function<void(int)> userSets;
        if (kind == "slider") {
            auto* w = new QSlider;
            widget.reset(w);
            setRange = [w](int lo, int hi) { w->setRange(lo, hi); };
            value = [w] { return w->value(); };
            userSets = [w](int v) { w->setValue(v); };
        } else {
            auto* w = new QSpinBox;
            widget.reset(w);
            setRange = [w](int lo, int hi) { w->setRange(lo, hi); };
            value = [w] { return w->value(); };
            userSets = [w](int v) { w->setValue(v); };
        }
        m_settings->setObject("Minspeed1", 3000);
        m_settings->setObject("Minspeed2", 1000);
        Binder binder(m_settings.get());
        binder.bind(widget.get(), "values.Minspeed1"); // still the default range 0..99
        setRange(2000, 5499);
        QCOMPARE(value(), 3000);
        QCOMPARE(m_settings->integerForKey("Minspeed1"), 3000);

        binder.bind(widget.get(), "values.Minspeed2"); // stored below the range
        QCOMPARE(value(), 2000);
        setRange(2100, 5000);
        QCOMPARE(value(), 2100);
        QCOMPARE(m_settings->integerForKey("Minspeed2"), 1000);

        setRange(1000, 6000); // a silent range change, then the user's own choice
        userSets(4000);
        QCOMPARE(m_settings->integerForKey("Minspeed2"), 4000);
    }

    // The combo is bound while it is still empty, so the stored index 1 can only take effect once
    // items arrive. Adding items must neither reset the index nor write it, and a later user
    // choice of index 2 is stored.
    void itemsAddedAfterBindingKeepTheStoredIndex()
    {
        m_settings->setObject("Unit", 1);
        QComboBox combo;
        Binder binder(m_settings.get());
        binder.bind(&combo, "values.Unit");
        combo.addItems({"Celsius", "Fahrenheit"});
        QCOMPARE(combo.currentIndex(), 1);
        QCOMPARE(m_settings->integerForKey("Unit"), 1);
        combo.addItem("Kelvin");
        combo.setCurrentIndex(2);
        QCOMPARE(m_settings->integerForKey("Unit"), 2);
    }

    // Covers each widget kind with a matching stored type: int spin box, double spin box, bool
    // check box, an int used as a check box flag, combo index, and a label that mirrors the spin
    // box's key. Writing through the spin box also updates the label, because both are bound to
    // the same key.
    void widgetKinds()
    {
        Binder binder(m_settings.get());
        m_settings->setObject("spin", 5);
        m_settings->setObject("dspin", 1.5);
        m_settings->setObject("resetD", false);
        m_settings->setObject("Autoapply", 0);
        m_settings->setObject("Unit", 1);

        QSpinBox spin;
        QDoubleSpinBox dspin;
        QCheckBox check;
        QCheckBox intCheck;
        QComboBox combo;
        combo.addItems({"Celsius", "Fahrenheit"});
        QLabel label;
        binder.bind(&spin, "values.spin");
        binder.bind(&dspin, "values.dspin");
        binder.bind(&check, "values.resetD");
        binder.bind(&intCheck, "values.Autoapply");
        binder.bind(&combo, "values.Unit");
        binder.bind(&label, "values.spin");

        QCOMPARE(spin.value(), 5);
        QCOMPARE(dspin.value(), 1.5);
        QCOMPARE(combo.currentIndex(), 1);
        QCOMPARE(label.text(), QStringLiteral("5"));

        spin.setValue(7);
        dspin.setValue(2.25);
        check.setChecked(true);
        intCheck.setChecked(true);
        combo.setCurrentIndex(0);
        QCOMPARE(m_settings->object("spin"), QVariant(7));
        QCOMPARE(label.text(), QStringLiteral("7"));
        QCOMPARE(m_settings->object("dspin"), QVariant(2.25));
        QCOMPARE(m_settings->object("resetD"), QVariant(true));
        // An integer flag stays an integer: it is tested for the value 1.
        QCOMPARE(m_settings->object("Autoapply"), QVariant(1));
        QCOMPARE(m_settings->object("Autoapply").typeId(), QMetaType::Int);
        QCOMPARE(m_settings->object("Unit"), QVariant(0));

        // Changing the label's text directly must leave the stored value unchanged.
        label.setText("typed by nobody"); // display only: nothing goes back
        QCOMPARE(m_settings->object("spin"), QVariant(7));
    }

    // A plain text edit follows the store both ways without any widget-specific setup: it loads
    // "first", writes "second", and shows "third" after an outside change.
    void otherWidgetsGoThroughTheirUserProperty()
    {
        Binder binder(m_settings.get());
        m_settings->setObject("note", QStringLiteral("first"));
        QPlainTextEdit edit;
        QVERIFY(binder.bind(&edit, "values.note"));
        QCOMPARE(edit.toPlainText(), QStringLiteral("first"));
        edit.setPlainText("second");
        QCOMPARE(m_settings->stringForKey("note"), QStringLiteral("second"));
        m_settings->setObject("note", QStringLiteral("third"));
        QCOMPARE(edit.toPlainText(), QStringLiteral("third"));
    }

    // A line edit writes only when editingFinished fires. With an int validator the text is stored
    // as the number 2750, not as a string. Empty text is refused, and the stored value reappears
    // in the field. A line edit without a validator stores its text as a string.
    void lineEditStoresNumbersOnEditingFinished()
    {
        Binder binder(m_settings.get());
        QLineEdit edit;
        edit.setValidator(new QIntValidator(0, 9999, &edit));
        binder.bind(&edit, "values.Minspeed1");
        QCOMPARE(edit.text(), QStringLiteral("2000"));

        edit.setText("2750");
        QVERIFY(!m_settings->hasStoredValue("Minspeed1")); // not before editing finishes
        // The signal is emitted by hand because the test has no focus change or Return key to
        // finish editing.
        emit edit.editingFinished();
        QCOMPARE(m_settings->object("Minspeed1"), QVariant(2750));

        edit.setText("");
        emit edit.editingFinished();
        QCOMPARE(m_settings->object("Minspeed1"), QVariant(2750));
        QCOMPARE(edit.text(), QStringLiteral("2750")); // the stored value is shown again

        QLineEdit user;
        binder.bind(&user, "values.AuthUser");
        user.setText("admin");
        emit user.editingFinished();
        QCOMPARE(m_settings->object("AuthUser"), QVariant(QStringLiteral("admin")));
    }

    // Binds the spin box to a field of a Record instead of the settings store. The spy counts 2:
    // one signal from the outside setValue(45) and one from the spin box writing 50. The 45 pushed
    // into the spin box therefore does not echo back. Deleting the record unbinds the spin box, so
    // later changes write nowhere.
    void recordFieldBothWaysAndEndsWithTheRecord()
    {
        auto* record = new Record({{"idletemp", 40}, {"maxtemp", 55}});
        QSpinBox spin;
        spin.setRange(0, 120);
        Binder binder(m_settings.get());
        QVERIFY(binder.bind(&spin, record, "idletemp"));
        QCOMPARE(spin.value(), 40);

        QSignalSpy spy(record, &Record::valueChanged);
        record->setValue("idletemp", 45);
        QCOMPARE(spin.value(), 45);
        spin.setValue(50);
        QCOMPARE(record->value("idletemp"), QVariant(50));
        QCOMPARE(spy.count(), 2);

        binder.bind(&spin, record, "maxtemp");
        QCOMPARE(spin.value(), 55);

        delete record;
        QVERIFY(!binder.isBound(&spin));
        spin.setValue(60); // must not touch the deleted record
    }

    // Labels bound to a RecordController show fields of its current selection. Adding the first
    // record selects it, so °C shows at once. Selecting index 1 refreshes both labels. A change to
    // a record that is not selected is ignored, and a double such as 123.8 is shown as "123.8".
    void selectionBindingFollowsTheController()
    {
        RecordController temps;
        temps.addRecord(QVariantMap{{"currentTemp", 50}, {"unit", QStringLiteral("°C")}});
        temps.addRecord(QVariantMap{{"currentTemp", 122}, {"unit", QStringLiteral("°F")}});
        QLabel value;
        QLabel unit;
        Binder binder(m_settings.get());
        binder.bind(&value, &temps, "currentTemp");
        binder.bind(&unit, &temps, "unit");
        QCOMPARE(unit.text(), QStringLiteral("°C"));

        temps.setSelectionIndex(1);
        QCOMPARE(value.text(), QStringLiteral("122"));
        QCOMPARE(unit.text(), QStringLiteral("°F"));
        temps.at(0)->setValue("currentTemp", 51); // not the selection
        QCOMPARE(value.text(), QStringLiteral("122"));
        temps.at(1)->setValue("currentTemp", 123.8);
        QCOMPARE(value.text(), QStringLiteral("123.8"));
    }

    // Deleting the widget removes its binding, so the later store change must not reach freed
    // memory.
    void destroyedWidgetIsUnbound()
    {
        Binder binder(m_settings.get());
        auto* slider = new QSlider;
        binder.bind(slider, "values.Minspeed1");
        delete slider;
        QVERIFY(!binder.isBound(slider));
        m_settings->setObject("Minspeed1", 2100); // must not reach the deleted widget
    }

    // A path without the "values." prefix is refused, and so is an object with no value to bind.
    // Each refusal prints a warning, which ignoreMessage expects so that the test does not fail on
    // it.
    void badPathsAndWidgetsAreRefused()
    {
        Binder binder(m_settings.get());
        QSlider slider;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("expected \"values.KEY\""));
        QVERIFY(!binder.bind(&slider, "Minspeed1"));
        QObject plain;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no value to bind"));
        QVERIFY(!binder.bind(&plain, "values.Minspeed1"));
    }

    // An empty controller has index -1 and a null selection. The first addRecord selects its
    // record and emits selectionChanged once. Out-of-range indices return false and leave both the
    // selection and the signal count unchanged. Deleting the selected record removes it, and the
    // remaining record becomes the selection. clear() goes back to -1.
    void recordControllerSelection()
    {
        RecordController c;
        QSignalSpy spy(&c, &RecordController::selectionChanged);
        QCOMPARE(c.selectionIndex(), -1);
        QVERIFY(c.selection() == nullptr);
        Record* celsius = c.addRecord(QVariantMap{{"maxValue", 100}});
        Record* fahrenheit = c.addRecord(QVariantMap{{"maxValue", 212}});
        QCOMPARE(c.selection(), celsius); // the first record is selected
        QCOMPARE(spy.count(), 1);

        QVERIFY(c.setSelectionIndex(1));
        QCOMPARE(c.selection(), fahrenheit);
        QVERIFY(!c.setSelectionIndex(2));
        QVERIFY(!c.setSelectionIndex(-2));
        QCOMPARE(c.selectionIndex(), 1);
        QCOMPARE(spy.count(), 2);

        delete fahrenheit; // the selection must not dangle
        QCOMPARE(c.count(), 1);
        QCOMPARE(c.selection(), celsius);
        c.clear();
        QCOMPARE(c.selectionIndex(), -1);
    }

    // valueChanged fires only on a real change. Setting the same 0 is silent, the text "0" counts
    // as a change from the integer 0, and so does 1200. The first null QVariant removes the key,
    // which makes three signals; the second null is silent because the key is already gone.
    void recordSignalsRealChangesOnly()
    {
        Record r({{"fanrpm1", 0}});
        QSignalSpy spy(&r, &Record::valueChanged);
        r.setValue("fanrpm1", 0);
        QCOMPARE(spy.count(), 0);
        r.setValue("fanrpm1", QStringLiteral("0")); // "0" text replaced by a number and back
        r.setValue("fanrpm1", 1200);
        r.setValue("fanrpm1", QVariant());
        r.setValue("fanrpm1", QVariant());
        QCOMPARE(spy.count(), 3);
        QVERIFY(!r.contains("fanrpm1"));
    }
};

// QTEST_MAIN is needed here, unlike the GUI-less appcast test, because these tests create widgets.
QTEST_MAIN(PlatformBinderTest)
#include "tst_binder.moc"
