#include "AppTestSupport.h"

#include <QFile>

#include <cstring>

#include "Bundle.h"
#include "PropertyList.h"
#include "Settings.h"
#include "SmcBackend.h"
#include "VentaroGlobals.h"

namespace ventaro::test {

namespace {

class FakeSmcBackend : public smc::SmcBackend
{
public:
    explicit FakeSmcBackend(std::shared_ptr<FakeKeys> keys) : m_keys(std::move(keys)) {}

    kern_return_t call(const SMCKeyData& request, SMCKeyData& reply) override
    {
        char name[5];
        _ultostr(name, request.key);
        const auto it = m_keys->find(name);
        if (it == m_keys->end())
            return kIOReturnNotFound;
        const FakeKey& key = it->second;
        reply.key = request.key;
        switch (request.command) {
        case SMC_CMD_READ_KEYINFO:
            reply.dataSize = static_cast<std::uint32_t>(key.bytes.size());
            reply.dataType = SMCPackKey(key.type.c_str());
            return kIOReturnSuccess;
        case SMC_CMD_READ_BYTES:
            std::memcpy(reply.bytes, key.bytes.data(),
                        std::min(key.bytes.size(), sizeof reply.bytes));
            return kIOReturnSuccess;
        default:
            return kIOReturnUnsupported;
        }
    }

private:
    std::shared_ptr<FakeKeys> m_keys;
};

QVariantMap profile(const char* model, int fans, int low, int high, const char* tempKey = nullptr)
{
    QVariantMap p{{QStringLiteral("Machine"), QString::fromLatin1(model)},
                  {QStringLiteral("NumFans"), fans},
                  {QStringLiteral("Minspeed"), low},
                  {QStringLiteral("Maxspeed"), high}};
    if (tempKey)
        p.insert(QStringLiteral("TempKey"), QString::fromLatin1(tempKey));
    return p;
}

} // namespace

void installFakeSmc(std::shared_ptr<FakeKeys> keys)
{
    smc::setBackendFactoryOverride([keys](std::unique_ptr<smc::SmcBackend>& backend) {
        if (!keys)
            return kIOReturnNoDevice;
        backend = std::make_unique<FakeSmcBackend>(keys);
        return kIOReturnSuccess;
    });
}

void removeFakeSmc()
{
    smc::setBackendFactoryOverride({});
}

FakeKey fanSpeed(std::uint8_t high, std::uint8_t low)
{
    return {"fpe2", {high, low}};
}

FakeKey temperature(std::uint8_t high, std::uint8_t low)
{
    return {"sp78", {high, low}};
}

QVariantList testMachines()
{
    return {profile("MacBookPro8,1", 1, 2000, 6200), profile("MacBookPro10,1", 2, 2000, 6000),
            profile("MacBookPro11,1", 2, 2000, 6200, "TCXC"),
            profile("MacBookAir3,1", 1, 1200, 6200)};
}

void AppFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    Bundle::setMainRoot(QStringLiteral(VENTARO_TEST_BUNDLE_DIR));
    QFile list(m_dir.filePath(QStringLiteral("Machines.plist")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(toPropertyList(testMachines()));
}

void AppFixture::TearDown()
{
    stop();
    // The process-wide state must not outlive the store it points to.
    globals().defaults = nullptr;
    m_settings.reset();
    removeFakeSmc();
}

QString AppFixture::settingsPath() const
{
    return m_dir.filePath(QStringLiteral("settings.plist"));
}

void AppFixture::start(const QString& model, const QVariantMap& stored)
{
    stop();
    m_settings.reset();
    if (!stored.isEmpty()) {
        Settings seed(settingsPath());
        for (auto it = stored.begin(); it != stored.end(); ++it)
            seed.setObject(it.key(), it.value());
        ASSERT_TRUE(seed.synchronize());
    }
    m_settings = std::make_unique<Settings>(settingsPath());
    installFakeSmc(keys);
    Ventaro::initialize({m_dir.filePath(QStringLiteral("Machines.plist")),
                         [model] { return model; }, m_settings.get()});
    app = std::make_unique<Ventaro>(Ventaro::Services{&notifier, &dialogs});
    ASSERT_TRUE(app->isLoaded()) << app->loadError().toStdString();
    app->setTerminationRequest([this] { ++terminationRequests; });
    app->awakeFromNib();
}

void AppFixture::stop()
{
    app.reset();
}

QVariantMap AppFixture::storedOnDisk() const
{
    m_settings->synchronize();
    Settings reread(settingsPath());
    return reread.storedValues();
}

} // namespace ventaro::test
