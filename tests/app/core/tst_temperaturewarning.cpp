// SPDX-License-Identifier: GPL-3.0-or-later
// The temperature warning's rhythm over the monitor's passes.
#include <vector>

#include "CoreMonitorFixture.h"
#include "RecordingNotifier.h"
#include "TemperatureWarning.h"

namespace ventaro::test {
namespace {

class CoreTemperatureWarning : public CoreMonitorFixture
{
protected:
    // A monitor and a warning with these settings, after the first pass (the
    // one start-up makes).
    void start(const QVariantMap& stored)
    {
        for (auto it = stored.begin(); it != stored.end(); ++it)
            settings.setObject(it.key(), it.value());
        FanMonitor& m = makeMonitor();
        warning = std::make_unique<TemperatureWarning>(settings, &notifier);
        QObject::connect(&m, &FanMonitor::readingsChanged, warning.get(),
                         &TemperatureWarning::passRead);
        m.readFanData();
    }

    // The passes (from the first of a hot spell) on which a notice goes out.
    std::vector<int> noticePasses(int count)
    {
        std::vector<int> posted;
        for (int pass = 1; pass <= count; ++pass) {
            const auto before = notifier.notices.size();
            monitor->readFanData();
            if (notifier.notices.size() > before)
                posted.push_back(pass);
        }
        return posted;
    }

    RecordingNotifier notifier;
    std::unique_ptr<TemperatureWarning> warning;
};

TEST_F(CoreTemperatureWarning, WarnsOnThe7thHotPassThenEvery6th)
{
    setHot(60);
    start({{QStringLiteral("notific"), true}, {QStringLiteral("notifictemp"), 60}});
    // Start-up made the first pass of the spell.
    const auto posted = noticePasses(19);
    EXPECT_EQ(posted, (std::vector<int>{6, 12, 18}));

    const auto& notice = notifier.notices.front();
    EXPECT_EQ(notice.title, QStringLiteral("Warning Temerature"));
    EXPECT_EQ(notice.description, QStringLiteral("High value of temperature"));
    EXPECT_EQ(notice.name, QStringLiteral("Manual"));
    EXPECT_EQ(notice.priority, 2);
    EXPECT_FALSE(notice.sticky);
}

TEST_F(CoreTemperatureWarning, CoolPassesNeitherCountNorResetTheWarning)
{
    setHot(59);
    start({{QStringLiteral("notific"), true}, {QStringLiteral("notifictemp"), 60}});
    EXPECT_TRUE(noticePasses(10).empty());
    EXPECT_EQ(warning->t_notice(), 0);

    setHot(60);
    EXPECT_TRUE(noticePasses(4).empty());
    setHot(40);
    EXPECT_TRUE(noticePasses(3).empty());
    setHot(75);
    // 4 hot passes before the pause, so the 3rd after it is the 7th.
    EXPECT_EQ(noticePasses(9), (std::vector<int>{3, 9}));
}

TEST_F(CoreTemperatureWarning, PassesRunForABusClientLeaveTheRhythmAlone)
{
    setHot(60);
    start({{QStringLiteral("notific"), true}, {QStringLiteral("notifictemp"), 60}});
    monitor->start(false);
    std::vector<int> posted;
    for (int pass = 1; pass <= 19; ++pass) {
        const auto before = notifier.notices.size();
        // A client reads every sensor before each pass: a pass of its own runs.
        ASSERT_TRUE(monitor->requestAllSensors(true));
        EXPECT_TRUE(last.extraPass);
        monitor->readFanData();
        EXPECT_FALSE(last.extraPass);
        if (notifier.notices.size() > before)
            posted.push_back(pass);
    }
    EXPECT_EQ(posted, (std::vector<int>{6, 12, 18}));
    EXPECT_EQ(notifier.notices.size(), 3);
}

TEST_F(CoreTemperatureWarning, WarningThresholdAndSwitch)
{
    // No threshold stored: it reads 0 and every pass qualifies.
    setHot(30);
    start({{QStringLiteral("notific"), true}});
    EXPECT_EQ(noticePasses(12), (std::vector<int>{6, 12}));

    // Warnings off: nothing is counted or posted however hot.
    notifier.notices.clear();
    setHot(99);
    start({{QStringLiteral("notific"), false}});
    EXPECT_TRUE(noticePasses(20).empty());
    EXPECT_EQ(warning->t_notice(), 0);
}

} // namespace
} // namespace ventaro::test
