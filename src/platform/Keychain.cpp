/*
 * Stores, reads, lists and deletes secrets through libsecret's blocking calls and turns their
 * GErrors into keychain-style status codes. An item operation checks its arguments, takes the one
 * process-wide mutex, gets the service proxy, builds a table of attributes, makes its call and
 * drops the references it took. Reading, deleting by prefix and listing share one search helper;
 * adding and deleting a single account call the service directly with the same schema.
 */
#include "platform/Keychain.h"

// GLib's headers use the word "signals", which Qt may define as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <memory>
#include <mutex>

namespace {

// Our own schema: searches match its name, so no other application's items are ever touched.
const SecretSchema& schema() {
    // Static because libsecret is handed a pointer to it; built once, on first use.
    static const SecretSchema s = [] {
        SecretSchema sc{};
        sc.name = "cc.tolvek.glimra.GenericPassword";
        sc.flags = SECRET_SCHEMA_NONE;
        sc.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        sc.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        // The null name ends the attribute list.
        sc.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return sc;
    }();
    return s;
}

// One call at a time: the sync calls each spin a private main loop, and the shared service proxy is
// created on first use.
std::mutex& callMutex() {
    // Not recursive: a method that holds it must not call another one that locks it, or it would
    // wait for itself.
    static std::mutex m;
    return m;
}

// unique_ptr calls its deleter only for a non-null pointer, so a call without an error frees
// nothing.
struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Null counts as success, so the error of a call can be passed on unchecked. The domain is
// compared before the code because GError codes are unique only within their domain.
qint32 statusOf(const GError* error) {
    if (!error) return Keychain::Success;
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
            return Keychain::UserCanceled;
        case SECRET_ERROR_NO_SUCH_OBJECT:
            return Keychain::ItemNotFound;
        case SECRET_ERROR_ALREADY_EXISTS:
            return Keychain::DuplicateItem;
        default:
            return Keychain::AuthFailed;
        }
    }
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) return Keychain::UserCanceled;
    // Nobody owns the service name and nothing can start it: a desktop without a keyring.
    if (error->domain == G_DBUS_ERROR &&
        (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
         error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND ||
         error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED || error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED))
        return Keychain::NotAvailable;
    // A refusal of the daemon.
    return Keychain::AuthFailed;
}

// The service proxy with an open session (needed to read or write secrets), or the status why not.
SecretService* service(qint32* status) {
    GError* raw = nullptr;
    // The reference returned is the caller's to drop with g_object_unref.
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    ErrorPtr error(raw);
    if (s && !error) {
        *status = Keychain::Success;
        return s;
    }
    // Callers get null on failure and have nothing to release, so a proxy that came with an error
    // is dropped here.
    if (s) g_object_unref(s);
    // No proxy or no session: no bus, or no Secret Service on it. A running daemon opens a session even
    // while its collections are locked, so this is never the user's refusal.
    *status = Keychain::NotAvailable;
    return nullptr;
}

// The table owns copies of its keys and values, so it does not depend on the byte arrays
// afterwards. A null account leaves that attribute out, and a search then matches the service's
// items whatever their account. The caller drops the table.
GHashTable* attributes(const QByteArray& service, const QByteArray* account) {
    GHashTable* attrs = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(attrs, g_strdup("service"), g_strdup(service.constData()));
    if (account) g_hash_table_insert(attrs, g_strdup("account"), g_strdup(account->constData()));
    return attrs;
}

// Items of our schema matching the attributes; unlocking asks the keyring (which may prompt).
GList* search(SecretService* svc, GHashTable* attrs, SecretSearchFlags flags, qint32* status) {
    GError* raw = nullptr;
    GList* items = secret_service_search_sync(svc, &schema(), attrs, flags, nullptr, &raw);
    ErrorPtr error(raw);
    *status = statusOf(error.get());
    // A failed search and one without matches both return null; only the status tells them apart.
    if (error) {
        g_list_free_full(items, g_object_unref);
        return nullptr;
    }
    return items;
}

// The text belongs to the attribute table, so it is converted before the table is released. An
// item without the attribute gives a null string.
QString accountOf(SecretItem* item) {
    GHashTable* attrs = secret_item_get_attributes(item);
    const auto* acct = static_cast<const char*>(g_hash_table_lookup(attrs, "account"));
    QString result = acct ? QString::fromUtf8(acct) : QString();
    g_hash_table_unref(attrs);
    return result;
}

} // namespace

QString Keychain::defaultService() {
    // Read once, at the first call: changing the variable later has no effect in this process. A
    // variable that is set but empty counts as unset.
    static const QString s = [] {
        const QString env = qEnvironmentVariable("GLIMRA_KEYCHAIN_SERVICE");
        return env.isEmpty() ? QStringLiteral("cc.tolvek.glimra") : env;
    }();
    return s;
}

qint32 Keychain::add(const QString& service, const QString& account, const QByteArray& data,
                     const QString& label) {
    if (service.isEmpty() || account.isEmpty()) return Param;
    std::lock_guard lock(callMutex());
    qint32 status = Success;
    // The parameter named service hides the helper function, hence the leading colons.
    SecretService* svc = ::service(&status);
    if (!svc) return status;
    // These hold the bytes behind the constData() pointers below and must live until the store
    // call returns.
    const QByteArray s = service.toUtf8(), a = account.toUtf8(), l = label.toUtf8();
    GHashTable* attrs = attributes(s, &a);
    // The length is passed explicitly, so zero bytes inside the data are kept.
    SecretValue* value = secret_value_new(data.constData(), data.size(), "application/octet-stream");
    GError* raw = nullptr;
    const gboolean ok = secret_service_store_sync(svc, &schema(), attrs, SECRET_COLLECTION_DEFAULT,
                                                  l.constData(), value, nullptr, &raw);
    ErrorPtr error(raw);
    secret_value_unref(value);
    g_hash_table_unref(attrs);
    g_object_unref(svc);
    if (error) return statusOf(error.get());
    // A store that reports failure without an error still must not look like success.
    return ok ? Success : AuthFailed;
}

