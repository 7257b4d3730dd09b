// Shared fixtures of the application tests: an SMC inside the process with
// chosen bytes, a machine list, a private settings store, a recording notifier
// and dialogs that answer by themselves.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Dialogs.h"
#include "Notifier.h"
#include "Settings.h"
#include "Ventaro.h"

namespace ventaro::test {

// Keys and their value bytes; the type only matters for key info.
struct FakeKey
{
    std::string type;
    std::vector<std::uint8_t> bytes;
};
using FakeKeys = std::map<std::string, FakeKey>;

// Serves `keys` as the SMC of every connection opened from now on. Changes to
// the map are seen by the next read. Without keys (nullptr) no SMC is found.
void installFakeSmc(std::shared_ptr<FakeKeys> keys);
void removeFakeSmc();

FakeKey fanSpeed(std::uint8_t high, std::uint8_t low);
FakeKey temperature(std::uint8_t high, std::uint8_t low);

class RecordingNotifier : public Notifier
{
public:
    struct Notice
    {
        QString title, description, name;
        int priority;
        bool sticky;
    };

    bool installed = true;
    bool running = true;
    std::vector<QVariantMap> registrations;
    std::vector<Notice> notices;

    bool isInstalled() const override { return installed; }
    bool isRunning() const override { return running; }
    void registerApplication(const QVariantMap& registration) override
    {
        registrations.push_back(registration);
    }
    void notify(const QString& title, const QString& description, const QString& name, int priority,
                bool sticky) override
    {
        notices.push_back({title, description, name, priority, sticky});
    }
};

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

    int runAlert(QWidget*, const QString& message, const QString& informativeText,
                 const QStringList& buttons) override
    {
        alerts.push_back({message, informativeText, buttons});
        return answer;
    }
};

// A machine list for the tests: two one-fan and two two-fan models, one of
// them without "TC0D" (its profile names "TCXC").
QVariantList testMachines();

// Starts the application afresh for one test: class initialisation with a
// private settings file and the test machine list, then the controller.
class AppFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Class initialisation and controller for `model`; `stored` is put into the
    // settings file first. Set `keys` before to choose the SMC's contents.
    void start(const QString& model, const QVariantMap& stored = {});
    // Ends the controller, keeping the settings file.
    void stop();
    // The settings as a new store reads them from disk.
    QVariantMap storedOnDisk() const;
    Settings& settings() const { return *m_settings; }

    QString settingsPath() const;

    std::shared_ptr<FakeKeys> keys = std::make_shared<FakeKeys>();
    RecordingNotifier notifier;
    PresetDialogs dialogs;
    std::unique_ptr<Ventaro> app;
    int terminationRequests = 0;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
};

} // namespace ventaro::test
