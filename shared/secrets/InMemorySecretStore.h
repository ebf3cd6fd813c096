#pragma once
// A secret store that lives only in this process: for tests, never for the application.

#include <map>
#include <mutex>

#include "shared/secrets/SecretStore.h"

namespace harmolade {

class InMemorySecretStore final : public SecretStore {
public:
    std::optional<QByteArray> read(const QString& key) override;
    Result<std::optional<QByteArray>> lookup(const QString& key) override;
    Result<void> write(const QString& key, const QByteArray& secret) override;
    Result<void> remove(const QString& key) override;

    // Number of stored items, so tests can see that a key never holds two.
    std::size_t size() const;

    // Makes every later write fail, to test how callers handle a store that refuses.
    void failWrites(bool fail);
    // Makes the store unreachable for reads: read() gives nothing, lookup() an error.
    void failReads(bool fail);

private:
    mutable std::mutex mutex_;
    std::map<QString, QByteArray> items_;
    bool failWrites_ = false;
    bool failReads_ = false;
};

}  // namespace harmolade
