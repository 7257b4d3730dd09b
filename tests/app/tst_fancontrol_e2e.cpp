// SPDX-License-Identifier: GPL-3.0-or-later
// Manual control end to end: the real controller, the real sudo and the smc tool
// of a bundle, writing to an emulator that accepts writes from root only. Run by
// fancontrol-e2e.sh as a throwaway user whose sudoers rule allows the bundle's
// smc tool; skipped when started any other way.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

#include "AppTestSupport.h"
#include "Authorization.h"
#include "AuthorizationPanel.h"
#include "ManualControl.h"
#include "PrivilegedWriter.h"
#include "SMC.h"
#include "SmcConnection.h"
#include "SudoRunner.h"

namespace ventaro::test {
namespace {

class AppFanControlEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VENTARO_E2E_BUNDLE"))
            GTEST_SKIP() << "run by fancontrol-e2e.sh";
        ASSERT_TRUE(m_dir.isValid());
    }

    std::unique_ptr<Ventaro> startApp()
    {
        m_settings = std::make_unique<Settings>(m_dir.filePath(QStringLiteral("settings.plist")));
        m_settings->setObject(QStringLiteral("Minspeed1"), 3000);
        auto app = std::make_unique<Ventaro>(Ventaro::Environment{m_settings.get(),
                                                                  &m_bundle,
                                                                  &m_notifier,
                                                                  &m_dialogs,
                                                                  &m_runner,
                                                                  &m_keychain,
                                                                  nullptr,
                                                                  nullptr,
                                                                  {},
                                                                  {}});
        EXPECT_TRUE(app->isLoaded()) << app->loadError().toStdString();
        app->setTerminationRequest([] {});
        app->awakeFromNib();
        app->finishLaunching();
        return app;
    }

    // The first fan's minimum speed as the emulator holds it.
    static int minimumSpeed()
    {
        SmcConnection smc;
        const auto val = smc.read("F0Mn");
        return val ? static_cast<int>(_strtof(reinterpret_cast<const char*>(val->bytes), 2, 2))
                   : -1;
    }

    static void enter(Ventaro& app, const QByteArray& password)
    {
        app.ui().authpanel_user->setText(SudoRunner::currentAccount());
        app.ui().authpanel_pw->setText(QString::fromUtf8(password));
        app.authorizationPanel()->confirm();
    }

    QTemporaryDir m_dir;
    const Bundle m_bundle{qEnvironmentVariable("VENTARO_E2E_BUNDLE")};
    std::unique_ptr<Settings> m_settings;
    RecordingNotifier m_notifier;
    PresetDialogs m_dialogs;
    SudoRunner m_runner;
    MemoryKeyChain m_keychain;
};

TEST_F(AppFanControlEndToEnd, PasswordInThePanelWritesTheManualSpeed)
{
    const QByteArray password = qgetenv("VENTARO_E2E_PASSWORD");
    const int before = minimumSpeed();
    ASSERT_GT(before, 0);
    ASSERT_NE(before, 3000);

    // A wrong password writes nothing and keeps the panel up.
    auto app = startApp();
    app->manualControl()->apply();
    ASSERT_TRUE(app->ui().authpanel->isVisible());
    enter(*app, password + "x");
    QTRY_VERIFY_WITH_TIMEOUT(app->ui().authpanel_invalid->isVisibleTo(app->ui().authpanel), 10000);
    EXPECT_TRUE(app->ui().authpanel->isVisible());
    EXPECT_EQ(minimumSpeed(), before);

    // The right one closes the panel and writes "Minspeed1" through sudo.
    enter(*app, password);
    QTRY_COMPARE_WITH_TIMEOUT(minimumSpeed(), 3000, 10000);
    EXPECT_FALSE(app->ui().authpanel->isVisible());
    EXPECT_EQ(app->authorization()->status(), 0);

    // A value of the wrong size: the SMC refuses it, and the tool, exiting 0,
    // says so in its output. The write counts as failed.
    std::optional<PrivilegedWriter::Outcome> outcome;
    app->writer()->setKey_external(QStringLiteral("F0Mn"), QStringLiteral("1f"),
                                   [&outcome](PrivilegedWriter::Outcome o) { outcome = o; });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000);
    EXPECT_EQ(outcome, PrivilegedWriter::Outcome::Failed);
    EXPECT_EQ(minimumSpeed(), 3000);

    // An SMC that is gone (an emulator stopped): the tool, exiting 0 again, says
    // why on its standard error and fails the write on its standard output.
    // Nothing was written, and the write says so.
    PrivilegedWriter gone(m_runner, *app->authorization(), m_bundle.smcToolPath(),
                          QStringLiteral("emulator:ventaro-e2e-gone-%1").arg(::getpid()));
    QSignalSpy written(&gone, &PrivilegedWriter::written);
    outcome.reset();
    gone.setKey_external(QStringLiteral("F0Mn"), QStringLiteral("1f40"),
                         [&outcome](PrivilegedWriter::Outcome o) { outcome = o; });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000);
    EXPECT_EQ(outcome, PrivilegedWriter::Outcome::Failed);
    ASSERT_EQ(written.size(), 1);
    EXPECT_FALSE(written.at(0).at(2).toBool());
}

} // namespace
} // namespace ventaro::test
