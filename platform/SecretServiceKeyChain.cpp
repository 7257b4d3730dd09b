// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecretServiceKeyChain.h"

#include <QPointer>

#include <dlfcn.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace ventaro {

// The functions this file calls, from libsecret's handle: GIO's, GObject's and GLib's
// are found through it too, since libsecret depends on those libraries. The types
// come from the headers, so a call that does not match its declaration does not compile.
struct SecretLibrary
{
    decltype(&secret_password_lookup) passwordLookup = nullptr;
    decltype(&secret_password_lookup_binary_finish) passwordLookupBinaryFinish = nullptr;
    decltype(&secret_password_store_binary) passwordStoreBinary = nullptr;
    decltype(&secret_password_store_finish) passwordStoreFinish = nullptr;
    decltype(&secret_value_new) valueNew = nullptr;
    decltype(&secret_value_get) valueGet = nullptr;
    decltype(&secret_value_unref) valueUnref = nullptr;
    decltype(&g_cancellable_new) cancellableNew = nullptr;
    decltype(&g_cancellable_cancel) cancellableCancel = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;
    decltype(&g_io_error_quark) ioErrorQuark = nullptr;
    decltype(&g_error_matches) errorMatches = nullptr;
    decltype(&g_error_free) errorFree = nullptr;
    // Optional: older libraries lack it, and then only loadNow finds nothing.
    decltype(&secret_password_lookup_binary_sync) passwordLookupBinarySync = nullptr;

    // Process-wide, one per file name: once loaded, libsecret stays (GLib keeps its
    // types registered, and a cancelled call still answers after its keychain is gone),
    // so the handle belongs to the process rather than to a keychain, and a library
    // that cannot be loaded is reported once, not on every call.
    static const SecretLibrary* get(const QByteArray& file)
    {
        // Never destroyed: the way out may look a password up after the process's
        // static objects have begun to go.
        static auto* mutex = new std::mutex;
        static auto* loaded = new std::map<QByteArray, std::unique_ptr<const SecretLibrary>>;
        const std::lock_guard lock(*mutex);
        auto [entry, added] = loaded->try_emplace(file);
        if (added) {
            entry->second = open(file);
        }
        return entry->second.get();
    }

private:
    static std::unique_ptr<const SecretLibrary> open(const QByteArray& file)
    {
        void* handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            warn(dlerror());
            return nullptr;
        }
        auto library = std::make_unique<SecretLibrary>();
        if (!library->resolve(handle)) {
            warn(dlerror());
            dlclose(handle); // nothing of it was called yet
            return nullptr;
        }
        return library;
    }

    bool resolve(void* handle)
    {
        return resolve(handle, "secret_password_lookup", passwordLookup) &&
               resolve(handle, "secret_password_lookup_binary_finish",
                       passwordLookupBinaryFinish) &&
               resolve(handle, "secret_password_store_binary", passwordStoreBinary) &&
               resolve(handle, "secret_password_store_finish", passwordStoreFinish) &&
               resolve(handle, "secret_value_new", valueNew) &&
               resolve(handle, "secret_value_get", valueGet) &&
               resolve(handle, "secret_value_unref", valueUnref) &&
               resolve(handle, "g_cancellable_new", cancellableNew) &&
               resolve(handle, "g_cancellable_cancel", cancellableCancel) &&
               resolve(handle, "g_object_unref", objectUnref) &&
               resolve(handle, "g_io_error_quark", ioErrorQuark) &&
               resolve(handle, "g_error_matches", errorMatches) &&
               resolve(handle, "g_error_free", errorFree) && resolveOptional(handle);
    }

    bool resolveOptional(void* handle)
    {
        resolve(handle, "secret_password_lookup_binary_sync", passwordLookupBinarySync);
        return true;
    }

    template <typename Function>
    static bool resolve(void* handle, const char* name, Function& function)
    {
        function = reinterpret_cast<Function>(dlsym(handle, name));
        return function != nullptr;
    }

    static void warn(const char* reason)
    {
        qCWarning(lcKeychain).noquote()
            << "cannot load the Secret Service library, so no password is kept in the keychain:"
            << QString::fromLocal8Bit(reason);
    }
};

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
    const SecretLibrary& secret;
    QPointer<QObject> owner; // null once the keychain is gone: the answer is dropped
    QString account;
    Callback done;
};

QString message(const GError* error)
{
    return QString::fromUtf8(error->message);
}

bool cancelled(const SecretLibrary& secret, const GError* error)
{
    return secret.errorMatches(error, secret.ioErrorQuark(), G_IO_ERROR_CANCELLED) != FALSE;
}

void loaded(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Pending<KeyChain::LoadCallback>> pending(
        static_cast<Pending<KeyChain::LoadCallback>*>(data));
    const SecretLibrary& secret = pending->secret;
    GError* error = nullptr;
    SecretValue* value = secret.passwordLookupBinaryFinish(result, &error);
    std::optional<QByteArray> password;
    if (value != nullptr) {
        gsize length = 0;
        const gchar* bytes = secret.valueGet(value, &length);
        password = QByteArray(bytes, static_cast<qsizetype>(length));
        secret.valueUnref(value);
    } else if (error != nullptr) {
        if (!cancelled(secret, error)) {
            qCWarning(lcKeychain).noquote() << "cannot look up the password of" << pending->account
                                            << "in the keychain:" << message(error);
        }
        secret.errorFree(error);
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
    const SecretLibrary& secret = pending->secret;
    GError* error = nullptr;
    const bool ok = secret.passwordStoreFinish(result, &error) != FALSE;
    if (error != nullptr) {
        if (!cancelled(secret, error)) {
            qCWarning(lcKeychain).noquote() << "cannot store the password of" << pending->account
                                            << "in the keychain:" << message(error);
        }
        secret.errorFree(error);
    } else {
        qCInfo(lcKeychain).noquote()
            << "stored the password of" << pending->account << "in the keychain";
    }
    if (pending->owner && pending->done) {
        pending->done(ok);
    }
}

// The answer without the library: later, as every answer comes, and dropped with the keychain.
template <typename Callback, typename Answer>
void answerLater(QObject* owner, Callback done, Answer answer)
{
    QMetaObject::invokeMethod(
        owner,
        [done = std::move(done), answer] {
            if (done) {
                done(answer);
            }
        },
        Qt::QueuedConnection);
}

} // namespace

