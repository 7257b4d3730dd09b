// Class initialisation, start-up and the way out.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include "AppTestSupport.h"
#include "AutomaticControl.h"
#include "Bundle.h"
#include "FanMonitor.h"
#include "Record.h"
#include "Settings.h"
#include "TemperatureWarning.h"

namespace ventaro::test {
namespace {

using AppStartup = AppFixture;

const QString kTwoFans = QStringLiteral("MacBookPro10,1");
const QString kOneFan = QStringLiteral("MacBookAir3,1");

TEST_F(AppStartup, UnsupportedMachineIsToldAndQuits)
{
    start(QStringLiteral("MacBookPro99,1"), {{QStringLiteral("idletempature"), 33}});

    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].message,
              QStringLiteral("You are running Ventaro on an unsupported machine!"));
    EXPECT_EQ(dialogs.alerts[0].informativeText, QString());
    EXPECT_EQ(dialogs.alerts[0].buttons, QStringList{QStringLiteral("I will quit!")});
    EXPECT_EQ(terminationRequests, 1);

    EXPECT_FALSE(app->supported());
    EXPECT_FALSE(app->machine_defaults().has_value());
    EXPECT_FALSE(settings().object(QStringLiteral("Minspeed1")).isValid());
    EXPECT_FALSE(settings().object(QStringLiteral("mode")).isValid());
    EXPECT_EQ(app->monitor(), nullptr);
    EXPECT_EQ(app->autoModeRecord(), nullptr);
    EXPECT_FALSE(app->ui().mainwindow->isVisible());

    // The way out runs without the record and keeps the stored settings.
    app->applicationWillTerminate();
    EXPECT_EQ(storedOnDisk().value(QStringLiteral("idletempature")).toInt(), 33);
}

TEST_F(AppStartup, RegistersDefaultsFromTheProfileInMemoryOnly)
{
    start(kTwoFans);
    ASSERT_TRUE(app->supported());
    EXPECT_EQ(app->machine_defaults()->machine, kTwoFans);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("Minspeed1")), 2000);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("Minspeed2")), 2000);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("mode")), 1);
    EXPECT_FALSE(settings().boolForKey(QStringLiteral("resetD")));

    const QVariantMap disk = storedOnDisk();
    for (const char* key : {"Minspeed1", "Minspeed2", "mode", "resetD"})
        EXPECT_FALSE(disk.contains(QString::fromLatin1(key))) << key;
}

TEST_F(AppStartup, TwoFanMachineGetsBothSpeedControls)
{
    start(kTwoFans, {{QStringLiteral("Minspeed1"), 2500}, {QStringLiteral("Minspeed2"), 3000}});
    for (QSlider* slider : {app->ui().slider1, app->ui().slider2}) {
        EXPECT_EQ(slider->minimum(), 2000);
        EXPECT_EQ(slider->maximum(), 6000);
        EXPECT_TRUE(slider->isEnabled());
    }
    for (QSpinBox* field : {app->ui().field1, app->ui().field2}) {
        EXPECT_EQ(field->minimum(), 2000);
        EXPECT_EQ(field->maximum(), 6000);
    }
    EXPECT_EQ(app->ui().slider1->value(), 2500);
    EXPECT_EQ(app->ui().field1->value(), 2500);
    // The second fan keeps its own speed across a restart.
    EXPECT_EQ(app->ui().slider2->value(), 3000);
    EXPECT_EQ(app->ui().field2->value(), 3000);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("Minspeed2")), 3000);

    // Coupling: fan 2 shows and changes fan 1's setting; uncoupling starts
    // fan 2 from fan 1's speed.
    app->ui().syncslider->setChecked(true);
    EXPECT_EQ(app->ui().field2->value(), 2500);
    app->ui().slider2->setValue(4000);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("Minspeed1")), 4000);
    app->ui().syncslider->setChecked(false);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("Minspeed2")), 4000);
    app->ui().field2->setValue(4500);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("Minspeed2")), 4500);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("Minspeed1")), 4000);
}

TEST_F(AppStartup, OneFanMachineDisablesTheSecondFansControls)
{
    start(kOneFan);
    EXPECT_EQ(app->ui().slider1->minimum(), 1200);
    EXPECT_EQ(app->ui().slider1->maximum(), 6200);
    EXPECT_EQ(app->ui().field1->minimum(), 1200);
    EXPECT_EQ(app->ui().field1->maximum(), 6200);
    EXPECT_FALSE(app->ui().slider2->isEnabled());
    EXPECT_FALSE(app->ui().field2->isEnabled());
    EXPECT_FALSE(app->ui().syncslider->isEnabled());
    EXPECT_EQ(app->ui().field2->value(), 0);
}