qint32 Keychain::copy(const QString& service, const QString& account, QByteArray* out, bool reference) {
    // Cleared before the first check, so a failed call never leaves earlier data in out.
    if (out) out->clear();
    if (service.isEmpty() || account.isEmpty()) return Param;
    std::lock_guard lock(callMutex());
    qint32 status = Success;
    SecretService* svc = ::service(&status);
    if (!svc) return status;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GHashTable* attrs = attributes(s, &a);
    // Without SECRET_SEARCH_ALL the search yields at most one item, which is why only the head of
    // the list is read below. A reference needs no secret, so none is loaded for it.
    const auto flags = SecretSearchFlags(SECRET_SEARCH_UNLOCK | (reference ? 0 : SECRET_SEARCH_LOAD_SECRETS));
    GList* items = search(svc, attrs, flags, &status);
    g_hash_table_unref(attrs);
    if (status == Success) {
        if (!items) {
            status = ItemNotFound;
        } else {
            auto* item = SECRET_ITEM(items->data);
            // Tested before the lock state: the object path can be read from an item that is still
            // locked.
            if (reference) {
                if (out) *out = QByteArray(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)));
            } else if (secret_item_get_locked(item)) {
                // Found, but the keyring stayed locked: the user turned the unlock down.
                status = UserCanceled;
            } else if (SecretValue* value = secret_item_get_secret(item)) {
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                // The bytes belong to value, so they are copied before it is released. A null out
                // makes the call a test of whether the secret can be read.
                if (out) *out = QByteArray(bytes, qsizetype(length));
                secret_value_unref(value);
            } else {
                status = AuthFailed;
            }
        }
    }
    // Also reached with a null list, after no match or a failed search; g_list_free_full accepts
    // that.
    g_list_free_full(items, g_object_unref);
    g_object_unref(svc);
    return status;
}

qint32 Keychain::remove(const QString& service, const QString& account) {
    if (service.isEmpty() || account.isEmpty()) return Param;
    std::lock_guard lock(callMutex());
    qint32 status = Success;
    SecretService* svc = ::service(&status);
    if (!svc) return status;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GHashTable* attrs = attributes(s, &a);
    GError* raw = nullptr;
    const gboolean removed = secret_service_clear_sync(svc, &schema(), attrs, nullptr, &raw);
    ErrorPtr error(raw);
    g_hash_table_unref(attrs);
    g_object_unref(svc);
    if (error) return statusOf(error.get());
    // False without an error means that nothing matched.
    return removed ? Success : ItemNotFound;
}

qint32 Keychain::removeAll(const QString& service, const QString& accountPrefix) {
    // Only the service is required. An empty prefix passes, and every named account begins with
    // it.
    if (service.isEmpty()) return Param;
    std::lock_guard lock(callMutex());
    qint32 status = Success;
    SecretService* svc = ::service(&status);
    if (!svc) return status;
    const QByteArray s = service.toUtf8();
    GHashTable* attrs = attributes(s, nullptr);
    // No unlock flag: only attributes are needed to pick the items, and those are readable while
    // the keyring is locked.
    GList* items = search(svc, attrs, SecretSearchFlags(SECRET_SEARCH_ALL), &status);
    g_hash_table_unref(attrs);
    int removed = 0;
    // Stops at the first failure without undoing anything: if the second of three matching items
    // is refused, the first is gone, the third is untouched and the caller gets the second's
    // status.
    for (GList* it = items; it && status == Success; it = it->next) {
        auto* item = SECRET_ITEM(it->data);
        if (!accountOf(item).startsWith(accountPrefix)) continue;
        GError* raw = nullptr;
        secret_item_delete_sync(item, nullptr, &raw);
        ErrorPtr error(raw);
        if (error)
            status = statusOf(error.get());
        else
            ++removed;
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(svc);
    if (status == Success && removed == 0) return ItemNotFound;
    return status;
}

QStringList Keychain::accounts(const QString& service, qint32* status) {
    QStringList result;
    // Stays Param for an empty service, which skips the lock and the bus and goes straight to the
    // report at the end.
    qint32 st = Param;
    if (!service.isEmpty()) {
        std::lock_guard lock(callMutex());
        SecretService* svc = ::service(&st);
        if (svc) {
            const QByteArray s = service.toUtf8();
            GHashTable* attrs = attributes(s, nullptr);
            GList* items = search(svc, attrs, SecretSearchFlags(SECRET_SEARCH_ALL), &st);
            g_hash_table_unref(attrs);
            // A failed search leaves the list null, so the result is empty and only the status
            // shows the failure. A service without items gives Success here, not ItemNotFound.
            for (GList* it = items; it; it = it->next) {
                const QString account = accountOf(SECRET_ITEM(it->data));
                if (!account.isEmpty()) result << account;
            }
            g_list_free_full(items, g_object_unref);
            g_object_unref(svc);
        }
    }
    if (status) *status = st;
    return result;
}
