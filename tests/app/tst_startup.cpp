// SPDX-License-Identifier: GPL-3.0-or-later
// Class initialisation, start-up and the way out.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include "AppTestSupport.h"
#include "AutomaticControl.h"
#include "Bundle.h"
#include "DonationReminder.h"
#include "FanMonitor.h"
#include "Interface.h"
#include "LoginItems.h"
#include "Record.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TemperatureWarning.h"

namespace ventaro::test {
namespace {

using AppStartup = AppFixture;

// A listed model with two fans: the tests below expect both speed controls, a range of 2000 to
// 6000 rpm and registered minimum speeds of 2000 for each fan.
const QString kTwoFans = QStringLiteral("MacBookPro10,1");
// A listed model with one fan, whose first fan's controls run from 1200 to 6200 and whose second
// fan's controls stay disabled.
const QString kOneFan = QStringLiteral("MacBookAir3,1");

// An unlisted model gets exactly one alert with a single quit button and one termination request;
// nothing is registered or built, so the monitor and the auto-mode record stay null and the main
// window is never shown.
TEST_F(AppStartup, UnsupportedMachineIsToldAndQuits)
{
    // A stored idle temperature of 33 is planted here so that the check after the way out can show
    // the stored settings were left as they were.
    start(QStringLiteral("MacBookPro99,1"), {{QStringLiteral("idletempature"), 33}});

    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].message,
              QStringLiteral("You are running Ventaro on an unsupported machine!"));
    EXPECT_EQ(dialogs.alerts[0].informativeText, QString());
    EXPECT_EQ(dialogs.alerts[0].buttons, QStringList{QStringLiteral("I will quit!")});
    EXPECT_EQ(terminationRequests, 1);

    EXPECT_FALSE(app->supported());
    EXPECT_FALSE(app->machine_defaults().has_value());
    // For an unsupported model neither Minspeed1 nor mode exists at all: isValid() is false, so
    // they are absent, not merely zero.
    EXPECT_FALSE(settings().object(QStringLiteral("Minspeed1")).isValid());
    EXPECT_FALSE(settings().object(QStringLiteral("mode")).isValid());
    EXPECT_EQ(app->monitor(), nullptr);
    EXPECT_EQ(app->autoModeRecord(), nullptr);
    EXPECT_FALSE(app->ui().mainwindow->isVisible());

    // The way out runs without the record and keeps the stored settings.
    app->applicationWillTerminate();
    // storedOnDisk() reads the file back, so this checks what the way out wrote, not what is held
    // in memory.
    EXPECT_EQ(storedOnDisk().value(QStringLiteral("idletempature")).toInt(), 33);
}

// The system asks before it sleeps; nothing answers while the alert is up,
// so the application must hold no sleep registration then.
TEST_F(AppStartup, UnsupportedMachineNeverHoldsUpASleep)
{
    // Both start at -1 so that an alert callback that never ran fails the check below instead of
    // passing on a zero.
    int registered = -1;
    int allowed = -1;
    // Runs while the alert is on screen: it sends a will-sleep notice, then records the open
    // registrations as starts minus stops, and how many sleeps were allowed.
    dialogs.whileShown = [&] {
        powerEvents.sendSystemWillSleep();
        registered = powerEvents.starts - powerEvents.stops;
        allowed = powerEvents.allowed;
    };
    start(QStringLiteral("MacBookPro99,1"));
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    // Either no registration is open while the alert is up, or the sleep was allowed anyway; both
    // mean the system is not kept waiting for an answer.
    EXPECT_TRUE(registered == 0 || allowed > 0) << registered << " " << allowed;
}

