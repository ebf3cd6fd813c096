#pragma once
// The endpoint's working part, on its strand: the sockets and their receive loops, which connection each
// arriving packet belongs to (by its destination connection id), new incoming connections, the queue of
// established ones waiting to be accepted, and the dials in progress.

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "sync-engine/quic/QuicConnection.h"
#include "sync-engine/quic/TlsContext.h"
#include "sync-engine/quic/UdpSocket.h"

namespace harmolade::engine::quic {

class DialAttempts;

class EndpointCore final : public ConnectionHost, public std::enable_shared_from_this<EndpointCore> {
public:
    // `v4` and `v6` may each be missing (that family is skipped), not both.
    EndpointCore(const Strand& strand, std::unique_ptr<TlsContext> tls, const TransportSettings& settings,
                 std::unique_ptr<UdpSocket> v4, std::unique_ptr<UdpSocket> v6);

    // Any thread.
    const Strand& strand() const { return strand_; }
    const TlsContext& tls() const { return *tls_; }
    std::uint16_t port(int family) const;  // 0 when that family has no socket
    bool isClosed() const { return closed_.load(); }

    // The strand, from here on.
    void startReading();
    void startAccepting() { accepting_ = !closed_; }
    void accept(Completion<Expected<std::shared_ptr<ConnectionCore>>> done);
    void dial(const PeerId& id, std::vector<SocketAddress> targets, std::chrono::steady_clock::time_point deadline,
              Completion<Expected<std::shared_ptr<ConnectionCore>>> done);
    // Closes every connection (telling each peer) and the sockets; every waiting accept and dial fails.
    void close();

    // A client connection from the address the routes choose to `remote`, carried by this endpoint.
    Expected<std::shared_ptr<ConnectionCore>> connect(const PeerId& expected, const SocketAddress& remote);
    void dialEnded(const std::shared_ptr<DialAttempts>& dial) { dials_.erase(dial); }

    // ConnectionHost.
    void routeConnectionId(const ConnectionIdKey& id, const std::shared_ptr<ConnectionCore>& connection) override;
    void unrouteConnectionId(const ConnectionIdKey& id) override;
    UdpSocket* socketFor(int family) override;
    void established(const std::shared_ptr<ConnectionCore>& connection) override;
    void forget(const std::shared_ptr<ConnectionCore>& connection) override;
    std::span<const std::uint8_t> resetSecret() const override { return resetSecret_; }

private:
    void armRead(std::size_t index);
    void drain(std::size_t index);
    void dispatch(std::span<const std::uint8_t> packet, const SocketAddress& local, const SocketAddress& remote,
                  std::vector<std::shared_ptr<ConnectionCore>>& touched);

    Strand strand_;
    std::unique_ptr<TlsContext> tls_;
    TransportSettings settings_;
    std::array<std::unique_ptr<UdpSocket>, 2> sockets_;  // IPv4, IPv6
    std::array<std::uint8_t, 32> resetSecret_{};
    std::atomic<bool> closed_{false};
    bool accepting_ = false;

    std::vector<std::uint8_t> receiveBuffer_;
    std::map<ConnectionIdKey, std::shared_ptr<ConnectionCore>> routes_;
    std::set<std::shared_ptr<ConnectionCore>> connections_;
    std::deque<std::shared_ptr<ConnectionCore>> established_;
    std::deque<Completion<Expected<std::shared_ptr<ConnectionCore>>>> acceptors_;
    std::set<std::shared_ptr<DialAttempts>> dials_;
};

}  // namespace harmolade::engine::quic
