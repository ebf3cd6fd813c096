#pragma once
// Where the node was told other devices can be reached, by device id: at most one address per id, the
// last one given winning. Entries are never removed. Its lock is held for one insert or one lookup and
// never across a wait.

#include <mutex>
#include <optional>
#include <unordered_map>

#include "sync-engine/DeviceAddress.h"
#include "sync-engine/node/PeerIdHash.h"

namespace harmolade::engine {

class PeerAddresses {
public:
    // Stores `address` under its id, replacing an earlier one.
    void insert(DeviceAddress address);
    // A copy of the address stored for `id`.
    std::optional<DeviceAddress> find(const PeerId& id) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<PeerId, DeviceAddress, PeerIdHash> addresses_;
};

}  // namespace harmolade::engine