// Without an SMC the model may be unknown too (an emulated Mac tells its own):
// the alert says that the SMC was not reached, why, and how to reach it, and
// the application quits unless the model is listed.
TEST_F(AppStartup, WithoutAnSmcTheAlertSaysWhyAndHowToReachIt)
{
    // The directory holds an empty fan1_input file, so it looks like an applesmc device that is
    // there but gives nothing; the last case points at it and expects "did not answer".
    QTemporaryDir device;
    ASSERT_TRUE(device.isValid());
    QFile fan(device.filePath(QStringLiteral("fan1_input")));
    ASSERT_TRUE(fan.open(QIODevice::WriteOnly));
    // The process id keeps the socket name apart from other runs; nothing serves it, so the
    // emulator case cannot connect.
    const QString socket = QStringLiteral("shut-h-none-%1").arg(QCoreApplication::applicationPid());
    // Each SMC choice is paired with the texts its alert must hold: where it looked, quoted when
    // the choice is a name, and a hint on how to reach the SMC.
    const struct
    {
        QString choice;
        QStringList told;
    } cases[] = {
        {QStringLiteral("emulator:") + socket,
         {QLatin1Char('"') + socket + QLatin1Char('"'), QStringLiteral("smc-emulator")}},
        {QStringLiteral("applesmc:/nonexistent-applesmc"),
         {QStringLiteral("/nonexistent-applesmc"), QStringLiteral("sudo modprobe applesmc")}},
        {QStringLiteral("bogus"), {QStringLiteral("\"bogus\""), QStringLiteral("unset it")}},
        {QStringLiteral("applesmc:") + device.path(),
         {device.path(), QStringLiteral("did not answer")}},
    };
    // Saved so it can be put back at the end; qgetenv gives a null array when the variable is
    // unset, and that picks qunsetenv below.
    const QByteArray previous = qgetenv("VENTARO_SMC");
    // Without the fixture's SMC, each start in the loop is left to the service that VENTARO_SMC
    // names.
    smc = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice.toStdString());
        qputenv("VENTARO_SMC", c.choice.toUtf8());
        // Cleared on every pass so that each case is judged on its own alert and its own
        // termination request.
        dialogs.alerts.clear();
        terminationRequests = 0;
        // The model the firmware gives when no SMC tells it: not in the list.
        start(QStringLiteral("Standard PC (Q35 + ICH9, 2009)"));
        ASSERT_EQ(dialogs.alerts.size(), 1u);
        const PresetDialogs::Alert& alert = dialogs.alerts[0];
        EXPECT_EQ(alert.message,
                  QStringLiteral("Ventaro cannot reach the SMC, which reads and sets the fans."));
        // README must be named in every case, alongside the case's own texts.
        for (const QString& text : c.told + QStringList{QStringLiteral("README")})
            EXPECT_TRUE(alert.informativeText.contains(text))
                << text.toStdString() << " in " << alert.informativeText.toStdString();
        EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("Quit")});
        EXPECT_EQ(terminationRequests, 1);
        EXPECT_EQ(app->monitor(), nullptr);
    }

    // A listed model is told the same, and goes on without readings.
    qputenv("VENTARO_SMC", cases[0].choice.toUtf8());
    dialogs.alerts.clear();
    terminationRequests = 0;
    // AtStartUp false keeps the first-launch question away, so the SMC alert is the only alert
    // counted.
    start(kTwoFans, {{QStringLiteral("AtStartUp"), false}});
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_TRUE(dialogs.alerts[0].informativeText.contains(socket));
    // For a listed model the alert only informs: an OK button, no termination request, and a
    // monitor is still built.
    EXPECT_EQ(dialogs.alerts[0].buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(terminationRequests, 0);
    EXPECT_NE(app->monitor(), nullptr);
    // Puts VENTARO_SMC back as it was before the test, unset or with its old value.
    if (previous.isNull())
        qunsetenv("VENTARO_SMC");
    else
        qputenv("VENTARO_SMC", previous);
}

