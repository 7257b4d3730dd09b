// SPDX-License-Identifier: GPL-3.0-or-later
// Passes of the fan monitor against an SMC with chosen bytes.
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QTimer>

#include "AppTestSupport.h"
#include "AutomaticControl.h"
#include "FanMonitor.h"
#include "Record.h"
#include "Settings.h"
#include "TemperatureWarning.h"
#include "WindowActions.h"

namespace ventaro::test {
namespace {

// These helpers read what a pass stored in the records and what the widgets show, so tests can
// compare stored zeros with displayed dashes.
class AppMonitor : public AppFixture
{
protected:
    // Reads a field of the automatic-mode record as a double. A missing field comes back from
    // QVariant as 0.0.
    double field(const char* name) const
    {
        return app->autoModeRecord()->value(QString::fromLatin1(name)).toDouble();
    }
    // Record 0 holds Celsius and record 1 holds Fahrenheit, as the tests below read them.
    QVariant temperatureIn(int record) const
    {
        return app->temperatureRecord(record)->value(QStringLiteral("currentTemp"));
    }
    // Sets whole degrees, with the fraction byte at 0.
    void setHot(std::uint8_t celsius) { smc->keys["TC0D"] = temperature(celsius, 0); }
    // Both fans read 0x1F40 = 2000 rpm, and start then runs the first pass against these keys.
    void startWithBothFansAt2000(std::uint8_t celsius)
    {
        smc->keys["F0Ac"] = fanSpeed(0x1F, 0x40);
        smc->keys["F1Ac"] = fanSpeed(0x1F, 0x40);
        setHot(celsius);
        start(QStringLiteral("MacBookPro10,1"));
    }
    // The last pass's readings as announced.
    FanReadings passed()
    {
        FanReadings last;
        // The connection lasts for this one pass only and is dropped before returning, because the
        // lambda writes to a local. If no signal comes, default readings are returned.
        const auto taken = QObject::connect(app->monitor(), &FanMonitor::readingsChanged,
                                            [&last](const FanReadings& r) { last = r; });
        app->monitor()->readFanData();
        QObject::disconnect(taken);
        return last;
    }
    // Searches the main window and each view in turn and returns the first label with that object
    // name. A missing label fails the test and yields an empty string.
    QString label(const char* name) const
    {
        for (QWidget* place :
             {static_cast<QWidget*>(app->ui().mainwindow), app->ui().manualV, app->ui().automaticV,
              app->ui().StatusBar, app->ui().rpmView, app->ui().tempView}) {
            if (auto* found = place->findChild<QLabel*>(QString::fromLatin1(name)))
                return found->text();
        }
        ADD_FAILURE() << "no label " << name;
        return {};
    }
};

TEST_F(AppMonitor, StoresSpeedsTenthsAndBothTemperatures)
{
    // Fraction bits are cut off: 0x1F43 is 2000.75 rpm, 0x2FC0 is 47.75 °C.
    smc->keys["F0Ac"] = fanSpeed(0x1F, 0x40);
    // 0x1F43 = 8003, and 8003 / 4 = 2000.75, which is stored as 2000.
    smc->keys["F1Ac"] = fanSpeed(0x1F, 0x43);
    smc->keys["TC0D"] = temperature(0x2F, 0xC0);
    start(QStringLiteral("MacBookPro10,1"));

    // The first pass ran at start-up.
    const QVariant fan1 = app->autoModeRecord()->value(QStringLiteral("fanrpm1"));
    // The value is stored as a double even though it is whole.
    EXPECT_EQ(fan1.typeId(), QMetaType::Double);
    EXPECT_EQ(fan1.toDouble(), 2000.0);
    EXPECT_EQ(field("fanrpm2"), 2000.0);
    // Speeds are also kept in tenths of the 6000 maximum: 2000 / 6000 × 10 = 3.33, cut to 3.
    EXPECT_EQ(field("pfanrpm1"), 3);
    EXPECT_EQ(field("pfanrpm2"), 3);
    EXPECT_EQ(temperatureIn(0).toDouble(), 47.0);
    // Fahrenheit comes from the cut 47, not from 47.75: 47 × 9 / 5 + 32 = 116.6.
    EXPECT_FLOAT_EQ(temperatureIn(1).toFloat(), 116.6f);

    smc->keys["F0Ac"] = fanSpeed(0x5D, 0xC0);    // 6000 rpm, the maximum
    // The integer byte is signed, so 0xFB is -5, and -5 × 9 / 5 + 32 = 23 °F.
    smc->keys["TC0D"] = temperature(0xFB, 0x00); // -5 °C
    app->monitor()->readFanData();
    EXPECT_EQ(field("fanrpm1"), 6000.0);
    // 6000 / 6000 × 10 = 10.
    EXPECT_EQ(field("pfanrpm1"), 10);
    EXPECT_EQ(temperatureIn(0).toDouble(), -5.0);
    EXPECT_EQ(temperatureIn(1).toDouble(), 23.0);
}

TEST_F(AppMonitor, ViewsShowTheRecordsInTheSelectedUnit)
{
    smc->keys["F0Ac"] = fanSpeed(0x1F, 0x40);
    smc->keys["TC0D"] = temperature(47, 0);
    start(QStringLiteral("MacBookPro10,1"));
    auto* speed = qobject_cast<QLabel*>(app->ui().currentSpeed);
    auto* temperatureText =
        app->ui().manualV->findChild<QLabel*>(QStringLiteral("temperatureLabel"));
    ASSERT_TRUE(speed && temperatureText);
    EXPECT_EQ(speed->text(), QStringLiteral("2000 rpm"));
    EXPECT_EQ(temperatureText->text(), QStringLiteral("47 \u00B0C"));
    EXPECT_EQ(app->ui().levelIndicator->value(), 47);

    // Index 1 selects Fahrenheit, and the shown text changes at once, without a pass.
    app->TemperatureController()->setSelectionIndex(1);
    EXPECT_EQ(temperatureText->text(), QStringLiteral("116.6 \u00B0F"));
    // The indicator's range moves to Fahrenheit too, since 212 °F is 100 °C.
    EXPECT_EQ(app->ui().levelIndicator->maximum(), 212);

    smc->keys["F0Ac"] = fanSpeed(0x2E, 0xE0);
    app->monitor()->readFanData();
    // A pass refreshes the label in the unit in use.
    EXPECT_EQ(speed->text(), QStringLiteral("3000 rpm"));
}

TEST_F(AppMonitor, TheLevelIndicatorShowsThePassNotWhatARecordIsGiven)
{
    setHot(47);
    start(QStringLiteral("MacBookPro10,1"));
    // Writing to the record bypasses the indicator, which is fed by the pass itself.
    app->temperatureRecord(0)->setValue(QStringLiteral("currentTemp"), 90.0);
    EXPECT_EQ(app->ui().levelIndicator->value(), 47);
    EXPECT_EQ(app->ui().levelIndicator->toolTip(), QStringLiteral("47 \u00B0C"));
}

TEST_F(AppMonitor, RunsEveryFiveSeconds)
{
    start(QStringLiteral("MacBookPro10,1"));
    ASSERT_NE(app->monitor()->timer(), nullptr);
    EXPECT_TRUE(app->monitor()->timer()->isActive());
    // Passes run 5000 ms apart.
    EXPECT_EQ(app->monitor()->timer()->interval(), 5000);
}

TEST_F(AppMonitor, FailedReadsShowZerosNotStaleValues)
{
    startWithBothFansAt2000(60);
    ASSERT_EQ(field("fanrpm2"), 2000.0);

    // With these keys gone, the reads fail for fan 2 and the CPU while fan 1 still reads.
    smc->keys.erase("F1Ac");
    smc->keys.erase("TC0D");
    app->monitor()->readFanData();
    EXPECT_EQ(field("fanrpm1"), 2000.0);
    EXPECT_EQ(field("fanrpm2"), 0.0);
    EXPECT_EQ(field("pfanrpm2"), 0);
    EXPECT_EQ(temperatureIn(0).toDouble(), 0.0);
    // A failed read stores 0 °C, which converts to 32 °F.
    EXPECT_EQ(temperatureIn(1).toDouble(), 32.0);
}

TEST_F(AppMonitor, SmcThatStopsAnsweringCostsAPassOneCallAndIsAskedAgain)
{
    startWithBothFansAt2000(50);
    ASSERT_EQ(field("fanrpm1"), 2000.0);

    LogCapture log("ventaro.smc");
    // Every SMC call now fails as not responding.
    smc->failAll = kIOReturnNotResponding;
    for (int pass = 0; pass < 2; ++pass) {
        // The request list is cleared before each pass so that pass's calls are counted alone.
        smc->requests.clear();
        const FanReadings unread = passed();
        // Each call waits out the timeout: after the first the pass asks no more.
        EXPECT_EQ(smc->requests.size(), 1u) << "pass " << pass;
        // Nothing was read, so each flag is false and the records hold zeros.
        EXPECT_EQ(unread.rpmRead, (std::array<bool, 2>{false, false}));
        EXPECT_FALSE(unread.temperatureRead);
        EXPECT_EQ(field("fanrpm1"), 0.0);
        EXPECT_EQ(temperatureIn(0).toDouble(), 0.0);
    }
    // Two failed passes log the loss only once, not once per pass.
    EXPECT_EQ(log.count("stopped answering"), 1) << log.messages.join('\n').toStdString();

    smc->failAll = kIOReturnSuccess;
    const FanReadings back = passed();
    EXPECT_TRUE(back.rpmRead[0] && back.rpmRead[1] && back.temperatureRead);
    EXPECT_EQ(field("fanrpm1"), 2000.0);
    EXPECT_EQ(temperatureIn(0).toDouble(), 50.0);
    // A second healthy pass checks that neither message repeats.
    passed();
    EXPECT_EQ(log.count("stopped answering"), 1);
    EXPECT_EQ(log.count("answers again"), 1) << log.messages.join('\n').toStdString();
}

TEST_F(AppMonitor, UnreadValuesShowAsUnknownNotAsZero)
{
    smc->keys["F0Ac"] = fanSpeed(0x1F, 0x40);
    smc->keys["F1Ac"] = fanSpeed(0x2E, 0xE0);
    setHot(47);
    start(QStringLiteral("MacBookPro10,1"));
    QProgressBar* indicator = app->ui().levelIndicator;
    // These are the object names of the labels that show each reading across the window, the
    // status bar and the views.
    const char* const fan1[] = {"currentSpeed", "statusBarFan1", "rpmViewText"};
    const char* const fan2[] = {"currentSpeed1", "statusBarFan2"};
    const char* const temperatures[] = {"temperatureLabel", "tempViewText"};
    auto expectShown = [&](const QString& first, const QString& second, const QString& hot) {
        for (const char* name : fan1)
            EXPECT_EQ(label(name), first) << name;
        for (const char* name : fan2)
            EXPECT_EQ(label(name), second) << name;
        for (const char* name : temperatures)
            EXPECT_EQ(label(name), hot) << name;
    };
    expectShown(QStringLiteral("2000 rpm"), QStringLiteral("3000 rpm"),
                QStringLiteral("47 \u00B0C"));

    // One fan and the CPU fail; the records keep 0 as they must.
    smc->failRead["F1Ac"] = kIOReturnNotReadable;
    smc->keys.erase("TC0D");
    app->monitor()->readFanData();
    // The record keeps 0, but the labels below show a dash because the read flag is false.
    ASSERT_EQ(field("fanrpm2"), 0.0);
    expectShown(QStringLiteral("2000 rpm"), QStringLiteral("\u2014 rpm"),
                QStringLiteral("\u2014 \u00B0C"));
    // minimum() - 1 is the value QProgressBar holds after reset(), when it shows no progress.
    EXPECT_EQ(indicator->value(), indicator->minimum() - 1);
    EXPECT_EQ(indicator->toolTip(), QStringLiteral("CPU temperature unknown"));
    app->TemperatureController()->setSelectionIndex(1);
    EXPECT_EQ(label("temperatureLabel"), QStringLiteral("\u2014 \u00B0F"));
    // The unit goes back to Celsius for the checks that follow.
    app->TemperatureController()->setSelectionIndex(0);

    // A stopped fan read as 0 keeps the record's 0 but is a reading again.
    smc->failRead.clear();
    // A stopped fan read successfully as 0 rpm is shown as 0, not as a dash.
    smc->keys["F1Ac"] = fanSpeed(0, 0);
    setHot(47);
    app->monitor()->readFanData();
    expectShown(QStringLiteral("2000 rpm"), QStringLiteral("0 rpm"), QStringLiteral("47 \u00B0C"));
    EXPECT_EQ(indicator->value(), 47);
    EXPECT_EQ(indicator->toolTip(), QStringLiteral("47 \u00B0C"));
}

TEST_F(AppMonitor, WithoutAnSmcEveryReadingIsZero)
{
    // With no SMC at all, every read fails from the first pass on.
    smc = nullptr;
    start(QStringLiteral("MacBookPro10,1"));
    EXPECT_EQ(field("fanrpm1"), 0.0);
    EXPECT_EQ(field("fanrpm2"), 0.0);
    EXPECT_EQ(temperatureIn(0).toDouble(), 0.0);
    // The stored 0 °C gives 32 °F.
    EXPECT_EQ(temperatureIn(1).toDouble(), 32.0);
    // The record stores zero, but the label shows the speed as unknown.
    EXPECT_EQ(label("currentSpeed"), QStringLiteral("\u2014 rpm"));
}

TEST_F(AppMonitor, ReadsTheProfilesTemperatureKeyWhereTC0DIsMissing)
{
    // The 0x80 fraction is half a degree, so the reading is 58.5 °C, stored as 58.
    smc->keys["TCXC"] = temperature(58, 0x80);
    // This profile reads the CPU from "TCXC", and no "TC0D" key exists yet.
    start(QStringLiteral("MacBookPro11,1"));
    EXPECT_EQ(temperatureIn(0).toDouble(), 58.0);

    // Profiles without a key of their own keep reading "TC0D".
    smc->keys["TC0D"] = temperature(41, 0);
    // A second start with another model reads "TC0D", which is now present.
    start(QStringLiteral("MacBookPro10,1"));
    EXPECT_EQ(temperatureIn(0).toDouble(), 41.0);
}

TEST_F(AppMonitor, PausesWhileHiddenUnlessCheckModeIsSet)
{
    smc->keys["F0Ac"] = fanSpeed(0x1F, 0x40);
    setHot(50);
    start(QStringLiteral("MacBookPro10,1"),
          {{QStringLiteral("notific"), true}, {QStringLiteral("notifictemp"), 40}});
    // This is the warning count before the window is hidden; the settings ask for a warning at 40
    // °C and the CPU reads 50.
    const int counted = app->temperatureWarning()->t_notice();

    app->ui().mainwindow->showMinimized();
    // A minimized window counts as the application being hidden.
    ASSERT_TRUE(WindowActions::isApplicationHidden());
    smc->keys["F0Ac"] = fanSpeed(0x2E, 0xE0);
    setHot(70);
    app->monitor()->readFanData();
    // The pass was skipped: the old speed and temperature stay, and no warning is counted.
    EXPECT_EQ(field("fanrpm1"), 2000.0);
    EXPECT_EQ(temperatureIn(0).toDouble(), 50.0);
    EXPECT_EQ(app->temperatureWarning()->t_notice(), counted);

    // A closed window is not hiding: the application works on in the tray.
    app->ui().mainwindow->close();
    app->monitor()->readFanData();
    EXPECT_EQ(field("fanrpm1"), 3000.0);
    // At 70 °C, over the 40 set, this pass counts one more warning.
    EXPECT_EQ(app->temperatureWarning()->t_notice(), counted + 1);
    // The window is hidden again for the CheckMode check.
    app->ui().mainwindow->showMinimized();

    // CheckMode 1 keeps passes running while the window is hidden.
    settings().setObject(QStringLiteral("CheckMode"), 1);
    app->monitor()->readFanData();
    EXPECT_EQ(field("fanrpm1"), 3000.0);
    EXPECT_EQ(temperatureIn(0).toDouble(), 70.0);
    EXPECT_EQ(app->temperatureWarning()->t_notice(), counted + 2);

    settings().setObject(QStringLiteral("CheckMode"), 0);
    // With CheckMode 0 and the window shown again, passes read the SMC once more.
    app->ui().mainwindow->showNormal();
    smc->keys["F0Ac"] = fanSpeed(0x1F, 0x40);
    app->monitor()->readFanData();
    EXPECT_EQ(field("fanrpm1"), 2000.0);
}

} // namespace
} // namespace ventaro::test
