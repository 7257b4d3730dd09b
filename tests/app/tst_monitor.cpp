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

namespace ventaro::test {
namespace {

class AppMonitor : public AppFixture
{
protected:
    double field(const char* name) const
    {
        return app->autoModeRecord()->value(QString::fromLatin1(name)).toDouble();
    }
    QVariant temperatureIn(int record) const
    {
        return app->temperatureRecord(record)->value(QStringLiteral("currentTemp"));
    }
    void setHot(std::uint8_t celsius) { smc->keys["TC0D"] = temperature(celsius, 0); }
};

TEST_F(AppMonitor, StoresSpeedsTenthsAndBothTemperatures)
{
    // Fraction bits are cut off: 0x1F43 is 2000.75 rpm, 0x2FC0 is 47.75 °C.
    smc->keys["F0Ac"] = fanSpeed(0x1F, 0x40);
    smc->keys["F1Ac"] = fanSpeed(0x1F, 0x43);
    smc->keys["TC0D"] = temperature(0x2F, 0xC0);
    start(QStringLiteral("MacBookPro10,1"));

    // The first pass ran at start-up.
    const QVariant fan1 = app->autoModeRecord()->value(QStringLiteral("fanrpm1"));
    EXPECT_EQ(fan1.typeId(), QMetaType::Double);
    EXPECT_EQ(fan1.toDouble(), 2000.0);
    EXPECT_EQ(field("fanrpm2"), 2000.0);
    EXPECT_EQ(field("pfanrpm1"), 3);
    EXPECT_EQ(field("pfanrpm2"), 3);
    EXPECT_EQ(temperatureIn(0).toDouble(), 47.0);
    EXPECT_FLOAT_EQ(temperatureIn(1).toFloat(), 116.6f);

    smc->keys["F0Ac"] = fanSpeed(0x5D, 0xC0);    // 6000 rpm, the maximum
    smc->keys["TC0D"] = temperature(0xFB, 0x00); // -5 °C
    app->readFanData();
    EXPECT_EQ(field("fanrpm1"), 6000.0);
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

    app->TemperatureController()->setSelectionIndex(1);
    EXPECT_EQ(temperatureText->text(), QStringLiteral("116.6 \u00B0F"));
    EXPECT_EQ(app->ui().levelIndicator->maximum(), 212);

    smc->keys["F0Ac"] = fanSpeed(0x2E, 0xE0);
    app->readFanData();
    EXPECT_EQ(speed->text(), QStringLiteral("3000 rpm"));
}

TEST_F(AppMonitor, RunsEveryFiveSeconds)
{
    start(QStringLiteral("MacBookPro10,1"));
    ASSERT_NE(app->monitor()->timer(), nullptr);
    EXPECT_TRUE(app->monitor()->timer()->isActive());
    EXPECT_EQ(app->monitor()->timer()->interval(), 5000);
}

TEST_F(AppMonitor, FailedReadsShowZerosNotStaleValues)
{
    smc->keys["F0Ac"] = fanSpeed(0x1F, 0x40);
    smc->keys["F1Ac"] = fanSpeed(0x1F, 0x40);
    setHot(60);
    start(QStringLiteral("MacBookPro10,1"));
    ASSERT_EQ(field("fanrpm2"), 2000.0);

    smc->keys.erase("F1Ac");
    smc->keys.erase("TC0D");
    app->readFanData();
    EXPECT_EQ(field("fanrpm1"), 2000.0);
    EXPECT_EQ(field("fanrpm2"), 0.0);
    EXPECT_EQ(field("pfanrpm2"), 0);
    EXPECT_EQ(temperatureIn(0).toDouble(), 0.0);
    EXPECT_EQ(temperatureIn(1).toDouble(), 32.0);
}

TEST_F(AppMonitor, WithoutAnSmcEveryReadingIsZero)
{
    smc = nullptr;
    start(QStringLiteral("MacBookPro10,1"));
    EXPECT_EQ(field("fanrpm1"), 0.0);
    EXPECT_EQ(field("fanrpm2"), 0.0);
    EXPECT_EQ(temperatureIn(0).toDouble(), 0.0);
    EXPECT_EQ(temperatureIn(1).toDouble(), 32.0);
}

TEST_F(AppMonitor, ReadsTheProfilesTemperatureKeyWhereTC0DIsMissing)
{
    smc->keys["TCXC"] = temperature(58, 0x80);
    start(QStringLiteral("MacBookPro11,1"));
    EXPECT_EQ(temperatureIn(0).toDouble(), 58.0);

    // Profiles without a key of their own keep reading "TC0D".
    smc->keys["TC0D"] = temperature(41, 0);
    start(QStringLiteral("MacBookPro10,1"));
    EXPECT_EQ(temperatureIn(0).toDouble(), 41.0);
}

TEST_F(AppMonitor, PausesWhileHiddenUnlessCheckModeIsSet)
{
    smc->keys["F0Ac"] = fanSpeed(0x1F, 0x40);
    setHot(50);
    start(QStringLiteral("MacBookPro10,1"),
          {{QStringLiteral("notific"), true}, {QStringLiteral("notifictemp"), 40}});
    const int counted = app->temperatureWarning()->t_notice();

    app->ui().mainwindow->close();
    ASSERT_TRUE(Ventaro::isApplicationHidden());
    smc->keys["F0Ac"] = fanSpeed(0x2E, 0xE0);
    setHot(70);
    app->readFanData();
    EXPECT_EQ(field("fanrpm1"), 2000.0);
    EXPECT_EQ(temperatureIn(0).toDouble(), 50.0);
    EXPECT_EQ(app->temperatureWarning()->t_notice(), counted);

    // Minimised counts as hidden too.
    app->ui().mainwindow->showMinimized();
    app->readFanData();
    EXPECT_EQ(field("fanrpm1"), 2000.0);

    settings().setObject(QStringLiteral("CheckMode"), 1);
    app->readFanData();
    EXPECT_EQ(field("fanrpm1"), 3000.0);
    EXPECT_EQ(temperatureIn(0).toDouble(), 70.0);
    EXPECT_EQ(app->temperatureWarning()->t_notice(), counted + 1);

    settings().setObject(QStringLiteral("CheckMode"), 0);
    app->ui().mainwindow->showNormal();
    smc->keys["F0Ac"] = fanSpeed(0x1F, 0x40);
    app->readFanData();
    EXPECT_EQ(field("fanrpm1"), 2000.0);
}

// The passes (from the first of a hot spell) on which a notice goes out.
std::vector<int> noticePasses(AppMonitor* test, RecordingNotifier& notifier, Ventaro& app,
                              int passes)
{
    Q_UNUSED(test);
    std::vector<int> posted;
    for (int pass = 1; pass <= passes; ++pass) {
        const auto before = notifier.notices.size();
        app.readFanData();
        if (notifier.notices.size() > before)
            posted.push_back(pass);
    }
    return posted;
}

TEST_F(AppMonitor, WarnsOnThe7thHotPassThenEvery6th)
{
    setHot(60);
    start(QStringLiteral("MacBookPro10,1"),
          {{QStringLiteral("notific"), true}, {QStringLiteral("notifictemp"), 60}});
    // Start-up made the first pass of the spell.
    const auto posted = noticePasses(this, notifier, *app, 19);
    EXPECT_EQ(posted, (std::vector<int>{6, 12, 18}));

    const auto& notice = notifier.notices.front();
    EXPECT_EQ(notice.title, QStringLiteral("Warning Temerature"));
    EXPECT_EQ(notice.description, QStringLiteral("High value of temperature"));
    EXPECT_EQ(notice.name, QStringLiteral("Manual"));
    EXPECT_EQ(notice.priority, 2);
    EXPECT_FALSE(notice.sticky);
}

TEST_F(AppMonitor, CoolPassesNeitherCountNorResetTheWarning)
{
    setHot(59);
    start(QStringLiteral("MacBookPro10,1"),
          {{QStringLiteral("notific"), true}, {QStringLiteral("notifictemp"), 60}});
    EXPECT_TRUE(noticePasses(this, notifier, *app, 10).empty());
    EXPECT_EQ(app->temperatureWarning()->t_notice(), 0);

    setHot(60);
    EXPECT_TRUE(noticePasses(this, notifier, *app, 4).empty());
    setHot(40);
    EXPECT_TRUE(noticePasses(this, notifier, *app, 3).empty());
    setHot(75);
    // 4 hot passes before the pause, so the 3rd after it is the 7th.
    EXPECT_EQ(noticePasses(this, notifier, *app, 9), (std::vector<int>{3, 9}));
}

TEST_F(AppMonitor, WarningThresholdAndSwitch)
{
    // No threshold stored: it reads 0 and every pass qualifies.
    setHot(30);
    start(QStringLiteral("MacBookPro10,1"), {{QStringLiteral("notific"), true}});
    EXPECT_EQ(noticePasses(this, notifier, *app, 12), (std::vector<int>{6, 12}));

    // Warnings off: nothing is counted or posted however hot.
    notifier.notices.clear();
    setHot(99);
    start(QStringLiteral("MacBookPro10,1"), {{QStringLiteral("notific"), false}});
    EXPECT_TRUE(noticePasses(this, notifier, *app, 20).empty());
    EXPECT_EQ(app->temperatureWarning()->t_notice(), 0);
}

} // namespace
} // namespace ventaro::test