// Defaults taken from the profile are visible through the settings but must never be written to
// the settings file.
TEST_F(AppStartup, RegistersDefaultsFromTheProfileInMemoryOnly)
{
    start(kTwoFans);
    ASSERT_TRUE(app->supported());
    EXPECT_EQ(app->machine_defaults()->machine, kTwoFans);
    // Both minimum speeds come from the profile's 2000; mode defaults to 1, which starts the
    // application in manual mode.
    EXPECT_EQ(settings().integerForKey(QStringLiteral("Minspeed1")), 2000);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("Minspeed2")), 2000);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("mode")), 1);
    EXPECT_FALSE(settings().boolForKey(QStringLiteral("resetD")));

    // None of the registered keys may appear in the file read back from disk.
    const QVariantMap disk = storedOnDisk();
    for (const char* key : {"Minspeed1", "Minspeed2", "mode", "resetD"})
        EXPECT_FALSE(disk.contains(QString::fromLatin1(key))) << key;
}

TEST_F(AppStartup, TwoFanMachineGetsBothSpeedControls)
{
    // Stored speeds of 2500 and 3000 differ, so a second fan that borrowed the first fan's value
    // would show up.
    start(kTwoFans, {{QStringLiteral("Minspeed1"), 2500}, {QStringLiteral("Minspeed2"), 3000}});
    // Sliders and fields for both fans take the profile's range, 2000 to 6000.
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
    // Once coupled, fan 2's field shows fan 1's 2500 instead of its own stored 3000.
    EXPECT_EQ(app->ui().field2->value(), 2500);
    // Moving slider 2 while coupled changes Minspeed1, not Minspeed2.
    app->ui().slider2->setValue(4000);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("Minspeed1")), 4000);
    app->ui().syncslider->setChecked(false);
    // Uncoupling copies fan 1's current 4000 into Minspeed2.
    EXPECT_EQ(settings().integerForKey(QStringLiteral("Minspeed2")), 4000);
    // After that, fan 2's field writes only its own key, and fan 1 stays at 4000.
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
    // With one fan the second slider and field are disabled, and so is the coupling box, which has
    // nothing to couple.
    EXPECT_FALSE(app->ui().slider2->isEnabled());
    EXPECT_FALSE(app->ui().field2->isEnabled());
    EXPECT_FALSE(app->ui().syncslider->isEnabled());
    // The disabled second field is left at 0 rather than filled with a speed.
    EXPECT_EQ(app->ui().field2->value(), 0);
}

TEST_F(AppStartup, TemperatureRecordsAndTheStoredUnit)
{
    start(kTwoFans);
    // Index 0 is the Celsius record and index 1 the Fahrenheit one.
    const Record* celsius = app->temperatureRecord(0);
    const Record* fahrenheit = app->temperatureRecord(1);
    ASSERT_TRUE(celsius && fahrenheit);
    EXPECT_EQ(celsius->value(QStringLiteral("unit")).toString(), QStringLiteral("\u00B0C"));
    EXPECT_EQ(fahrenheit->value(QStringLiteral("unit")).toString(), QStringLiteral("\u00B0F"));
    // Fahrenheit limits are the Celsius ones converted by F = C × 9/5 + 32, for example 90 °C →
    // 162 + 32 = 194; minValue is 0 in both, not converted.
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
    // With no stored Unit the Celsius record, index 0, is selected.
    EXPECT_EQ(app->TemperatureController()->selectionIndex(), 0);

    // Starting again with Unit 1 stored selects the Fahrenheit record.
    start(kTwoFans, {{QStringLiteral("Unit"), 1}});
    EXPECT_EQ(app->TemperatureController()->selectionIndex(), 1);

    // Choosing the unit in the preferences selects the record and keeps it.
    auto* unit = app->ui().prefwindow->findChild<QComboBox*>(QStringLiteral("unitPopUp"));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->currentIndex(), 1);
    // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice, so
    // the signal is emitted by hand.
    unit->setCurrentIndex(0);
    emit unit->activated(0);
    EXPECT_EQ(app->TemperatureController()->selectionIndex(), 0);
    // The choice is written to disk at once, not only at the way out.
    EXPECT_EQ(storedOnDisk().value(QStringLiteral("Unit")).toInt(), 0);

    // An unknown unit falls back to Celsius rather than to no display at all.
    start(kTwoFans, {{QStringLiteral("Unit"), 7}});
    EXPECT_EQ(app->TemperatureController()->selectionIndex(), 0);
}

