/*
 * Keeps secrets in a map in memory, with switches that make reads or writes fail on request. Every
 * method holds the mutex for its whole body, so calls from several threads do not mix.
 */
#include "shared/secrets/InMemorySecretStore.h"

namespace harmolade {

// Gives the same empty result for a missing key and for a failed read; lookup() tells the two
// apart.
std::optional<QByteArray> InMemorySecretStore::read(const QString& key) {
    std::lock_guard lock(mutex_);
    if (failReads_) return std::nullopt;
    const auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

Result<std::optional<QByteArray>> InMemorySecretStore::lookup(const QString& key) {
    std::lock_guard lock(mutex_);
    if (failReads_) return makeError("SecretStore", "The secret store could not be reached to read " + key.toStdString() + ".");
    const auto it = items_.find(key);
    // A missing key is a success with no value, not an error.
    if (it == items_.end()) return std::optional<QByteArray>();
    return std::optional<QByteArray>(it->second);
}

Result<void> InMemorySecretStore::write(const QString& key, const QByteArray& secret) {
    std::lock_guard lock(mutex_);
    if (failWrites_) return makeError("SecretStore", "The secret store refused to save " + key.toStdString() + ".");
    items_[key] = secret;
    return {};
}

// Succeeds for an unknown key too, and does not look at the write switch.
Result<void> InMemorySecretStore::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    items_.erase(key);
    return {};
}

std::size_t InMemorySecretStore::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

void InMemorySecretStore::failReads(bool fail) {
    std::lock_guard lock(mutex_);
    failReads_ = fail;
}

void InMemorySecretStore::failWrites(bool fail) {
    std::lock_guard lock(mutex_);
    failWrites_ = fail;
}

}  // namespace harmolade
