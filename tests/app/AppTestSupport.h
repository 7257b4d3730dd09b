// SPDX-License-Identifier: GPL-3.0-or-later
// Shared fixtures of the application tests: an SMC inside the process with
// chosen bytes, a machine list, a private settings store, a recording notifier
// and dialogs that answer by themselves.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "Bundle.h"
#include "Dialogs.h"
#include "FakePowerEvents.h"
#include "FakePowerSources.h"
#include "FakeSmc.h"
#include "FakeTrayHosts.h"
#include "MemoryKeyChain.h"
#include "RecordingNotifier.h"
#include "RecordingRunner.h"
#include "Settings.h"
#include "Ventaro.h"

namespace ventaro::test {

using smc::testing::FakeKey;
using smc::testing::FakeSmcState;

FakeKey fanSpeed(std::uint8_t high, std::uint8_t low);
FakeKey temperature(std::uint8_t high, std::uint8_t low);

class PresetDialogs : public Dialogs
{
public:
    struct Alert
    {
        QString message, informativeText;
        QStringList buttons;
    };
    int answer = 0;
    std::vector<Alert> alerts;
    // Runs while an alert is up, as the user or the system would.
    std::function<void()> whileShown;
    bool interrupted = false;

    int runAlert(QWidget*, const QString& message, const QString& informativeText,
                 const QStringList& buttons) override
    {
        if (interrupted)
            return kInterrupted;
        alerts.push_back({message, informativeText, buttons});
        if (whileShown)
            whileShown();
        return interrupted ? kInterrupted : answer;
    }
    void interrupt() override { interrupted = true; }
};

// The messages of one logging category while it lives.
class LogCapture
{
public:
    explicit LogCapture(const char* category) : m_category(category)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // How many messages so far contain `text`.
    qsizetype count(const char* text) const
    {
        return messages.filter(QString::fromUtf8(text)).size();
    }

    QStringList messages;

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        if (s_current && context.category && s_current->m_category == context.category)
            s_current->messages.append(text);
    }

    static inline LogCapture* s_current = nullptr;
    QByteArray m_category;
    QtMessageHandler m_previous = nullptr;
};

// A machine list for the tests: two one-fan and three two-fan models, one of
// them without "TC0D" (its profile names "TCXC") and one without "Minspeed"
// ("MacBookPro5,1").
QVariantList testMachines();

// The build's bundle with a home page and a donation page, which the shipped
// Info.plist does not name.
Bundle bundleWithAddresses();

// Starts the application afresh for one test: a private settings file, the test
// machine list and the build's bundle, then the controller.
class AppFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Class initialisation and controller for `model`; `stored` is put into the
    // settings file first. Set `smc` before to choose the SMC's contents; with
    // `smc` null no SMC is found.
    void start(const QString& model, const QVariantMap& stored = {});
    // Confirms the authorization panel with an account and password the runner
    // accepts, and forgets the writes made so far.
    void authorize();
    // The writes the runner was asked to make, in order, as "KEY=VALUE".
    QStringList writes() const;
    // Ends the controller, keeping the settings file.
    void stop();
    // The settings as a new store reads them from disk.
    QVariantMap storedOnDisk() const;
    Settings& settings() const { return *m_settings; }

    QString settingsPath() const;

    std::shared_ptr<FakeSmcState> smc = std::make_shared<FakeSmcState>();
    // The SMC as VENTARO_SMC names one ("emulator:SOCKET"), in place of `smc`;
    // empty: `smc`.
    QString smcService;
    RecordingNotifier notifier;
    PresetDialogs dialogs;
    RecordingRunner runner;
    MemoryKeyChain keychain;
    FakePowerEvents powerEvents;
    FakePowerSources powerSources;
    // The offscreen platform has no tray: none until a test puts one up.
    FakeTrayHosts trayHosts;
    // The system service the application watches; none: it is not looked for.
    SystemService* systemService = nullptr;
    // The build's bundle, with the web addresses its Info.plist leaves out.
    Bundle bundle = bundleWithAddresses();
    std::unique_ptr<Ventaro> app;
    int terminationRequests = 0;
    // The clock the application reads, and the pages it opened (or, without a
    // browser, failed to).
    QDateTime now = QDateTime::currentDateTime();
    QList<QUrl> openedPages;
    // The appcast the application is given; empty: none, and no update checks.
    QUrl updateFeed;
    bool browserOpens = true;
    // The login items' folder the application keeps.
    QString autostartDir() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
};

// Both fans at 2000 rpm and the CPU at 40 °C; the runner answers at once.
class SteadyMachineFixture : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        runner.immediate = true;
        smc->keys["F0Ac"] = fanSpeed(0x1F, 0x40);
        smc->keys["F1Ac"] = fanSpeed(0x1F, 0x40);
        smc->keys["TC0D"] = temperature(40, 0);
    }
};

} // namespace ventaro::test
