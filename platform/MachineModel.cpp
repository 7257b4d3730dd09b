// SPDX-License-Identifier: GPL-3.0-or-later
#include "MachineModel.h"

#include "SMC.h"

#include <QFile>

#include <array>

namespace ventaro {

QString modelFromSmc(io_connect_t connection)
{
    // No SMC connection: the caller falls back to DMI.
    if (connection == IO_OBJECT_NULL)
        return {};
    std::array<char, 128> buffer{};
    // The buffer is zeroed first, so a short answer is already terminated.
    if (SMCServiceModel(connection, buffer.data(), buffer.size()) != kIOReturnSuccess)
        return {};
    // Forces termination even when the backend filled all 128 bytes.
    buffer.back() = '\0';
    return QString::fromLatin1(buffer.data()).trimmed();
}

QString modelFromDmi(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // product_name is one short line; a bounded read keeps a bogus path harmless.
    return QString::fromLatin1(file.read(256)).trimmed();
}

QString lookUpComputerModel(io_connect_t connection, const QString& dmiPath)
{
    QString model = modelFromSmc(connection);
    // DMI is only asked when the SMC gave nothing, including an answer that was all blanks.
    if (model.isEmpty())
        model = modelFromDmi(dmiPath);
    return model;
}

ComputerModelCache::ComputerModelCache(std::function<QString()> lookup)
    : m_lookup(std::move(lookup))
{}

QString ComputerModelCache::model()
{
    // An empty answer is not stored, so each call repeats the lookup until one succeeds.
    if (m_model.isEmpty())
        m_model = m_lookup();
    return m_model;
}

} // namespace ventaro
