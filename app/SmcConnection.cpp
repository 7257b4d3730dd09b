/*
 * Holds one handle to the SMC service for reading. The constructor opens it and shortens the call
 * timeout. A read sends all its keys in one exchange and returns one optional per key. Each
 * exchange also records whether the SMC still answers, and only a change of that state is logged.
 * A handle of 0 means closed.
 */
#include "SmcConnection.h"

#include <algorithm>
#include <vector>

#include "Logging.h"

namespace ventaro {

SmcConnection::SmcConnection()
{
    // On failure the handle is reset to 0, so isOpen is false and reads return empty values
    // without calling the SMC.
    if (SMCOpen(&m_handle) != kIOReturnSuccess) {
        m_handle = 0;
        qCWarning(lcSmc) << "no SMC service: every reading will show 0."
                         << "Set VENTARO_SMC=applesmc:DIR or emulator:NAME to choose one.";
        return;
    }
    // A failure here is only logged; the connection stays open with the default timeout.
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
    // Resetting to 0 makes a second close, or the destructor after an explicit close, do nothing.
    if (m_handle != 0)
        SMCClose(m_handle);
    m_handle = 0;
}

std::optional<SMCVal> SmcConnection::read(const QByteArray& key)
{
    // Reading a single key goes through the batch path, so it is counted for answering like any
    // other read. values has one entry per key, so constFirst always has an element.
    return read(QList<QByteArray>{key}).constFirst();
}

QList<std::optional<SMCVal>> SmcConnection::read(const QList<QByteArray>& keys)
{
    QList<std::optional<SMCVal>> values(keys.size());
    // values starts as one empty optional per key, so an early return gives one empty result per
    // key. Once m_silentThisPass is set, the SMC is not asked again.
    if (m_handle == 0 || m_silentThisPass || keys.isEmpty())
        return values;
    std::vector<const char*> names;
    for (const QByteArray& key : keys)
        names.push_back(key.constData());
    std::vector<SMCVal> vals(names.size());
    std::vector<kern_return_t> results(names.size());
    SMCReadKeys2(names.data(), vals.data(), results.data(), names.size(), m_handle);
    // One verdict for the exchange: a key known to be absent is answered
    // without asking the SMC, which says nothing of whether it still answers.
    noteAnswered(std::find(results.begin(), results.end(), kIOReturnNotResponding) ==
                 results.end());
    // Results keep the order of keys. Only a successful key gets a value; a failed key stays empty
    // and is logged at debug level.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (results[index] == kIOReturnSuccess) {
            values[i] = vals[index];
        } else {
            qCDebug(lcSmc, "reading %s failed: %08x (%s)", names[index],
                    static_cast<unsigned>(results[index]), SMCReturnCodeText(results[index]));
        }
    }
    return values;
}

// Logs only transitions: repeated silent exchanges give a single warning, and the first answer
// after them gives a single info line. Any silent exchange sets m_silentThisPass.
void SmcConnection::noteAnswered(bool answered)
{
    if (!answered) {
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
