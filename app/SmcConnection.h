// The application's own connection to the SMC, for reading: opened when made,
// closed when closed or destroyed.
#pragma once

#include <QByteArray>

#include <optional>

#include "SMC.h"

namespace ventaro {

class SmcConnection
{
public:
    // Opens the SMC service; a failure is logged and every read then fails.
    SmcConnection();
    ~SmcConnection();
    SmcConnection(const SmcConnection&) = delete;
    SmcConnection& operator=(const SmcConnection&) = delete;

    bool isOpen() const { return m_handle != 0; }
    io_connect_t handle() const { return m_handle; }
    void close();

    // The key's value, or nothing when it cannot be read (no connection, no such
    // key, an SMC that does not answer).
    std::optional<SMCVal> read(const QByteArray& key);

private:
    io_connect_t m_handle = 0;
};

} // namespace ventaro
