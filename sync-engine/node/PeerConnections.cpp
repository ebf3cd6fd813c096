/*
 * Gives a request its stream, dialling only when the cache holds no open connection to the peer.
 * The cache's lock is awaited, so a waiting request suspends. open_request_stream goes through
 * connect_to_peer, and again after evicting the entry if the stream won't open.
 */
#include "sync-engine/node/PeerConnections.h"

#include <chrono>

#include "sync-engine/node/SyncNode.h"

namespace harmolade::engine {

asio::awaitable<Expected<std::shared_ptr<quic::Connection>, SyncError>> connect_to_peer(std::shared_ptr<SyncNode> node,
                                                                                       PeerId peer) {
    ConnectionCache& connections = node->connections();
    auto locking = connections.mutex().lock();
    auto guard = co_await std::move(locking);

    // Looked up under the lock that also covers the dial and the put, so of two requests for the
    // same peer the second finds the first one's connection.
    if (auto cached = connections.find(peer); cached && !cached->closeReason()) co_return cached;

    DeviceAddress address;
    if (auto known = node->peer_addresses().find(peer)) {
        address = std::move(*known);
    } else {
        address.id = peer;
    }
    // Counted from here, so time spent waiting for the lock doesn't use up the connect timeout.
    const auto deadline = std::chrono::steady_clock::now() + node->connectTimeout();
    auto dialling = node->endpoint()->dial(std::move(address), deadline);
    auto dialled = co_await std::move(dialling);
    if (!dialled) co_return unexpected(SyncError::unreachable());
    // Only a successful dial is stored; after a failure the next request dials again.
    connections.put(peer, *dialled);
    co_return std::move(*dialled);
}

namespace {

asio::awaitable<Expected<quic::StreamPair>> openOn(std::shared_ptr<quic::Connection> connection) {
    auto opening = connection->openBidirectionalStream();
    co_return co_await std::move(opening);
}

}  // namespace

asio::awaitable<Expected<quic::StreamPair, SyncError>> open_request_stream(std::shared_ptr<SyncNode> node, PeerId peer) {
    auto connecting = connect_to_peer(node, peer);
    auto connection = co_await std::move(connecting);
    if (!connection) co_return unexpected(std::move(connection).error());
    auto opening = openOn(std::move(*connection));
    auto stream = co_await std::move(opening);
    if (stream) co_return std::move(*stream);

    {
        // This scope must end before connect_to_peer is called again, because that takes the same
        // lock.
        auto locking = node->connections().mutex().lock();
        auto guard = co_await std::move(locking);
        node->connections().remove(peer);
    }
    auto reconnecting = connect_to_peer(node, peer);
    connection = co_await std::move(reconnecting);
    if (!connection) co_return unexpected(std::move(connection).error());
    auto reopening = openOn(std::move(*connection));
    stream = co_await std::move(reopening);
    if (!stream) co_return unexpected(SyncError::failed(std::move(stream).error()));
    co_return std::move(*stream);
}

}  // namespace harmolade::engine