TEST_F(AppStartup, TemperatureRecordsAndTheStoredUnit)
{
    start(kTwoFans);
    const Record* celsius = app->temperatureRecord(0);
    const Record* fahrenheit = app->temperatureRecord(1);
    ASSERT_TRUE(celsius && fahrenheit);
    EXPECT_EQ(celsius->value(QStringLiteral("unit")).toString(), QStringLiteral("\u00B0C"));
    EXPECT_EQ(fahrenheit->value(QStringLiteral("unit")).toString(), QStringLiteral("\u00B0F"));
    const struct
    {
        const char* field;
        int c, f;
    } scale[] = {
        {"minValue", 0, 0}, {"maxValue", 100, 212}, {"critical", 90, 194}, {"warning", 75, 167}};
    for (const auto& s : scale) {
        EXPECT_EQ(celsius->value(QString::fromLatin1(s.field)).toInt(), s.c) << s.field;
        EXPECT_EQ(fahrenheit->value(QString::fromLatin1(s.field)).toInt(), s.f) << s.field;
    }
    EXPECT_EQ(app->TemperatureController()->selectionIndex(), 0);

    start(kTwoFans, {{QStringLiteral("Unit"), 1}});
    EXPECT_EQ(app->TemperatureController()->selectionIndex(), 1);

    // Choosing the unit in the preferences selects the record and keeps it.
    auto* unit = app->ui().prefwindow->findChild<QComboBox*>(QStringLiteral("unitPopUp"));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->currentIndex(), 1);
    unit->setCurrentIndex(0);
    emit unit->activated(0);
    EXPECT_EQ(app->TemperatureController()->selectionIndex(), 0);
    EXPECT_EQ(storedOnDisk().value(QStringLiteral("Unit")).toInt(), 0);

    // An unknown unit falls back to Celsius rather than to no display at all.
    start(kTwoFans, {{QStringLiteral("Unit"), 7}});
    EXPECT_EQ(app->TemperatureController()->selectionIndex(), 0);
}

TEST_F(AppStartup, FillsInOnlyAbsentSettingsAndBuildsTheAutoModeRecord)
{
    start(kTwoFans, {{QStringLiteral("maxtemperature"), 0}, {QStringLiteral("noiceCtrl"), true}});
    const QVariantMap disk = storedOnDisk();
    EXPECT_EQ(disk.value(QStringLiteral("idletempature")).toInt(), 40);
    EXPECT_EQ(disk.value(QStringLiteral("maxtemperature")).toInt(), 0);
    EXPECT_EQ(disk.value(QStringLiteral("noiceCtrl")).toBool(), true);
    EXPECT_EQ(disk.value(QStringLiteral("donate")).toInt(), 0);
    EXPECT_EQ(disk.value(QStringLiteral("SUCheckAtStartup")), QVariant(false));
    // Showing the preferences stores nothing ("AtStartUp" is the first-launch
    // question's answer).
    for (const char* key : {"Autoapply", "AutoStartA", "CheckMode", "notific",
                            "notifictemp", "NSTA", "keychain", "Unit", "SyncSliders"})
        EXPECT_FALSE(disk.contains(QString::fromLatin1(key))) << key;

    const Record* band = app->autoModeRecord();
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->value(QStringLiteral("idletemp")).toInt(), 40);
    EXPECT_EQ(band->value(QStringLiteral("maxtemp")).toInt(), 0);
    EXPECT_EQ(band->value(QStringLiteral("noise")).toBool(), true);
    EXPECT_EQ(app->ui().autoIdleTemp->value(), 40);
}

TEST_F(AppStartup, MainWindowShowsTheManualViewAndTheBundleInformation)
{
    start(kTwoFans);
    EXPECT_TRUE(app->ui().mainwindow->isVisible());
    EXPECT_EQ(app->ui().mainwindow->windowTitle(), QStringLiteral("Ventaro - Manual Mode"));
    EXPECT_EQ(app->ui().mainwindow->centralWidget(), app->ui().manualV);
    EXPECT_FALSE(app->ui().automaticV->isVisible());
    EXPECT_FALSE(app->ui().levelIndicator->isEnabled());

    EXPECT_EQ(app->ui().programinfo->text(),
              QStringLiteral("Ventaro") + QStringLiteral(VENTARO_TEST_VERSION));
    EXPECT_EQ(app->ui().copyright->text(),
              bundle.infoValue(QStringLiteral("NSHumanReadableCopyright")).toString());
    EXPECT_FALSE(app->ui().copyright->text().isEmpty());
}

