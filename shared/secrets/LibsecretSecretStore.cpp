// libsecret's (GLib's) headers use the word "signals", which Qt's headers turn into a macro: they are
// read without it, also where Qt's headers came first (precompiled).
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "shared/secrets/LibsecretSecretStore.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <QLoggingCategory>

namespace harmolade {

namespace {

Q_LOGGING_CATEGORY(lcKeychain, "org.harmolade.Harmolade.keychain")

const SecretSchema* schema() {
    // DONT_MATCH_NAME: items are found by service and account alone, whoever made them, so a key
    // can never end up as two items.
    static const SecretSchema s = {
        "org.harmolade.Harmolade.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;
using Value = std::unique_ptr<SecretValue, ValueDeleter>;

// The attribute table of one item; the strings are owned by the table.
Attributes attributesFor(const QString& service, const QString& key) {
    Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(key.toUtf8().constData()));
    return table;
}

// The failures already in the log. Callers ask again and again (the library sync every 30 s), and a
// desktop without a Secret Service would fill the log with one line per pass: each failure is
// logged once, until the Secret Service answers again.
std::mutex gLoggedMutex;
std::set<std::string> gLogged;

void logOnce(const std::string& message) {
    {
        const std::lock_guard lock(gLoggedMutex);
        if (!gLogged.insert(message).second) return;
    }
    qCWarning(lcKeychain).noquote() << QString::fromStdString(message);
}

void answered() {
    const std::lock_guard lock(gLoggedMutex);
    gLogged.clear();
}

// Takes ownership of a GError and turns it into our error (never with the secret in it).
Error takeError(GError* raw, const QString& key, const char* doing) {
    std::unique_ptr<GError, ErrorDeleter> error(raw);
    std::string message = std::string("Could not ") + doing + " the secret " + key.toStdString() +
                          " in the Secret Service";
    if (error) message += std::string(": ") + error->message;
    logOnce(message);
    return makeError("SecretStore", message, error ? error->code : 1);
}

void freeItems(GList* items) { g_list_free_full(items, g_object_unref); }

}  // namespace

LibsecretSecretStore::LibsecretSecretStore(QString service) : service_(std::move(service)) {}

std::optional<QByteArray> LibsecretSecretStore::read(const QString& key) {
    Result<std::optional<QByteArray>> found = lookup(key);
    if (!found) return std::nullopt;
    return *found;
}

Result<std::optional<QByteArray>> LibsecretSecretStore::lookup(const QString& key) {
    GError* error = nullptr;
    const Attributes attributes = attributesFor(service_, key);
    Value value(secret_service_lookup_sync(nullptr, schema(), attributes.get(), nullptr, &error));
    if (error) return takeError(error, key, "read");
    answered();
    if (!value) return std::optional<QByteArray>();
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    return std::optional<QByteArray>(QByteArray(data, static_cast<qsizetype>(length)));
}

Result<void> LibsecretSecretStore::write(const QString& key, const QByteArray& secret) {
    GError* error = nullptr;
    const Attributes attributes = attributesFor(service_, key);
    const Value value(secret_value_new(secret.constData(), secret.size(), "application/octet-stream"));

    // Update the item when there is one, else add it.
    GList* items = secret_service_search_sync(nullptr, schema(), attributes.get(), SECRET_SEARCH_UNLOCK,
                                              nullptr, &error);
    if (error) return takeError(error, key, "look up");
    if (items) {
        auto* item = static_cast<SecretItem*>(items->data);
        const bool updated = secret_item_set_secret_sync(item, value.get(), nullptr, &error);
        freeItems(items);
        if (!updated || error) return takeError(error, key, "update");
        answered();
        return {};
    }
    const QByteArray label = QByteArray("Harmolade ") + key.toUtf8();
    const bool stored = secret_service_store_sync(nullptr, schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                  label.constData(), value.get(), nullptr, &error);
    if (!stored || error) return takeError(error, key, "save");
    answered();
    return {};
}

Result<void> LibsecretSecretStore::remove(const QString& key) {
    GError* error = nullptr;
    const Attributes attributes = attributesFor(service_, key);
    secret_service_clear_sync(nullptr, schema(), attributes.get(), nullptr, &error);
    if (error) return takeError(error, key, "remove");
    answered();
    return {};
}

}  // namespace harmolade
