/*
 * A hash map of shared connections keyed by device id; no method here takes the lock itself.
 */
#include "sync-engine/node/ConnectionCache.h"

namespace harmolade::engine {

std::shared_ptr<quic::Connection> ConnectionCache::find(const PeerId& peer) const {
    const auto found = connections_.find(peer);
    return found == connections_.end() ? nullptr : found->second;
}

void ConnectionCache::put(const PeerId& peer, std::shared_ptr<quic::Connection> connection) {
    // Replacing an entry drops only the cache's reference; a task still holding the old connection
    // keeps it alive.
    connections_.insert_or_assign(peer, std::move(connection));
}

void ConnectionCache::remove(const PeerId& peer) { connections_.erase(peer); }

std::optional<std::string> ConnectionCache::closeReason(const PeerId& peer) const {
    const auto connection = find(peer);
    if (!connection) return std::nullopt;
    return connection->closeReason();
}

}  // namespace harmolade::engine