SecretServiceKeyChain::SecretServiceKeyChain(QObject* parent, QByteArray libraryFile)
    : KeyChain(parent), m_libraryFile(std::move(libraryFile))
{}

SecretServiceKeyChain::~SecretServiceKeyChain()
{
    if (m_cancellable != nullptr) {
        const SecretLibrary* secret = SecretLibrary::get(m_libraryFile); // loaded: it made this
        secret->cancellableCancel(m_cancellable);
        secret->objectUnref(m_cancellable);
    }
}

const SecretLibrary* SecretServiceKeyChain::library()
{
    const SecretLibrary* secret = SecretLibrary::get(m_libraryFile);
    if (secret != nullptr && m_cancellable == nullptr) {
        m_cancellable = secret->cancellableNew();
    }
    return secret;
}

void SecretServiceKeyChain::load(const QString& account, LoadCallback done)
{
    const SecretLibrary* secret = library();
    if (secret == nullptr) {
        answerLater(this, std::move(done), std::nullopt);
        return;
    }
    auto* pending = new Pending<LoadCallback>{*secret, this, account, std::move(done)};
    secret->passwordLookup(schema(), m_cancellable, &loaded, pending, "account",
                           account.toUtf8().constData(), "description", kDescription, nullptr);
}

void SecretServiceKeyChain::save(const QString& account, const QByteArray& password,
                                 SaveCallback done)
{
    const SecretLibrary* secret = library();
    if (secret == nullptr) {
        answerLater(this, std::move(done), false);
        return;
    }
    auto* pending = new Pending<SaveCallback>{*secret, this, account, std::move(done)};
    // libsecret copies the bytes into its own memory, which it wipes when done.
    SecretValue* value =
        secret->valueNew(password.constData(), static_cast<gssize>(password.size()), "text/plain");
    secret->passwordStoreBinary(schema(), SECRET_COLLECTION_DEFAULT, kLabel, value, m_cancellable,
                                &stored, pending, "account", account.toUtf8().constData(),
                                "description", kDescription, nullptr);
    secret->valueUnref(value);
}

namespace {

// One look-up on its own thread, shared by the thread and the caller: either may
// be the last to let go of it (the caller stops waiting at its deadline).
struct SyncLookup
{
    SecretLibrary secret; // a copy: the thread may outlive the process's statics
    GCancellable* cancellable = nullptr;
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::optional<QByteArray> password;
    QString error;

    ~SyncLookup()
    {
        if (password)
            password->fill('\0');
        secret.objectUnref(cancellable);
    }

    void run(const QByteArray& account)
    {
        GError* failure = nullptr;
        SecretValue* value = secret.passwordLookupBinarySync(
            schema(), cancellable, &failure, "account", account.constData(), "description",
            KeyChain::kDescription, nullptr);
        const std::lock_guard lock(mutex);
        if (value != nullptr) {
            gsize length = 0;
            const gchar* bytes = secret.valueGet(value, &length);
            password = QByteArray(bytes, static_cast<qsizetype>(length));
            secret.valueUnref(value);
        } else if (failure != nullptr) {
            error = message(failure);
            secret.errorFree(failure);
        }
        done = true;
        answered.notify_all();
    }
};

} // namespace

std::optional<QByteArray> SecretServiceKeyChain::loadNow(const QString& account,
                                                         QDeadlineTimer deadline)
{
    const SecretLibrary* secret = library();
    if (secret == nullptr || secret->passwordLookupBinarySync == nullptr) {
        qCWarning(lcKeychain).noquote()
            << "cannot look up the password of" << account
            << "in the keychain: the Secret Service library lacks a waiting look-up";
        return std::nullopt;
    }
    auto lookup = std::make_shared<SyncLookup>();
    lookup->secret = *secret;
    lookup->cancellable = secret->cancellableNew();
    try {
        std::thread([lookup, name = account.toUtf8()] { lookup->run(name); }).detach();
    } catch (const std::system_error& error) {
        qCWarning(lcKeychain).noquote()
            << "cannot look up the password of" << account << "in the keychain:" << error.what();
        return std::nullopt;
    }

    std::unique_lock lock(lookup->mutex);
    const auto answered = [&lookup] { return lookup->done; };
    bool done = true;
    if (deadline.isForever())
        lookup->answered.wait(lock, answered);
    else
        done = lookup->answered.wait_for(lock, deadline.remainingTimeAsDuration(), answered);
    if (!done) {
        lock.unlock();
        secret->cancellableCancel(lookup->cancellable);
        qCWarning(lcKeychain).noquote()
            << "no answer from the keychain in time for the password of" << account;
        return std::nullopt;
    }
    if (!lookup->error.isEmpty())
        qCWarning(lcKeychain).noquote()
            << "cannot look up the password of" << account << "in the keychain:" << lookup->error;
    else if (!lookup->password)
        qCInfo(lcKeychain).noquote() << "no password of" << account << "in the keychain";
    std::optional<QByteArray> password = lookup->password;
    return password;
}

} // namespace ventaro
