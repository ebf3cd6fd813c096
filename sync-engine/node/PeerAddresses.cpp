/*
 * Stores and looks up device addresses under one mutex, returning copies so that no reference into
 * the map outlives the lock.
 */
#include "sync-engine/node/PeerAddresses.h"

namespace harmolade::engine {

void PeerAddresses::insert(DeviceAddress address) {
    // Copied first, because the address holding it is moved in the same call below.
    const PeerId id = address.id;
    const std::lock_guard lock(mutex_);
    addresses_.insert_or_assign(id, std::move(address));
}

std::optional<DeviceAddress> PeerAddresses::find(const PeerId& id) const {
    const std::lock_guard lock(mutex_);
    const auto found = addresses_.find(id);
    if (found == addresses_.end()) return std::nullopt;
    return found->second;
}

}  // namespace harmolade::engine
