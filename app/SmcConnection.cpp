#include "SmcConnection.h"

#include "Logging.h"

namespace ventaro {

SmcConnection::SmcConnection()
{
    if (SMCOpen(&m_handle) != kIOReturnSuccess) {
        m_handle = 0;
        qCWarning(lcSmc) << "no SMC service: every reading will show 0."
                         << "Set VENTARO_SMC=applesmc:DIR or emulator:NAME to choose one.";
    }
}

SmcConnection::~SmcConnection()
{
    close();
}

void SmcConnection::close()
{
    if (m_handle != 0)
        SMCClose(m_handle);
    m_handle = 0;
}

std::optional<SMCVal> SmcConnection::read(const QByteArray& key)
{
    if (m_handle == 0)
        return std::nullopt;
    SMCVal val{};
    const kern_return_t result = SMCReadKey2(key.constData(), &val, m_handle);
    if (result != kIOReturnSuccess) {
        qCDebug(lcSmc, "reading %s failed: %08x (%s)", key.constData(),
                static_cast<unsigned>(result), SMCReturnCodeText(result));
        return std::nullopt;
    }
    return val;
}

} // namespace ventaro
