#pragma once
// A QUIC connection to one other device, as the engine holds it: who the peer is (its key, as the
// handshake authenticated it), the path the connection runs on, why it ended, and its bidirectional
// streams. Shared by everything that uses it (each stream half holds it too); when the last holder lets
// go of a connection that is still open, it is closed with code 0.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "sync-engine/Expected.h"
#include "sync-engine/IpSocketAddress.h"
#include "sync-engine/PeerId.h"
#include "sync-engine/quic/QuicConnection.h"

namespace harmolade::engine::quic {

class QuicSendStream;
class QuicReceiveStream;

// One network path of a connection. Paths here are always direct: no relay carries them.
struct ConnectionPath {
    IpSocketAddress remote;
    bool relay = false;
    bool selected = true;
};

// The two halves of one bidirectional stream.
struct StreamPair {
    std::unique_ptr<QuicSendStream> send;
    std::unique_ptr<QuicReceiveStream> receive;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(std::shared_ptr<ConnectionCore> core, const Strand& strand);
    ~Connection();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The peer's 32-byte Ed25519 key.
    const PeerId& remoteId() const { return core_->remoteId(); }
    std::vector<ConnectionPath> paths() const;
    // Nothing while open; once closed, why: "closed by peer: <reason> (code N)" for an application close
    // by the peer, or this layer's own text for a local close, an idle timeout, a reset or a failure.
    std::optional<std::string> closeReason() const { return core_->closeReason(); }
    ConnectionStats stats() const { return core_->stats(); }

    // Closes with an application error code and reason, which the peer reads. Every pending and later
    // operation on the connection fails.
    void close(std::uint64_t code, std::string_view reason);

    // Fails with the close reason once the connection is closed.
    asio::awaitable<Expected<StreamPair>> openBidirectionalStream();
    // The next stream the peer opens; fails once the connection is closed.
    asio::awaitable<Expected<StreamPair>> acceptBidirectionalStream();

    const std::shared_ptr<ConnectionCore>& core() const { return core_; }
    const Strand& strand() const { return strand_; }

private:
    asio::awaitable<Expected<StreamPair>> halves(asio::awaitable<Expected<std::shared_ptr<StreamState>>> opening);

    std::shared_ptr<ConnectionCore> core_;
    Strand strand_;
};

}  // namespace harmolade::engine::quic
