/*
 * Turns a failed read's error into NotAllowed when the peer's cached connection was closed with a
 * reason containing "403".
 */
#include "sync-engine/Refusal.h"

#include <mutex>

namespace harmolade::engine {

SyncError refusal_or(ConnectionTable& connections, const PeerId& peer, SyncError error) {
    // Held until return, because closeReason must be called with the table locked.
    std::unique_lock lock(connections, std::try_to_lock);
    if (!lock.owns_lock()) return error;
    const auto reason = connections.closeReason(peer);
    if (reason && reason->find("403") != std::string::npos) return SyncError::notAllowed();
    return error;
}

}  // namespace harmolade::engine
