#pragma once
// How a refusal by the answering device reaches the asking side. The answering side closes a
// connection it does not allow with code 403; the asking side only sees its read of the answer fail.
// When it does, the cached connection to that peer tells whether this was a refusal.

#include <optional>
#include <string>

#include "sync-engine/PeerId.h"
#include "sync-engine/SyncError.h"

namespace harmolade::engine {

// What the refusal test needs of a node's table of open connections. Lockable as a std::unique_lock
// with std::try_to_lock expects it.
class ConnectionTable {
public:
    virtual ~ConnectionTable() = default;

    // Takes the table's lock only if nobody holds it at this moment; never waits.
    virtual bool try_lock() = 0;
    virtual void unlock() = 0;
    // With the lock held: the close reason of the connection cached for `peer`, in the transport's
    // wording ("closed by peer: <reason> (code N)" for a close by the peer); nothing when no
    // connection is cached or it is still open.
    virtual std::optional<std::string> closeReason(const PeerId& peer) const = 0;
};

// `error`, unless the cached connection to `peer` was closed with a reason whose text holds "403":
// then NotAllowed. When the table is locked by someone else the test is not made and `error` stands.
SyncError refusal_or(ConnectionTable& connections, const PeerId& peer, SyncError error);

}  // namespace harmolade::engine
