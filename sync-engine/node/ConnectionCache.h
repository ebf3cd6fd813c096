#pragma once
// The node's open connections, one per device id, under a lock that a task may hold across waits: the
// fetching side holds it while it sets a connection up, so there is never more than one dial at a time.
// The refusal test reads it only when it can take the lock at once.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "sync-engine/PeerId.h"
#include "sync-engine/Refusal.h"
#include "sync-engine/node/PeerIdHash.h"
#include "sync-engine/quic/Connection.h"
#include "sync-engine/runtime/AsyncMutex.h"

namespace harmolade::engine {

class ConnectionCache final : public ConnectionTable {
public:
    AsyncMutex& mutex() { return mutex_; }

    // The rest only with the lock held.
    std::shared_ptr<quic::Connection> find(const PeerId& peer) const;
    // Keeps `connection` for `peer`, in place of the one kept before.
    void put(const PeerId& peer, std::shared_ptr<quic::Connection> connection);
    // Lets go of the connection kept for `peer`, if any.
    void remove(const PeerId& peer);

    // ConnectionTable
    bool try_lock() override { return mutex_.try_lock(); }
    void unlock() override { mutex_.unlock(); }
    std::optional<std::string> closeReason(const PeerId& peer) const override;

private:
    AsyncMutex mutex_;
    std::unordered_map<PeerId, std::shared_ptr<quic::Connection>, PeerIdHash> connections_;
};

}  // namespace harmolade::engine