TEST_F(AppStartup, FillsInOnlyAbsentSettingsAndBuildsTheAutoModeRecord)
{
    // maxtemperature 0 and noiceCtrl true are stored beforehand; every other key is left for
    // start-up to fill in.
    start(kTwoFans, {{QStringLiteral("maxtemperature"), 0}, {QStringLiteral("noiceCtrl"), true}});
    const QVariantMap disk = storedOnDisk();
    // idletempature was absent, so start-up writes its default of 40.
    EXPECT_EQ(disk.value(QStringLiteral("idletempature")).toInt(), 40);
    // A stored 0 is kept, not taken for a missing value.
    EXPECT_EQ(disk.value(QStringLiteral("maxtemperature")).toInt(), 0);
    EXPECT_EQ(disk.value(QStringLiteral("noiceCtrl")).toBool(), true);
    EXPECT_EQ(disk.value(QStringLiteral("donate")).toInt(), 0);
    EXPECT_EQ(disk.value(QStringLiteral("SUCheckAtStartup")), QVariant(false));
    // Showing the preferences stores nothing ("AtStartUp" is the first-launch
    // question's answer).
    for (const char* key : {"Autoapply", "AutoStartA", "CheckMode", "notific", "notifictemp",
                            "NSTA", "keychain", "Unit", "SyncSliders"})
        EXPECT_FALSE(disk.contains(QString::fromLatin1(key))) << key;

    // The auto-mode record takes its band from the stored settings under other names:
    // idletempature becomes idletemp, maxtemperature becomes maxtemp, noiceCtrl becomes noise.
    const Record* band = app->autoModeRecord();
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->value(QStringLiteral("idletemp")).toInt(), 40);
    EXPECT_EQ(band->value(QStringLiteral("maxtemp")).toInt(), 0);
    EXPECT_EQ(band->value(QStringLiteral("noise")).toBool(), true);
    // The form's idle-temperature field is bound to the record and shows its 40.
    EXPECT_EQ(app->ui().autoIdleTemp->value(), 40);
}

TEST_F(AppStartup, MainWindowShowsTheManualViewAndTheBundleInformation)
{
    start(kTwoFans);
    EXPECT_TRUE(app->ui().mainwindow->isVisible());
    EXPECT_EQ(app->ui().mainwindow->windowTitle(), QStringLiteral("Ventaro - Manual Mode"));
    // Default mode 1 is manual, so the manual view is the central widget and the automatic view
    // stays hidden.
    EXPECT_EQ(app->ui().mainwindow->centralWidget(), app->ui().manualV);
    // Tall enough for the whole view.
    EXPECT_GE(app->ui().manualV->height(), app->ui().manualV->sizeHint().height());
    EXPECT_FALSE(app->ui().automaticV->isVisible());
    EXPECT_FALSE(app->ui().levelIndicator->isEnabled());

    // The expected version comes from the build's VENTARO_TEST_VERSION definition.
    EXPECT_EQ(app->ui().programinfo->text(),
              QStringLiteral("Ventaro ") + QStringLiteral(VENTARO_TEST_VERSION));
    EXPECT_EQ(app->ui().copyright->text(),
              bundle.infoValue(QStringLiteral("NSHumanReadableCopyright")).toString());
    // Checked as well as the equality above, which would also pass if both texts were empty.
    EXPECT_FALSE(app->ui().copyright->text().isEmpty());
}

