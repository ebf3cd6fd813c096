/*
 * Assembles a running device from an endpoint, a local lookup and a router, and turns calls on the
 * node into tasks on the engine runtime. `startTask` builds the parts in order of dependence: the
 * endpoint, the lookup that reports its address, then the router that serves on it. Each
 * asynchronous call on a node passes `shared_from_this()` to its task, so the node has to be owned
 * by a `shared_ptr`. `inBackgroundOr` covers the results that have no room for an error, with a
 * fallback value where one is needed.
 */
#include "sync-engine/node/SyncNode.h"

#include <chrono>

#include "sync-engine/node/Fetching.h"
#include "sync-engine/node/PeerServer.h"
#include "sync-engine/runtime/InBackground.h"

namespace harmolade::engine {

namespace {

// Where the endpoint is now, for the lookup's answers; the lookup may outlive the endpoint.
lookup::LocalLookup::OwnAddress addressOf(const std::shared_ptr<quic::Endpoint>& endpoint) {
    // Holds the endpoint weakly: the endpoint is given the lookup by `lookingUpWith`, so a strong
    // reference back would make a cycle that keeps both alive. Once the endpoint is gone, the
    // answer is an empty address.
    return [weak = std::weak_ptr<quic::Endpoint>(endpoint)] {
        const auto alive = weak.lock();
        return alive ? alive->address() : DeviceAddress{};
    };
}

// The endpoint asks the lookup for devices it has no direct address of.
quic::AddressLookup lookingUpWith(const std::shared_ptr<lookup::LocalLookup>& lookup) {
    return [lookup](PeerId id, std::chrono::steady_clock::time_point deadline) { return lookup->resolve(id, deadline); };
}

}  // namespace

SyncNode::SyncNode(std::shared_ptr<quic::Router> router, std::shared_ptr<lookup::LocalLookup> lookup)
    : router_(std::move(router)), lookup_(std::move(lookup)) {}

// A destructor can't await `stop()` as `shutdownTask` does, so this only sets the stopping going
// and doesn't wait for its end.
SyncNode::~SyncNode() { lookup_->startStopping(); }

std::unique_ptr<PendingOperation<SyncNode::Started>> SyncNode::start(std::span<const std::uint8_t> secret_key,
                                                                     std::shared_ptr<SongProvider> provider) {
    return start(secret_key, std::move(provider), quic::TransportSettings{});
}

std::unique_ptr<PendingOperation<SyncNode::Started>> SyncNode::start(std::span<const std::uint8_t> secret_key,
                                                                     std::shared_ptr<SongProvider> provider,
                                                                     const quic::TransportSettings& transport) {
    SecretKey secret{};
    // Must come before the copy, which doesn't check its target: a key of 33 bytes would write one
    // byte past the array.
    if (secret_key.size() != secret.size()) return readyOperation(Started(unexpected(SyncError::failed(BAD_SECRET_KEY))));
    // The task may run after this call has returned, when the caller's bytes may be gone, so it
    // gets a copy of its own.
    std::copy(secret_key.begin(), secret_key.end(), secret.begin());
    quic::EndpointOptions options;
    options.transport = transport;
    return in_background(startTask(secret, std::move(provider), options));
}

asio::awaitable<SyncNode::Started> SyncNode::startTask(SecretKey secret, std::shared_ptr<SongProvider> provider,
                                                       quic::EndpointOptions options) {
    auto bound = quic::Endpoint::bind(secret, SYNC_ALPN, options);
    if (!bound) co_return unexpected(SyncError::failed(std::move(bound).error()));
    const std::shared_ptr<quic::Endpoint> endpoint = std::move(*bound);
    auto lookup = lookup::LocalLookup::start(secret, addressOf(endpoint));
    // The lookup needs the endpoint for its address, so it can't be passed to `bind` and is
    // attached here, before the router starts.
    endpoint->setLookup(lookingUpWith(lookup));
    auto router = quic::Router::start(endpoint, PeerServer(std::move(provider)));
    // The constructor is private, so `make_shared` can't reach it. Handing the node to a
    // `shared_ptr` is also what makes `shared_from_this()` work in the later calls.
    co_return std::shared_ptr<SyncNode>(new SyncNode(std::move(router), std::move(lookup)));
}

std::string SyncNode::address() const {
    try {
        return encodeDeviceAddress(endpoint()->address());
    } catch (...) {
        return {};
    }
}

Expected<void, SyncError> SyncNode::add_peer_address(std::string_view address) {
    auto decoded = decodeDeviceAddress(address);
    if (!decoded) return unexpected(SyncError::failed(std::move(decoded).error()));
    peerAddresses_.insert(std::move(*decoded));
    return {};
}

std::unique_ptr<PendingOperation<std::optional<std::string>>> SyncNode::connection_kind(std::string peer) {
    auto id = parse_peer(peer);
    // A text that is no device id is answered at once, without a task or the `connections` lock.
    if (!id) return readyOperation(std::optional<std::string>());
    return inBackgroundOr(connectionKindTask(shared_from_this(), *id), std::nullopt);
}

asio::awaitable<std::optional<std::string>> SyncNode::connectionKindTask(std::shared_ptr<SyncNode> node, PeerId peer) {
    auto locking = node->connections_.mutex().lock();
    // The guard lives until the task returns, so the cache stays locked while the connection's
    // paths are read.
    auto guard = co_await std::move(locking);
    const auto connection = node->connections_.find(peer);
    if (!connection) co_return std::nullopt;
    // The first selected path decides. `Connection::paths()` gives a single path with `relay`
    // false and `selected` true, which comes out as "direct".
    for (const quic::ConnectionPath& path : connection->paths())
        if (path.selected) co_return std::string(path.relay ? "relay" : "direct");
    co_return std::nullopt;
}

std::unique_ptr<PendingOperation<Expected<std::vector<SongEntry>, SyncError>>> SyncNode::fetch_catalog(std::string peer) {
    return in_background(fetch_catalog_task(shared_from_this(), std::move(peer)));
}

std::unique_ptr<PendingOperation<Expected<void, SyncError>>> SyncNode::fetch_song(
    std::string peer, std::string song_id, std::string dest, std::shared_ptr<TransferProgress> progress) {
    // The strings are moved into the task, so the caller need not keep them while the transfer
    // runs.
    return in_background(
        fetch_song_task(shared_from_this(), std::move(peer), std::move(song_id), std::move(dest), std::move(progress)));
}

std::string SyncNode::node_id() const { return endpoint()->id().text(); }

std::unique_ptr<PendingOperation<void>> SyncNode::shutdown() { return inBackgroundOr(shutdownTask(shared_from_this())); }

asio::awaitable<void> SyncNode::shutdownTask(std::shared_ptr<SyncNode> node) {
    if (node->router_->isShutDown()) co_return;  // an earlier call stopped it, or is stopping it
    // The lookup stops first, so that it no longer gives out the endpoint's address when the
    // router closes that endpoint.
    auto leaving = node->lookup_->stop();
    co_await std::move(leaving);
    auto stopping = node->router_->shutdown();
    co_await std::move(stopping);
}

std::unique_ptr<PendingOperation<bool>> SyncNode::wait_until_online(std::uint32_t seconds) {
    return inBackgroundOr(waitUntilOnlineTask(shared_from_this(), seconds), false);
}

asio::awaitable<bool> SyncNode::waitUntilOnlineTask(std::shared_ptr<SyncNode> node, std::uint32_t seconds) {
    auto waiting = node->lookup_->waitUntilOnline(std::chrono::seconds(seconds));
    co_return co_await std::move(waiting);
}

}  // namespace harmolade::engine
