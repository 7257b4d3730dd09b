// SPDX-License-Identifier: GPL-3.0-or-later
#include "RefusedPassword.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace ventaro {

// The salt is drawn once per object from the system's random source, so the same account and
// password give a different digest in each object and each process.
RefusedPassword::RefusedPassword()
{
    std::array<quint32, 4> salt{};
    QRandomGenerator::system()->fillRange(salt.data(), salt.size());
    m_salt = QByteArray(reinterpret_cast<const char*>(salt.data()),
                        static_cast<qsizetype>(sizeof(salt)));
}

// SHA-256 over the salt, the account in UTF-8, a zero byte, then the password; remember and
// isRefused both hash through here, so they agree only within one object.
QByteArray RefusedPassword::digest(const QString& account, const QByteArray& password) const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(m_salt);
    hash.addData(account.toUtf8());
    // Apart from the account, so that no other pair of texts gives the same bytes.
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(password);
    return hash.result();
}

// Only one refusal is kept: remembering another pair replaces the first, and remembering the same
// pair again returns false.
bool RefusedPassword::remember(const QString& account, const QByteArray& password)
{
    QByteArray refused = digest(account, password);
    const bool isNew = refused != m_refused;
    m_refused = std::move(refused);
    return isNew;
}

bool RefusedPassword::isRefused(const QString& account, const QByteArray& password) const
{
    // An empty m_refused means nothing was refused yet, and the check skips hashing then.
    return !m_refused.isEmpty() && digest(account, password) == m_refused;
}

} // namespace ventaro
