#pragma once
// Where the application keeps its secrets (session token, device keys, media-server passwords): a
// small interface so that tests and later areas can put an in-memory store in place of the desktop's
// Secret Service. Secrets are filed by service; each service has its own store.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>

#include "core/Result.h"

namespace harmolade {

// Every secret of the application is filed under this service, one item per key.
inline constexpr char kSecretService[] = "org.harmolade.Harmolade";

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored bytes, or nothing when there is no such item or the store cannot be reached.
    virtual std::optional<QByteArray> read(const QString& key) = 0;

    // The stored bytes, nothing when there is no such item, or an error when the store cannot be
    // reached (a locked or missing keyring): a caller that would replace a missing item must not
    // mistake an unreachable store for an empty one.
    virtual Result<std::optional<QByteArray>> lookup(const QString& key) = 0;

    // Replaces the value of the item with this key, or adds the item when there is none.
    virtual Result<void> write(const QString& key, const QByteArray& secret) = 0;

    // Removes the item; removing an item that does not exist succeeds.
    virtual Result<void> remove(const QString& key) = 0;
};

// The store of the secrets filed under `service`, one for the whole process: the Secret Service under
// that name unless another store was set for it. Safe to call from any thread.
std::shared_ptr<SecretStore> secretStore(const QString& service);

// Replaces the store of one service. Null gives the service its default store again.
void setSecretStore(const QString& service, std::shared_ptr<SecretStore> store);

// The store of the application's own items (kSecretService).
std::shared_ptr<SecretStore> defaultSecretStore();
void setDefaultSecretStore(std::shared_ptr<SecretStore> store);

// From now on every service without a store of its own gets a fresh in-memory one instead of the
// Secret Service. The test mains call it first, so no test reaches the desktop's keyring.
void keepSecretsInMemory();

}  // namespace harmolade
