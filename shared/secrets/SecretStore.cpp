#include "shared/secrets/SecretStore.h"

#include <mutex>

#include "shared/secrets/LibsecretSecretStore.h"

namespace harmolade {

namespace {

std::mutex gStoreMutex;
std::shared_ptr<SecretStore> gStore;

}  // namespace

std::shared_ptr<SecretStore> defaultSecretStore() {
    std::lock_guard lock(gStoreMutex);
    if (!gStore) gStore = std::make_shared<LibsecretSecretStore>();
    return gStore;
}

void setDefaultSecretStore(std::shared_ptr<SecretStore> store) {
    std::lock_guard lock(gStoreMutex);
    gStore = std::move(store);
}

}  // namespace harmolade
