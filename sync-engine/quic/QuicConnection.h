#pragma once
// One QUIC connection as the transport runs it: its packets in and out, its timers, its streams and its
// closing. Every call into the QUIC library lives behind this header, in QuicConnection.cpp (the
// library's pre-1.0 interface changes between versions). Apart from the few getters marked otherwise,
// everything here runs on the endpoint's strand.

#include <array>
#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <asio/strand.hpp>
#include <asio/io_context.hpp>

#include "sync-engine/Expected.h"
#include "sync-engine/IpSocketAddress.h"
#include "sync-engine/PeerId.h"
#include "sync-engine/quic/Completion.h"
#include "sync-engine/quic/SocketAddress.h"
#include "sync-engine/quic/StreamState.h"

namespace harmolade::engine::quic {

class ConnectionCore;
class TlsContext;
class UdpSocket;

using Strand = asio::strand<asio::io_context::executor_type>;

// A connection id as a map key.
struct ConnectionIdKey {
    std::uint8_t length = 0;
    std::array<std::uint8_t, 20> bytes{};

    auto operator<=>(const ConnectionIdKey&) const = default;
};

// What a connection needs of the endpoint that carries it.
class ConnectionHost {
public:
    virtual ~ConnectionHost() = default;

    // Packets whose destination id is `id` go to `connection` from now on, or no longer.
    virtual void routeConnectionId(const ConnectionIdKey& id, const std::shared_ptr<ConnectionCore>& connection) = 0;
    virtual void unrouteConnectionId(const ConnectionIdKey& id) = 0;
    // The endpoint's socket of that address family; nothing once the endpoint is closed.
    virtual UdpSocket* socketFor(int family) = 0;
    // An incoming connection finished its handshake with an accepted key and the ALPN.
    virtual void established(const std::shared_ptr<ConnectionCore>& connection) = 0;
    // Nothing more will arrive for the connection: its ids can go.
    virtual void forget(const std::shared_ptr<ConnectionCore>& connection) = 0;
    // The endpoint's secret from which every stateless-reset token of its connection ids is derived.
    virtual std::span<const std::uint8_t> resetSecret() const = 0;
};

// The transport's settings, the same for every connection of an endpoint.
struct TransportSettings {
    std::uint64_t streamWindow = 16 * 1024 * 1024;      // bytes a peer may send on one stream ahead of the reader
    std::uint64_t connectionWindow = 32 * 1024 * 1024;  // the same, over all streams of a connection
    std::uint64_t maxStreams = 100;                     // bidirectional streams a peer may have open at once
    std::chrono::milliseconds idleTimeout{30'000};      // a quiet connection without open streams ends after this
    std::chrono::milliseconds serverHandshakeTimeout{10'000};
    std::uint64_t sendBuffer = 4 * 1024 * 1024;         // bytes a stream holds until acknowledged before writes wait
};

// Counters of a connection, readable from any thread.
struct ConnectionStats {
    std::uint64_t bytesWaitingToBeRead = 0;  // arrived on its streams, not read yet
    std::uint64_t bytesNotYetAcknowledged = 0;  // written to its streams, not acknowledged yet
};

class ConnectionCore : public std::enable_shared_from_this<ConnectionCore> {
public:
    virtual ~ConnectionCore() = default;

    // Any thread. The peer's key, as the handshake authenticated it (set before the connection is handed
    // out), and the one path the connection runs on.
    virtual const PeerId& remoteId() const = 0;
    virtual IpSocketAddress remoteAddress() const = 0;
    // Any thread. Nothing while the connection is open; why it ended once it has.
    virtual std::optional<std::string> closeReason() const = 0;
    virtual ConnectionStats stats() const = 0;

    // A packet for this connection arrived; act on it after the batch, in afterReceiving.
    virtual void receive(std::span<const std::uint8_t> packet, const SocketAddress& local,
                         const SocketAddress& remote) = 0;
    virtual void afterReceiving() = 0;

    // Called once, on the strand: when a dialled connection's handshake is confirmed, or when it ended
    // before that (with the reason).
    virtual void onHandshake(std::function<void(Expected<void>)> observer) = 0;

    // An application close: the peer reads the code and the reason. Any thread may record it first, so
    // closeReason tells of it at once; close itself runs on the strand.
    virtual void recordLocalClose(std::uint64_t code, const std::string& reason) = 0;
    virtual void close(std::uint64_t code, std::string reason) = 0;
    // The endpoint is closing: say so to the peer, end everything now.
    virtual void shutDown() = 0;

    virtual void openStream(Completion<Expected<std::shared_ptr<StreamState>>> done) = 0;
    virtual void acceptStream(Completion<Expected<std::shared_ptr<StreamState>>> done) = 0;
    virtual void write(const std::shared_ptr<StreamState>& stream, std::span<const std::uint8_t> bytes,
                       Completion<Expected<void>> done) = 0;
    virtual void finish(const std::shared_ptr<StreamState>& stream, Completion<Expected<void>> done) = 0;
    virtual void waitUntilReceived(const std::shared_ptr<StreamState>& stream, Completion<Expected<void>> done) = 0;
    virtual void read(const std::shared_ptr<StreamState>& stream, std::span<std::uint8_t> buffer, bool exact,
                      Completion<Expected<std::size_t>> done) = 0;
    // A public half is gone: an unfinished sending half is reset, an unread receiving half stopped.
    virtual void dropSendHalf(const std::shared_ptr<StreamState>& stream) = 0;
    virtual void dropReceiveHalf(const std::shared_ptr<StreamState>& stream) = 0;
};

// A dialled connection from `local` to `remote` that accepts only `expected` as the peer's key; its first
// packets are on their way when this returns. It tries until closed (the dial's deadline closes it). Fails
// with the library's text.
Expected<std::shared_ptr<ConnectionCore>> connectTo(const std::shared_ptr<ConnectionHost>& host, const Strand& strand,
                                                    const TlsContext& tls, const TransportSettings& settings,
                                                    const PeerId& expected, const SocketAddress& local,
                                                    const SocketAddress& remote);

// An incoming connection, if `packet` (from `remote` to `local`) can start one; its ids are routed and the
// packet itself is still to be passed to receive.
std::shared_ptr<ConnectionCore> acceptFrom(const std::shared_ptr<ConnectionHost>& host, const Strand& strand,
                                           const TlsContext& tls, const TransportSettings& settings,
                                           std::span<const std::uint8_t> packet, const SocketAddress& local,
                                           const SocketAddress& remote);

// The destination connection id of a packet and whether it has a long header; nothing for bytes that are
// no QUIC version 1 packet of ours.
struct PacketIds {
    ConnectionIdKey destination;
    bool longHeader = false;
};
std::optional<PacketIds> packetIds(std::span<const std::uint8_t> packet);

}  // namespace harmolade::engine::quic
