// SPDX-License-Identifier: GPL-3.0-or-later
// KeyChain on the Secret Service (gnome-keyring, KeePassXC, ...) through libsecret.
//
// One item per account in the default collection: label "ventaro", attributes
// "account" (the account name) and "description" ("Zoojmllwdgz-Nmuyfgwn"), the
// password's bytes as the secret (content type text/plain). libsecret is used
// directly because QtKeychain names the item after its service and keeps its own
// attributes ("user", "server", "type"), so it cannot make this item. Items are
// matched by the two attributes only (not by schema name), so one made by hand
// with secret-tool is found too. There is no fallback to any file: without a
// Secret Service nothing is stored. Failures are logged in "ventaro.keychain".
//
// libsecret reports on GLib's main context, which Qt's event loop runs on Linux
// (its default GLib event dispatcher; QT_NO_GLIB would leave callbacks unanswered).
//
// libsecret and what it pulls in (GIO, GObject and theirs) are loaded with dlopen
// on the first look-up or store, not at start: many users never use the keychain.
// Without the library every call answers as without a Secret Service, and the
// reason is logged once.
#pragma once

#include "KeyChain.h"

#include <QByteArray>

using GCancellable = struct _GCancellable;

namespace ventaro {

struct SecretLibrary;

class SecretServiceKeyChain : public KeyChain
{
    Q_OBJECT

public:
    static constexpr char kLibrary[] = "libsecret-1.so.0";

    // `libraryFile` is what dlopen is given; only tests name another.
    explicit SecretServiceKeyChain(QObject* parent = nullptr, QByteArray libraryFile = kLibrary);
    ~SecretServiceKeyChain() override;

    void load(const QString& account, LoadCallback done) override;
    void save(const QString& account, const QByteArray& password, SaveCallback done = {}) override;
    // Asks on a thread of its own, so that the wait runs no event loop here.
    std::optional<QByteArray> loadNow(const QString& account, QDeadlineTimer deadline) override;

private:
    // The loaded library, with m_cancellable made; null when it cannot be loaded.
    const SecretLibrary* library();

    QByteArray m_libraryFile;
    GCancellable* m_cancellable = nullptr; // made on the first call, from the loaded library
};

} // namespace ventaro
