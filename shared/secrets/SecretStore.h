#pragma once
// Where the application keeps its secrets (session token, device keys): a small interface so that
// tests and later areas can put an in-memory store in place of the desktop's Secret Service.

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

    // Replaces the value of the item with this key, or adds the item when there is none.
    virtual Result<void> write(const QString& key, const QByteArray& secret) = 0;

    // Removes the item; removing an item that does not exist succeeds.
    virtual Result<void> remove(const QString& key) = 0;
};

// The store the whole process uses: the Secret Service unless another one was set.
// Safe to call from any thread.
std::shared_ptr<SecretStore> defaultSecretStore();

// Replaces the process-wide store (tests put an in-memory store here). Null restores the Secret Service.
void setDefaultSecretStore(std::shared_ptr<SecretStore> store);

}  // namespace harmolade
