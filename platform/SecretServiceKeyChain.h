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
#pragma once

#include "KeyChain.h"

using GCancellable = struct _GCancellable;

namespace ventaro {

class SecretServiceKeyChain : public KeyChain
{
    Q_OBJECT

public:
    explicit SecretServiceKeyChain(QObject* parent = nullptr);
    ~SecretServiceKeyChain() override;

    void load(const QString& account, LoadCallback done) override;
    void save(const QString& account, const QByteArray& password, SaveCallback done = {}) override;

private:
    GCancellable* m_cancellable;
};

} // namespace ventaro