TEST_F(AppStartup, NotificationServiceStateIsRecorded)
{
    const struct
    {
        bool installed, running;
        QVariant expected;
    } cases[] = {
        {true, true, true},
        {true, false, false},
        {false, false, QStringLiteral("untouched")},
    };
    for (const auto& c : cases) {
        notifier.installed = c.installed;
        notifier.running = c.running;
        notifier.registrations = 0;
        QVariantMap stored;
        for (const char* key : {"GROWL", "GROWL_M", "NAMS"})
            stored.insert(QString::fromLatin1(key), QStringLiteral("untouched"));
        start(kTwoFans, stored);
        for (const char* key : {"GROWL", "GROWL_M", "NAMS"})
            EXPECT_EQ(settings().object(QString::fromLatin1(key)), c.expected) << key;
        ASSERT_EQ(notifier.registrations, 1);
        const QVariantMap& registration = notifier.registration;
        const QStringList names{QStringLiteral("Automatic"), QStringLiteral("Manual"),
                                QStringLiteral("Update")};
        EXPECT_EQ(registration.value(QStringLiteral("ApplicationName")).toString(),
                  QStringLiteral("Ventaro"));
        EXPECT_EQ(registration.value(QStringLiteral("AllNotifications")).toStringList(), names);
        EXPECT_EQ(registration.value(QStringLiteral("DefaultNotifications")).toStringList(), names);
    }
}

TEST_F(AppStartup, AutomaticModeLeftRunningIsReset)
{
    start(kTwoFans, {{QStringLiteral("mode"), 0}});
    EXPECT_EQ(settings().integerForKey(QStringLiteral("mode")), 1);
    EXPECT_EQ(app->ui().applybuttonauto->text(), QStringLiteral("Start"));
    EXPECT_EQ(app->automaticControl()->automatorTimer(), nullptr);
}

TEST_F(AppStartup, QuittingSavesTheAutomaticControlBand)
{
    start(kTwoFans);
    Record* band = app->autoModeRecord();
    band->setValue(QStringLiteral("idletemp"), 35);
    app->ui().autoMaxTemp->setValue(65); // through its binding
    band->setValue(QStringLiteral("noise"), true);
    settings().setObject(QStringLiteral("mode"), 0);

    app->terminate();
    EXPECT_EQ(terminationRequests, 1);
    EXPECT_EQ(app->monitor()->timer(), nullptr);
    app->applicationWillTerminate();

    const QVariantMap disk = storedOnDisk();
    EXPECT_EQ(disk.value(QStringLiteral("idletempature")).toInt(), 35);
    EXPECT_EQ(disk.value(QStringLiteral("maxtemperature")).toInt(), 65);
    EXPECT_EQ(disk.value(QStringLiteral("noiceCtrl")).toBool(), true);
    EXPECT_EQ(disk.value(QStringLiteral("mode")).toInt(), 1);
}

TEST(AppBundle, DamagedBundleIsReportedNotCrashedOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Bundle damaged(dir.path());
    Settings settings(dir.filePath(QStringLiteral("settings.plist")));
    RecordingNotifier notifier;
    PresetDialogs dialogs;
    Ventaro app(
        {&settings, &damaged, &notifier, &dialogs, nullptr, nullptr, nullptr, nullptr, {}, {}});
    EXPECT_FALSE(app.isLoaded());
    EXPECT_TRUE(app.loadError().contains(QStringLiteral("MainWindow.ui")))
        << app.loadError().toStdString();
    EXPECT_FALSE(damaged.infoValue(QStringLiteral("CFBundleName")).isValid());
    EXPECT_TRUE(damaged.pathForResource(QStringLiteral("smc")).isEmpty());

    // The build's bundle holds everything the application loads.
    const Bundle built(QStringLiteral(VENTARO_TEST_BUNDLE_DIR));
    EXPECT_FALSE(built.pathForResource(QStringLiteral("smc")).isEmpty());
    EXPECT_FALSE(
        built.pathForResource(QStringLiteral("Machines"), QStringLiteral("plist")).isEmpty());
    EXPECT_EQ(built.infoValue(QStringLiteral("CFBundleName")).toString(),
              QStringLiteral("Ventaro"));
    EXPECT_EQ(built.infoValue(QStringLiteral("LSUIElement")), QVariant(false));
}

} // namespace
} // namespace ventaro::test