TEST_F(AppStartup, NotificationServiceStateIsRecorded)
{
    // Each case starts from the opposite of what it should end with; without a
    // service the stored values stay.
    const struct
    {
        // Whether the notification service is installed and running, the value stored beforehand
        // in all three keys, and the value expected afterwards.
        bool installed, running;
        bool before, expected;
    } cases[] = {
        {true, true, false, true},
        {true, false, true, false},
        {false, false, true, true},
        {false, false, false, false},
    };
    for (const auto& c : cases) {
        notifier.installed = c.installed;
        notifier.running = c.running;
        // Reset on every pass so that exactly one registration per start is counted.
        notifier.registrations = 0;
        QVariantMap stored;
        // GROWL, GROWL_M and NAMS all start with the case's before value.
        for (const char* key : {"GROWL", "GROWL_M", "NAMS"})
            stored.insert(QString::fromLatin1(key), c.before);
        start(kTwoFans, stored);
        for (const char* key : {"GROWL", "GROWL_M", "NAMS"})
            EXPECT_EQ(settings().object(QString::fromLatin1(key)), QVariant(c.expected)) << key;
        // Registration happens once per start whatever the service state, even when it is not
        // installed.
        ASSERT_EQ(notifier.registrations, 1);
        const QVariantMap& registration = notifier.registration;
        // The three notification names are both the full list and the list of defaults.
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
    // A stored mode of 0, automatic, is put back to 1 at start: the button offers Start and no
    // automator timer exists.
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
    // idletemp and noise are set on the record directly, maxtemp through the form, so both routes
    // into the band are covered.
    app->ui().autoMaxTemp->setValue(65); // through its binding
    band->setValue(QStringLiteral("noise"), true);
    // mode 0 is set before quitting; on disk it reads 1 afterwards, so the way out stores manual
    // mode.
    settings().setObject(QStringLiteral("mode"), 0);

    // terminate() asks once to end and stops the monitor's timer; applicationWillTerminate() then
    // writes the band back.
    app->terminate();
    EXPECT_EQ(terminationRequests, 1);
    EXPECT_EQ(app->monitor()->timer(), nullptr);
    app->applicationWillTerminate();

    const QVariantMap disk = storedOnDisk();
    // The band goes to disk under the settings' names: 35, 65 and true.
    EXPECT_EQ(disk.value(QStringLiteral("idletempature")).toInt(), 35);
    EXPECT_EQ(disk.value(QStringLiteral("maxtemperature")).toInt(), 65);
    EXPECT_EQ(disk.value(QStringLiteral("noiceCtrl")).toBool(), true);
    EXPECT_EQ(disk.value(QStringLiteral("mode")).toInt(), 1);
}

// Turns each recorded run into key=value from arguments 1 and 3, so {"-k", "F0Mn", "-w", "2ee0"}
// gives "F0Mn=2ee0"; QList::value returns an empty string for a missing index.
QStringList writtenKeys(const RecordingRunner& runner)
{
    QStringList written;
    for (const auto& run : runner.runs)
        written << run.arguments.value(1) + QLatin1Char('=') + run.arguments.value(3);
    return written;
}

TEST_F(AppStartup, ManualSpeedsAreWrittenBeforeAutomaticControlStarts)
{
    runner.passwordNeeded = false; // runs as root: authorized from the start
    runner.immediate = true;
    smc->keys["F0Ac"] = fanSpeed(0x1F, 0x40); // 2000 rpm
    smc->keys["TC0D"] = temperature(40, 0);
    // Speeds are written as four times the rpm in hex: 2500 → 10000 → 2710, 3000 → 12000 → 2ee0,
    // and the first step's 2333 → 9332 → 2474 for both fans.
    start(kTwoFans, {{QStringLiteral("Autoapply"), 1},
                     {QStringLiteral("AutoStartA"), 1},
                     {QStringLiteral("mode"), 0},
                     {QStringLiteral("Minspeed1"), 2500},
                     {QStringLiteral("Minspeed2"), 3000}});
    // The manual speeds, then the first control step: 2000 + (4000 - 2000) / 6.
    EXPECT_EQ(writtenKeys(runner),
              (QStringList{"F0Mn=2710", "F1Mn=2ee0", "F0Mn=2474", "F1Mn=2474"}));
    // Here mode 0 is kept and the automator runs, unlike the start where mode 0 was stored without
    // Autoapply and AutoStartA.
    EXPECT_EQ(settings().integerForKey(QStringLiteral("mode")), 0);
    EXPECT_NE(app->automaticControl()->automatorTimer(), nullptr);
    EXPECT_EQ(app->automaticControl()->VALIDATE(), Mode::Automatic);
}

TEST_F(AppStartup, FirstLaunchQuestionAndTheLoginItem)
{
    const struct
    {
        // An invalid QVariant means the key is left out of the settings file entirely.
        QVariant stored; // "AtStartUp" before the start
        int answer;
        bool asked;
        QVariant after;
        int entries; // our entries in the autostart folder
    } cases[] = {
        {QVariant(), 0, true, true, 1},
        {QVariant(), 1, true, false, 0},
        {true, 1, false, true, 1},
        {false, 0, false, false, 0},
    };
    for (const auto& c : cases) {
        // The autostart folder and the settings file are removed so each case starts as a fresh
        // install.
        QDir(autostartDir()).removeRecursively();
        QFile::remove(settingsPath());
        dialogs.alerts.clear();
        dialogs.answer = c.answer;
        QVariantMap stored;
        if (c.stored.isValid())
            stored.insert(QStringLiteral("AtStartUp"), c.stored);
        start(kTwoFans, stored);
        // Names the case in failure messages by its stored value and its answer.
        const QString label = c.stored.toString() + QLatin1Char('/') + QString::number(c.answer);
        ASSERT_EQ(dialogs.alerts.size(), c.asked ? 1u : 0u) << label.toStdString();
        if (c.asked) {
            EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("Launch at Startup!"));
            EXPECT_EQ(dialogs.alerts[0].informativeText,
                      QStringLiteral("This is the first launch of Ventaro, would you that it will "
                                     "lounch at start time?"));
            EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{"Yes", "No"}));
        }
        EXPECT_EQ(storedOnDisk().value(QStringLiteral("AtStartUp")), c.after)
            << label.toStdString();
        // entry() gives the application's entry in the autostart folder, or nothing when there is
        // none.
        const std::optional<LoginItem> item = LoginItems(autostartDir()).entry();
        ASSERT_EQ(item ? 1 : 0, c.entries) << label.toStdString();
        if (c.entries) {
            // The entry starts the bundle's own bin/ventaro.
            EXPECT_EQ(item->path, bundle.root() + QStringLiteral("/bin/ventaro"));
        }
    }
}

