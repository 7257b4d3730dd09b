// SPDX-License-Identifier: GPL-3.0-or-later
// A KeyChain for tests: passwords in a map, every call recorded, answers on the
// next turn of the event loop as the real keychain gives them. `available`
// false behaves like a desktop without a Secret Service.
#pragma once

#include "KeyChain.h"

#include <QList>
#include <QMap>
#include <QTimer>

namespace ventaro {

class MemoryKeyChain : public KeyChain
{
public:
    using KeyChain::KeyChain;

    void load(const QString& account, LoadCallback done) override
    {
        loads.append(account);
        const std::optional<QByteArray> password = available && passwords.contains(account)
                                                       ? std::optional(passwords.value(account))
                                                       : std::nullopt;
        QTimer::singleShot(0, this, [done, password] {
            if (done) {
                done(password);
            }
        });
    }

    std::optional<QByteArray> loadNow(const QString& account, QDeadlineTimer) override
    {
        loads.append(account);
        if (available && passwords.contains(account))
            return passwords.value(account);
        return std::nullopt;
    }

    void save(const QString& account, const QByteArray& password, SaveCallback done = {}) override
    {
        saves.append(account);
        if (available) {
            passwords.insert(account, password);
        }
        QTimer::singleShot(0, this, [done, ok = available] {
            if (done) {
                done(ok);
            }
        });
    }

    bool available = true;
    QMap<QString, QByteArray> passwords;
    QStringList loads;
    QStringList saves;
};

} // namespace ventaro
