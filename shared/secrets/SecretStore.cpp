/*
 * Hands out one shared store per service, made on first request and kept in a map that one mutex
 * guards together with the in-memory switch.
 */
#include "shared/secrets/SecretStore.h"

#include <map>
#include <mutex>

#include "shared/secrets/InMemorySecretStore.h"
#include "shared/secrets/LibsecretSecretStore.h"

namespace harmolade {

namespace {

std::mutex gStoreMutex;
std::map<QString, std::shared_ptr<SecretStore>> gStores;
bool gInMemory = false;

}  // namespace

std::shared_ptr<SecretStore> secretStore(const QString& service) {
    std::lock_guard lock(gStoreMutex);
    // A new service gets a null entry here, filled under the same lock, so two threads asking at
    // once share one store.
    std::shared_ptr<SecretStore>& store = gStores[service];
    if (!store) {
        if (gInMemory)
            store = std::make_shared<InMemorySecretStore>();
        else
            store = std::make_shared<LibsecretSecretStore>(service);
    }
    return store;
}

void setSecretStore(const QString& service, std::shared_ptr<SecretStore> store) {
    std::lock_guard lock(gStoreMutex);
    if (store)
        gStores[service] = std::move(store);
    else
        gStores.erase(service);
}

std::shared_ptr<SecretStore> defaultSecretStore() { return secretStore(QString::fromLatin1(kSecretService)); }

void setDefaultSecretStore(std::shared_ptr<SecretStore> store) {
    setSecretStore(QString::fromLatin1(kSecretService), std::move(store));
}

void keepSecretsInMemory() {
    std::lock_guard lock(gStoreMutex);
    gInMemory = true;
    // Stores set by hand go too; a caller still holding one keeps using it.
    gStores.clear();
}

}  // namespace harmolade