TEST_F(AppStartup, QuitRequestedDuringTheFirstLaunchQuestionStopsStartUp)
{
    // The quit request arrives from inside the first-launch question, before it is answered.
    dialogs.whileShown = [this] { app->quitOnRequest(); };
    start(kTwoFans, {{QStringLiteral("Autoapply"), 1}});
    // Start-up stops there: no answer stored, no login item, no command run despite Autoapply, and
    // no noticeDate written.
    EXPECT_TRUE(app->isTerminating());
    EXPECT_EQ(terminationRequests, 1);
    // Nothing was answered, so the question comes again next time.
    EXPECT_FALSE(storedOnDisk().contains(QStringLiteral("AtStartUp")));
    EXPECT_FALSE(LoginItems(autostartDir()).entry());
    EXPECT_TRUE(runner.runs.isEmpty());
    EXPECT_FALSE(storedOnDisk().contains(QStringLiteral("noticeDate")));
}

TEST_F(AppStartup, DonationReminderComesAWeekAfterTheNoticeDate)
{
    // One week is 604800 s; each case's noticeDate lies that far, or one second less, from this
    // base.
    const QDateTime base(QDate(2026, 3, 1), QTime(12, 0));
    const struct
    {
        int donate;
        QVariant noticeDate;
        bool shown;
    } cases[] = {
        {0, QVariant(), false},
        {0, base.addSecs(-604799), false},
        {0, base.addSecs(-604800), true},
        // A clock set back: ahead of now by 604800.001 s, then by 604799.001 s.
        {0, base.addSecs(604801), true},
        {0, base.addSecs(604800), false},
        {1, base.addSecs(-604800 * 4), false},
    };
    for (const auto& c : cases) {
        now = base.addMSecs(999); // fractions of a second are truncated
        QFile::remove(settingsPath());
        // AtStartUp false keeps the first-launch question out, so only the reminder can appear.
        QVariantMap stored{{QStringLiteral("donate"), c.donate},
                           {QStringLiteral("AtStartUp"), false}};
        if (c.noticeDate.isValid())
            stored.insert(QStringLiteral("noticeDate"), c.noticeDate);
        start(kTwoFans, stored);
        const QString label = c.noticeDate.toDateTime().toString(Qt::ISODate);
        EXPECT_EQ(app->ui().donateWindow->isVisible(), c.shown) << label.toStdString();
        if (c.shown) {
            // The reminder's "later" button starts disabled.
            EXPECT_FALSE(app->ui().mybelater->isEnabled());
        }
        if (!c.noticeDate.isValid()) {
            // The stored date equals the clock the fixture gives, 999 ms past base.
            EXPECT_EQ(settings().object(QStringLiteral("noticeDate")).toDateTime(), now);
        }
    }
    // The "later" button comes by a timer: start-up is not held up for it.
    app->donationReminder()->enableLater();
    EXPECT_TRUE(app->ui().mybelater->isEnabled());
}

