#include "SmcConnection.h"

#include "Logging.h"

namespace ventaro {

SmcConnection::SmcConnection()
{
    if (SMCOpen(&m_handle) != kIOReturnSuccess) {
        m_handle = 0;
        qCWarning(lcSmc) << "no SMC service: every reading will show 0."
                         << "Set VENTARO_SMC=applesmc:DIR or emulator:NAME to choose one.";
        return;
    }
    if (const kern_return_t set = SMCServiceSetTimeout(m_handle, kCallTimeoutMs);
        set != kIOReturnSuccess)
        qCWarning(lcSmc,
                  "cannot shorten the SMC's timeout (%08x): a stalled SMC will hold the "
                  "window for seconds",
                  static_cast<unsigned>(set));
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
    if (m_handle == 0 || m_silentThisPass)
        return std::nullopt;
    SMCVal val{};
    const kern_return_t result = SMCReadKey2(key.constData(), &val, m_handle);
    noteAnswered(result);
    if (result != kIOReturnSuccess) {
        qCDebug(lcSmc, "reading %s failed: %08x (%s)", key.constData(),
                static_cast<unsigned>(result), SMCReturnCodeText(result));
        return std::nullopt;
    }
    return val;
}

void SmcConnection::noteAnswered(kern_return_t result)
{
    if (result == kIOReturnNotResponding) {
        m_silentThisPass = true;
        if (m_answering)
            qCWarning(lcSmc) << "the SMC stopped answering: readings show as unknown meanwhile";
        m_answering = false;
    } else if (!m_answering) {
        qCInfo(lcSmc) << "the SMC answers again";
        m_answering = true;
    }
}

} // namespace ventaro
