#pragma once
// The asking side's connections: one per peer, kept in the node's `connections` and reused for every
// request while it stays open, and one new bidirectional stream per request.

#include <memory>

#include <asio/awaitable.hpp>

#include "sync-engine/Expected.h"
#include "sync-engine/PeerId.h"
#include "sync-engine/SyncError.h"
#include "sync-engine/quic/Connection.h"
#include "sync-engine/quic/Streams.h"

namespace harmolade::engine {

class SyncNode;

// The cached connection to `peer` unless it has closed; otherwise a new one, dialled under the
// `connections` lock (so set-ups happen one at a time for the whole node) to the address the node was
// given for the peer, or to the bare id for the lookup, within the node's connect timeout. A failed or
// late dial is Unreachable.
asio::awaitable<Expected<std::shared_ptr<quic::Connection>, SyncError>> connect_to_peer(std::shared_ptr<SyncNode> node,
                                                                                       PeerId peer);

// A new stream to `peer`. When opening it fails, the cached connection is dropped and the stream opened
// once more on a fresh one; a second failure is Failed with the connection's text.
asio::awaitable<Expected<quic::StreamPair, SyncError>> open_request_stream(std::shared_ptr<SyncNode> node, PeerId peer);

}  // namespace harmolade::engine