// A controller on the bundle in `dir`, with its settings there too; nothing
// runs on an SMC or as root.
struct ControllerOnBundle
{
    // Members are built in declaration order, so bundle, settings, notifier and dialogs exist
    // before app takes their addresses; the other slots get nullptr or empty values.
    explicit ControllerOnBundle(const QString& dir)
        : bundle(dir), settings(dir + QStringLiteral("/settings.plist")),
          app({&settings, &bundle, &notifier, &dialogs, nullptr, nullptr, nullptr, nullptr, {}, {}})
    {}

    const Bundle bundle;
    Settings settings;
    RecordingNotifier notifier;
    PresetDialogs dialogs;
    // Declared last so that everything it points at is built before it and destroyed after it.
    Ventaro app;
};

TEST(AppBundle, DamagedBundleIsReportedNotCrashedOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An empty directory is the damaged bundle: it has no forms, no Info values and no resources.
    ControllerOnBundle controller(dir.path());
    const Bundle& damaged = controller.bundle;
    const Ventaro& app = controller.app;
    // Loading fails at the main window's form, and the error names that file.
    EXPECT_FALSE(app.isLoaded());
    EXPECT_TRUE(app.loadError().contains(QStringLiteral("MainWindow.ui")))
        << app.loadError().toStdString();
    // Queries on the damaged bundle give an invalid value and an empty path instead of failing.
    EXPECT_FALSE(damaged.infoValue(QStringLiteral("CFBundleName")).isValid());
    EXPECT_TRUE(damaged.pathForResource(QStringLiteral("smc")).isEmpty());

    // The build's bundle holds everything the application loads.
    const Bundle built(QStringLiteral(VENTARO_TEST_BUNDLE_DIR));
    EXPECT_FALSE(built.pathForResource(QStringLiteral("smc")).isEmpty());
    EXPECT_FALSE(
        built.pathForResource(QStringLiteral("Machines"), QStringLiteral("plist")).isEmpty());
    // The message names the path so a missing module is easy to locate.
    EXPECT_TRUE(QFileInfo::exists(built.networkModulePath()))
        << built.networkModulePath().toStdString();
    EXPECT_EQ(built.infoValue(QStringLiteral("CFBundleName")).toString(),
              QStringLiteral("Ventaro"));
    EXPECT_EQ(built.infoValue(QStringLiteral("LSUIElement")), QVariant(false));
}

