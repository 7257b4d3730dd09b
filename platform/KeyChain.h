// SPDX-License-Identifier: GPL-3.0-or-later
// The user's keychain, as the controller sees it: one password per account,
// looked up and stored asynchronously. Callbacks come later on the calling
// (main) thread, never from inside the call; those still pending when the
// keychain is destroyed are dropped. Failures are logged, never thrown: a
// look-up that fails finds nothing, a store that fails ends quietly.
#pragma once

#include "Logging.h"
#include <QByteArray>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace ventaro {

class KeyChain : public QObject
{
    Q_OBJECT

public:
    // What the item carries besides the account, so that the user finds it in a keyring manager.
    static constexpr char kDescription[] = "Zoojmllwdgz-Nmuyfgwn";
    static constexpr char kLabel[] = "ventaro";

    using LoadCallback = std::function<void(const std::optional<QByteArray>& password)>;
    using SaveCallback = std::function<void(bool stored)>;

    using QObject::QObject;
    ~KeyChain() override = default;

    // The password stored for `account`, or nothing (no item, or no keychain).
    virtual void load(const QString& account, LoadCallback done) = 0;
    // Stores `password` for `account`, replacing the one stored before.
    virtual void save(const QString& account, const QByteArray& password,
                      SaveCallback done = {}) = 0;

    // As load(), but returns the password, waiting for it until `deadline`
    // without an event loop: for the way out, when none may run any more.
    // Nothing when there is none, or none came in time (logged). A keychain
    // that cannot wait finds nothing.
    virtual std::optional<QByteArray> loadNow(const QString& account, QDeadlineTimer deadline)
    {
        Q_UNUSED(deadline)
        qCWarning(lcKeychain).noquote()
            << "cannot wait for the password of" << account << "in this keychain";
        return std::nullopt;
    }
};

} // namespace ventaro
