#include "SecretServiceKeyChain.h"

#include <QPointer>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace ventaro {

namespace {

const SecretSchema* schema()
{
    static const SecretSchema instance = [] {
        SecretSchema s{};
        s.name = "org.ventaro.Password";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"description", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &instance;
}

// What a pending call needs when libsecret answers; deleted then.
template <typename Callback> struct Pending
{
    QPointer<QObject> owner; // null once the keychain is gone: the answer is dropped
    QString account;
    Callback done;
};

QString message(const GError* error)
{
    return QString::fromUtf8(error->message);
}

void loaded(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Pending<KeyChain::LoadCallback>> pending(
        static_cast<Pending<KeyChain::LoadCallback>*>(data));
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_finish(result, &error);
    std::optional<QByteArray> password;
    if (value != nullptr) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        password = QByteArray(bytes, static_cast<qsizetype>(length));
        secret_value_unref(value);
    } else if (error != nullptr) {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            qCWarning(lcKeychain).noquote() << "cannot look up the password of" << pending->account
                                            << "in the keychain:" << message(error);
        }
        g_error_free(error);
    } else {
        qCInfo(lcKeychain).noquote() << "no password of" << pending->account << "in the keychain";
    }
    if (pending->owner && pending->done) {
        pending->done(password);
    }
}

void stored(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Pending<KeyChain::SaveCallback>> pending(
        static_cast<Pending<KeyChain::SaveCallback>*>(data));
    GError* error = nullptr;
    const bool ok = secret_password_store_finish(result, &error) != FALSE;
    if (error != nullptr) {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            qCWarning(lcKeychain).noquote() << "cannot store the password of" << pending->account
                                            << "in the keychain:" << message(error);
        }
        g_error_free(error);
    } else {
        qCInfo(lcKeychain).noquote()
            << "stored the password of" << pending->account << "in the keychain";
    }
    if (pending->owner && pending->done) {
        pending->done(ok);
    }
}

} // namespace

SecretServiceKeyChain::SecretServiceKeyChain(QObject* parent)
    : KeyChain(parent), m_cancellable(g_cancellable_new())
{}

SecretServiceKeyChain::~SecretServiceKeyChain()
{
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
}

void SecretServiceKeyChain::load(const QString& account, LoadCallback done)
{
    auto* pending = new Pending<LoadCallback>{this, account, std::move(done)};
    secret_password_lookup(schema(), m_cancellable, &loaded, pending, "account",
                           account.toUtf8().constData(), "description", kDescription, nullptr);
}

void SecretServiceKeyChain::save(const QString& account, const QByteArray& password,
                                 SaveCallback done)
{
    auto* pending = new Pending<SaveCallback>{this, account, std::move(done)};
    // libsecret copies the bytes into its own memory, which it wipes when done.
    SecretValue* value =
        secret_value_new(password.constData(), static_cast<gssize>(password.size()), "text/plain");
    secret_password_store_binary(schema(), SECRET_COLLECTION_DEFAULT, kLabel, value, m_cancellable,
                                 &stored, pending, "account", account.toUtf8().constData(),
                                 "description", kDescription, nullptr);
    secret_value_unref(value);
}

} // namespace ventaro