// A window read after start-up from a damaged form: the user is told, and the
// application ends the usual way instead of showing a broken window.
TEST(AppBundle, DamagedFormReadLaterEndsTheApplicationWithAMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir built(QStringLiteral(VENTARO_TEST_BUNDLE_DIR));
    // Walks every file of the built bundle, subdirectories included, to copy it with its relative
    // path.
    QDirIterator files(built.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString target = dir.filePath(built.relativeFilePath(files.next()));
        // QFile::copy does not create folders, so each target's folder is made first.
        QDir().mkpath(QFileInfo(target).path());
        ASSERT_TRUE(QFile::copy(files.filePath(), target)) << target.toStdString();
    }
    // Preferences.ui is cut off mid-tag so it cannot be parsed; every other file matches the built
    // bundle.
    QFile preferences(dir.filePath(QStringLiteral("Resources/ui/Preferences.ui")));
    ASSERT_TRUE(preferences.open(QIODevice::WriteOnly | QIODevice::Truncate));
    preferences.write("<ui version=\"4.0\"><widget class=\"QDialog\"");
    preferences.close();

    ControllerOnBundle controller(dir.path());
    Ventaro& app = controller.app;
    const PresetDialogs& dialogs = controller.dialogs;
    // Loading at construction still succeeds, because the broken form is only read when its window
    // opens.
    ASSERT_TRUE(app.isLoaded()) << app.loadError().toStdString();
    app.openPrefWindow();
    // One pass of the event loop before the checks lets anything openPrefWindow posted run.
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_TRUE(dialogs.alerts[0].informativeText.contains(QStringLiteral("Preferences.ui")))
        << dialogs.alerts[0].informativeText.toStdString();
    EXPECT_TRUE(app.isTerminating());
}

// Qt Designer's plugins are for Designer: the Quick widget's alone maps QML and
// Qt Quick into the process, megabytes and milliseconds at every start.
TEST(AppBundle, FormsLoadWithoutDesignerPlugins)
{
    const QDir designer(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                        QStringLiteral("/designer"));
    // Without installed designer plugins the check below would pass on nothing, so the test is
    // skipped.
    if (designer.entryList(QDir::Files).isEmpty())
        GTEST_SKIP() << "no designer plugin installed here to be kept out";
    const Bundle built(QStringLiteral(VENTARO_TEST_BUNDLE_DIR));
    const Interface forms(built);
    ASSERT_TRUE(forms.isLoaded()) << forms.error().toStdString();
    // On Linux /proc/self/maps lists every file mapped into this process, so a loaded plugin or Qt
    // Quick library shows by its path.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("/designer/")) << "a designer plugin was loaded";
    EXPECT_FALSE(mapped.contains("libQt6Quick")) << "Qt Quick was loaded";
}

} // namespace
} // namespace ventaro::test

namespace ventaro::test {
namespace {

TEST(AppSettingsKeys, TableMatchesWhatIsRegisteredAndFilledIn)
{
    MachineProfile profile;
    // A minimum speed of 1800 differs from every model's value in these tests, so Minspeed1 below
    // must come from this profile.
    profile.minspeed = 1800;
    const QVariantMap registered = registeredDefaults(profile);
    const QVariantMap filled = filledInDefaults();
    QSet<QString> names;
    // Each listed key must appear once, sit in exactly the defaults its kind names, and have a
    // default of the type the table gives.
    for (const SettingKey& setting : settingKeys()) {
        const QString name = setting.name;
        EXPECT_FALSE(names.contains(name)) << "listed twice: " << name.toStdString();
        names.insert(name);
        EXPECT_EQ(registered.contains(name), setting.kind == SettingKey::Default::Registered)
            << name.toStdString();
        EXPECT_EQ(filled.contains(name), setting.kind == SettingKey::Default::FilledIn)
            << name.toStdString();
        for (const QVariantMap* defaults : {&registered, &filled}) {
            if (defaults->contains(name)) {
                EXPECT_EQ(defaults->value(name).typeId(), setting.type) << name.toStdString();
            }
        }
    }
    EXPECT_EQ(registered.value(QStringLiteral("Minspeed1")), QVariant(1800));

    // A profile without a minimum speed registers nothing at all.
    profile.minspeed.reset();
    // With minspeed reset the profile registers no key at all, not only the speed keys.
    EXPECT_TRUE(registeredDefaults(profile).isEmpty());
}

} // namespace
} // namespace ventaro::test
