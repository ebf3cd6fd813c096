#pragma once
// The one object of the engine that the application holds: a device on the peer network under its
// secret key, answering the account's other devices (PeerServer) for as long as it runs, and fetching
// song lists and song files from them on request.
//
// Immediate operations run on the caller's thread. Asynchronous ones test their arguments on the calling
// thread, then spawn their work as a task on the engine runtime and hand back the operation that waits
// for it; giving that up detaches the task, which runs to its end. Every task holds its own reference
// to the node, so it outlives an abandoned call and even the application's release of the node.
//
// The node has two locks: `connections` (asynchronous; the fetching side may hold it across a whole
// connection set-up) and `peer_addresses` (blocking; held for one insert or lookup). `connections` is
// always taken first.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sync-engine/Expected.h"
#include "sync-engine/SongEntry.h"
#include "sync-engine/SongProvider.h"
#include "sync-engine/SyncAlpn.h"
#include "sync-engine/SyncError.h"
#include "sync-engine/TransferProgress.h"
#include "sync-engine/lookup/LocalLookup.h"
#include "sync-engine/node/ConnectionCache.h"
#include "sync-engine/node/PeerAddresses.h"
#include "sync-engine/quic/Endpoint.h"
#include "sync-engine/quic/Router.h"
#include "sync-engine/runtime/PendingOperation.h"

namespace harmolade::engine {

inline constexpr char BAD_SECRET_KEY[] = "a secret key is 32 bytes";

// The limit on setting up one connection to a peer: looking it up when needed, and the handshake.
inline constexpr std::chrono::milliseconds CONNECT_TIMEOUT = std::chrono::seconds(30);

// One device on the network.
class SyncNode : public std::enable_shared_from_this<SyncNode> {
public:
    using Started = Expected<std::shared_ptr<SyncNode>, SyncError>;

    // Goes on the network as the device `secret_key` says. It answers for as long as it's running.
    //
    // A key of any length but 32 bytes fails at once with Failed "a secret key is 32 bytes", before
    // anything is started, and lets go of `provider`. Otherwise, in a task: binds the endpoint (its
    // failure is Failed with the transport's text, and `provider` is let go of), starts serving
    // incoming connections with `provider` and the lookup on the local network, and returns the node
    // without waiting to be reachable.
    static std::unique_ptr<PendingOperation<Started>> start(std::span<const std::uint8_t> secret_key,
                                                            std::shared_ptr<SongProvider> provider);
    // The same with other transport settings, for tests (a short idle time-out).
    static std::unique_ptr<PendingOperation<Started>> start(std::span<const std::uint8_t> secret_key,
                                                            std::shared_ptr<SongProvider> provider,
                                                            const quic::TransportSettings& transport);

    // Stops the lookup; releasing the router closes the endpoint if `shutdown` has not.
    ~SyncNode();

    SyncNode(const SyncNode&) = delete;
    SyncNode& operator=(const SyncNode&) = delete;

    // Where this device can be reached right now, for tests: JSON that `add_peer_address` takes.
    //
    // The endpoint's id and the addresses it knows at this moment; the empty text should writing fail.
    std::string address() const;

    // Skips looking a peer up, for tests and for anything that already knows where it is.
    //
    // The whole text must be one address (only spaces, tabs, line feeds and carriage returns may
    // follow); else Failed with the reader's text, which ends " at line L column C", and nothing is
    // stored. A later address for the same id replaces the earlier one.
    Expected<void, SyncError> add_peer_address(std::string_view address);

    // "direct" or "relay", for the connection to a peer, or nil if there isn't one yet.
    //
    // Nil also for a text that is no device id, and when the task fails. Waits while the fetching side
    // holds `connections`; never opens or renews a connection.
    std::unique_ptr<PendingOperation<std::optional<std::string>>> connection_kind(std::string peer);

    // What a peer can send.
    std::unique_ptr<PendingOperation<Expected<std::vector<SongEntry>, SyncError>>> fetch_catalog(std::string peer);

    // Gets a song file to `dest`, picking up from `<dest>.partial` if an earlier try was cut off.
    std::unique_ptr<PendingOperation<Expected<void, SyncError>>> fetch_song(std::string peer, std::string song_id,
                                                                            std::string dest,
                                                                            std::shared_ptr<TransferProgress> progress);

    // Who this device is, for `PUT /v1/devices`.
    //
    // 64 lower-case hexadecimal digits, fixed by the secret key.
    std::string node_id() const;

    // Off the network, until the next `start`.
    //
    // The first call stops the lookup and the router, which closes the endpoint with every connection
    // (the cached ones and any transfer on them), and returns once the router's task has ended. A later
    // call returns at once, also while the first still waits. The node stays usable as an object:
    // `node_id` keeps answering, and fetches fail.
    std::unique_ptr<PendingOperation<void>> shutdown();

    // Waits until this device can be reached from outside, for up to `seconds`. True if it can.
    //
    // Here that is: listening for lookups on at least one interface other than loopback. Looked at
    // before the time limit, so a node that is online answers true even for 0 seconds.
    std::unique_ptr<PendingOperation<bool>> wait_until_online(std::uint32_t seconds);

    // Whether a shutdown has begun (it may still be waiting for the router).
    bool isShutDown() const { return router_->isShutDown(); }

    // What the fetching side works with.
    const std::shared_ptr<quic::Endpoint>& endpoint() const { return router_->endpoint(); }
    ConnectionCache& connections() { return connections_; }
    const PeerAddresses& peer_addresses() const { return peerAddresses_; }
    const std::shared_ptr<lookup::LocalLookup>& lookup() const { return lookup_; }
    std::chrono::milliseconds connectTimeout() const { return std::chrono::milliseconds(connectTimeoutMs_.load()); }

    // For tests only: dials give up after `limit` instead of CONNECT_TIMEOUT (never later than that).
    void shortenConnectTimeout(std::chrono::milliseconds limit) {
        connectTimeoutMs_.store(std::min(limit, CONNECT_TIMEOUT).count());
    }

private:
    SyncNode(std::shared_ptr<quic::Router> router, std::shared_ptr<lookup::LocalLookup> lookup);

    static asio::awaitable<Started> startTask(SecretKey secret, std::shared_ptr<SongProvider> provider,
                                              quic::EndpointOptions options);
    static asio::awaitable<std::optional<std::string>> connectionKindTask(std::shared_ptr<SyncNode> node, PeerId peer);
    static asio::awaitable<bool> waitUntilOnlineTask(std::shared_ptr<SyncNode> node, std::uint32_t seconds);
    static asio::awaitable<void> shutdownTask(std::shared_ptr<SyncNode> node);

    std::shared_ptr<quic::Router> router_;  // owns the endpoint and, through its handler, the provider
    ConnectionCache connections_;
    PeerAddresses peerAddresses_;
    std::shared_ptr<lookup::LocalLookup> lookup_;
    std::atomic<std::chrono::milliseconds::rep> connectTimeoutMs_{CONNECT_TIMEOUT.count()};
};

}  // namespace harmolade::engine
