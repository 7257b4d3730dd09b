// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppTestSupport.h"

#include <QFile>
#include <QLineEdit>

#include "Authorization.h"
#include "AuthorizationPanel.h"
#include "PropertyList.h"
#include "Settings.h"
#include "SmcBackend.h"

namespace ventaro::test {

namespace {

// A `low` below 0 leaves "Minspeed" out, as a damaged list may.
QVariantMap profile(const char* model, int fans, int low, int high, const char* tempKey = nullptr)
{
    // Every profile has "Machine", "NumFans" and "Maxspeed". For example, profile("MacBookPro5,1",
    // 2, -1, 6000) gets neither "Minspeed" nor "TempKey".
    QVariantMap p{{QStringLiteral("Machine"), QString::fromLatin1(model)},
                  {QStringLiteral("NumFans"), fans},
                  {QStringLiteral("Maxspeed"), high}};
    if (low >= 0)
        p.insert(QStringLiteral("Minspeed"), low);
    if (tempKey)
        p.insert(QStringLiteral("TempKey"), QString::fromLatin1(tempKey));
    return p;
}

void installFakeSmc(std::shared_ptr<FakeSmcState> state)
{
    // The lambda holds its own copy of the shared_ptr. Each backend opened is therefore built on
    // the same FakeSmcState, and keys a test changes after start are still reached through it.
    smc::setBackendFactoryOverride([state](std::unique_ptr<smc::SmcBackend>& backend) {
        // A null state makes the factory report no device, so opening the service fails and the
        // application finds no SMC.
        if (!state)
            return kIOReturnNoDevice;
        backend = std::make_unique<smc::testing::FakeSmc>(state);
        return kIOReturnSuccess;
    });
}

} // namespace

FakeKey fanSpeed(std::uint8_t high, std::uint8_t low)
{
    // The high byte comes first. SteadyMachineFixture passes 0x1F, 0x40 for a fan at 2000 rpm.
    return {"fpe2", {high, low}};
}

FakeKey temperature(std::uint8_t high, std::uint8_t low)
{
    // SteadyMachineFixture passes temperature(40, 0) for a CPU at 40 °C.
    return {"sp78", {high, low}};
}

QVariantList testMachines()
{
    return {profile("MacBookPro8,1", 1, 2000, 6200), profile("MacBookPro10,1", 2, 2000, 6000),
            profile("MacBookPro11,1", 2, 2000, 6200, "TCXC"),
            profile("MacBookAir3,1", 1, 1200, 6200), profile("MacBookPro5,1", 2, -1, 6000)};
}

void AppFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    // The list goes into the temporary directory, whose path start gives to the controller as its
    // machine list.
    QFile list(m_dir.filePath(QStringLiteral("Machines.plist")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(toPropertyList(testMachines()));
}

Bundle bundleWithAddresses()
{
    Bundle bundle(QStringLiteral(VENTARO_TEST_BUNDLE_DIR));
    bundle.setInfoValue(QStringLiteral("VentaroHomepageURL"),
                        QStringLiteral("https://ventaro.org/"));
    bundle.setInfoValue(QStringLiteral("VentaroDonationURL"),
                        QStringLiteral("https://ventaro.org/donate"));
    return bundle;
}

void AppFixture::TearDown()
{
    // The controller gets a raw pointer to m_settings, so it is destroyed before the store. The
    // SMC override and service choice are process-wide, so they are cleared for the next test.
    stop();
    m_settings.reset();
    smc::setBackendFactoryOverride({});
    smc::selectService({});
}

QString AppFixture::settingsPath() const
{
    return m_dir.filePath(QStringLiteral("settings.plist"));
}

void AppFixture::start(const QString& model, const QVariantMap& stored)
{
    // A second start in one test ends the earlier controller before its settings store is
    // replaced.
    stop();
    m_settings.reset();
    if (!stored.isEmpty()) {
        // A separate store writes `stored` to disk, so the controller's store reads it as values
        // from an earlier run.
        Settings seed(settingsPath());
        for (auto it = stored.begin(); it != stored.end(); ++it)
            seed.setObject(it.key(), it.value());
        ASSERT_TRUE(seed.synchronize());
    }
    m_settings = std::make_unique<Settings>(settingsPath());
    if (smcService.isEmpty()) {
        installFakeSmc(smc);
    } else {
        // A named service replaces the fake, so any override left by an earlier start is cleared
        // first.
        smc::setBackendFactoryOverride({});
        smc::selectService(smcService.toStdString());
    }
    // The lambdas read `now` and `browserOpens` through `this` at each call, so a test can change
    // them after start.
    app = std::make_unique<Ventaro>(Ventaro::Environment{
        m_settings.get(), &bundle, &notifier, &dialogs, &runner, &keychain, &powerEvents,
        &powerSources, m_dir.filePath(QStringLiteral("Machines.plist")), [model] { return model; },
        autostartDir(), [this] { return now; },
        [this](const QUrl& url) {
            // The page is recorded even when browserOpens makes the open fail.
            openedPages.append(url);
            return browserOpens;
        },
        updateFeed, &trayHosts, systemService});
    ASSERT_TRUE(app->isLoaded()) << app->loadError().toStdString();
    app->setTerminationRequest([this] { ++terminationRequests; });
    app->awakeFromNib();
    app->finishLaunching();
}

void AppFixture::authorize()
{
    app->authorization()->askForPassword();
    app->ui().authpanel_user->setText(QStringLiteral("me"));
    app->ui().authpanel_pw->setText(QStringLiteral("secret"));
    app->authorizationPanel()->confirm();
    runner.runs.clear();
}

QStringList AppFixture::writes() const
{
    return runner.writes();
}

void AppFixture::stop()
{
    app.reset();
}

QString AppFixture::autostartDir() const
{
    return m_dir.filePath(QStringLiteral("autostart"));
}

QVariantMap AppFixture::storedOnDisk() const
{
    // Values still pending in the controller's store are written out first; otherwise the fresh
    // store would read older contents.
    m_settings->synchronize();
    Settings reread(settingsPath());
    return reread.storedValues();
}

} // namespace ventaro::test
