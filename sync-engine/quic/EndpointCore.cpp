/*
 * Moves datagrams from the sockets to connections and keeps the bookkeeping around them. A
 * readable socket is drained in bounded turns; each datagram is routed by its destination
 * connection id or may start an incoming connection, and each connection touched gets one
 * afterReceiving at the end of the turn. Connections call back through the ConnectionHost methods
 * to add and remove ids, report a finished server handshake and be forgotten. The queues and maps
 * have no lock, because they are used on the strand alone. close sets the closed flag first, so
 * whatever its own steps trigger finds the endpoint closed.
 */
#include "sync-engine/quic/EndpointCore.h"

#include <algorithm>

#include <asio/post.hpp>
#include <sodium.h>

#include "sync-engine/quic/Dial.h"
#include "sync-engine/quic/LocalAddresses.h"

namespace harmolade::engine::quic {

namespace {

constexpr std::size_t DATAGRAMS_PER_TURN = 64;  // then timers and writes get their turn
constexpr std::size_t RECEIVE_BYTES = 65536;    // one datagram, or one GRO run of them
constexpr char CLOSED[] = "the endpoint is closed";

// The slot in sockets_. Anything but AF_INET lands on slot 1, so socketFor checks the family
// before it asks.
std::size_t indexOf(int family) { return family == AF_INET ? 0 : 1; }

}  // namespace

EndpointCore::EndpointCore(const Strand& strand, std::unique_ptr<TlsContext> tls, const TransportSettings& settings,
                           std::unique_ptr<UdpSocket> v4, std::unique_ptr<UdpSocket> v6)
    : strand_(strand), tls_(std::move(tls)), settings_(settings), receiveBuffer_(RECEIVE_BYTES) {
    sockets_[0] = std::move(v4);
    sockets_[1] = std::move(v6);
    // Connections derive their stateless reset tokens from this secret. It lives only as long as
    // the endpoint, so a later one can't recreate the tokens.
    randombytes_buf(resetSecret_.data(), resetSecret_.size());
}

std::uint16_t EndpointCore::port(int family) const {
    const auto& socket = sockets_[indexOf(family)];
    return socket ? socket->port() : 0;
}

void EndpointCore::startReading() {
    for (std::size_t index = 0; index < sockets_.size(); ++index)
        if (sockets_[index]) armRead(index);
}

void EndpointCore::armRead(std::size_t index) {
    // Only drain arms the next wait. After an error or a close it isn't armed again, and the
    // receive loop of this socket ends there.
    sockets_[index]->whenReadable([self = shared_from_this(), index](const asio::error_code& error) {
        if (!error && !self->closed_) self->drain(index);
    });
}

void EndpointCore::drain(std::size_t index) {
    // Lets one flush per connection answer the whole batch. The list holds references, because a
    // connection may end inside receive and be forgotten by the endpoint before its turn below.
    std::vector<std::shared_ptr<ConnectionCore>> touched;
    std::size_t count = 0;
    for (; count < DATAGRAMS_PER_TURN && !closed_; ++count) {
        const auto received = sockets_[index]->receive(receiveBuffer_);
        if (!received) break;
        const std::span<const std::uint8_t> bytes(receiveBuffer_.data(), received->size);
        // With GRO one receive can return several datagrams of equal size and a shorter last one:
        // 3000 bytes with a segment size of 1200 become 1200, 1200 and 600. The lower bound of 1
        // keeps a segment size of 0 from looping forever.
        const std::size_t segment = std::max<std::size_t>(received->segmentSize, 1);
        for (std::size_t offset = 0; offset < bytes.size(); offset += segment)
            dispatch(bytes.subspan(offset, std::min(segment, bytes.size() - offset)), received->local,
                     received->remote, touched);
    }
    for (const auto& connection : touched) connection->afterReceiving();
    if (closed_) return;
    // A full turn may have left datagrams behind, so draining goes on in a fresh post, after work
    // already queued on the strand. A shorter turn ended because receive had nothing to give, so
    // waiting for readability is enough.
    if (count == DATAGRAMS_PER_TURN)
        asio::post(strand_, [self = shared_from_this(), index] { self->drain(index); });
    else
        armRead(index);
}

// Every datagram is outside input: what no connection claims and cannot start one is dropped.
void EndpointCore::dispatch(std::span<const std::uint8_t> packet, const SocketAddress& local,
                            const SocketAddress& remote, std::vector<std::shared_ptr<ConnectionCore>>& touched) {
    const auto ids = packetIds(packet);
    if (!ids) return;
    std::shared_ptr<ConnectionCore> connection;
    if (const auto found = routes_.find(ids->destination); found != routes_.end()) {
        connection = found->second;
    } else if (ids->longHeader && accepting_) {
        // On success the new ids are already routed, so the peer's next packets take the branch
        // above.
        connection = acceptFrom(shared_from_this(), strand_, *tls_, settings_, packet, local, remote);
        if (!connection) return;
        connections_.insert(connection);
    } else {
        return;
    }
    connection->receive(packet, local, remote);
    if (std::find(touched.begin(), touched.end(), connection) == touched.end()) touched.push_back(connection);
}

// Pairs callers with finished connections, first come, first served. At most one of established_
// and acceptors_ holds anything: a connection is queued only when no one waits, a caller only when
// no connection is ready.
void EndpointCore::accept(Completion<Expected<std::shared_ptr<ConnectionCore>>> done) {
    if (closed_) {
        done(unexpected(std::string(CLOSED)));
        return;
    }
    if (!established_.empty()) {
        auto connection = std::move(established_.front());
        established_.pop_front();
        done(std::move(connection));
        return;
    }
    acceptors_.push_back(std::move(done));
}

void EndpointCore::dial(const PeerId& id, std::vector<SocketAddress> targets,
                        std::chrono::steady_clock::time_point deadline,
                        Completion<Expected<std::shared_ptr<ConnectionCore>>> done) {
    if (closed_) {
        done(unexpected(std::string(CLOSED)));
        return;
    }
    auto attempts = std::make_shared<DialAttempts>(shared_from_this(), id, std::move(targets), deadline, std::move(done));
    // Inserted before start, so that a dial ending inside start is already there for dialEnded to
    // erase.
    dials_.insert(attempts);
    attempts->start();
}

Expected<std::shared_ptr<ConnectionCore>> EndpointCore::connect(const PeerId& expected, const SocketAddress& remote) {
    if (closed_) return unexpected(std::string(CLOSED));
    if (!sockets_[indexOf(remote.family())]) return unexpected(std::string("no socket of that address's family"));
    auto local = sourceAddressFor(remote);
    if (!local) return unexpected("no route to " + remote.ip().text());
    // sourceAddressFor asks through a socket of its own, so the endpoint's port has to replace the
    // one it returns.
    local->setPort(port(remote.family()));
    auto connection = connectTo(shared_from_this(), strand_, *tls_, settings_, expected, *local, remote);
    // Routing happened inside connectTo; this set is what lets close() reach the connection.
    if (connection) connections_.insert(*connection);
    return connection;
}

void EndpointCore::close() {
    if (closed_.exchange(true)) return;
    accepting_ = false;
    // This loop and the next walk copies, because an abandoned dial can call dialEnded and
    // shutDown calls forget, and both erase from the set being walked.
    for (const auto& dial : std::set(dials_)) dial->abandon(CLOSED);
    dials_.clear();
    // Each peer hears of it before the sockets go.
    for (const auto& connection : std::set(connections_)) connection->shutDown();
    connections_.clear();
    routes_.clear();
    established_.clear();
    for (auto& done : std::exchange(acceptors_, {})) done(unexpected(std::string(CLOSED)));
    for (auto& socket : sockets_)
        if (socket) socket->close();
}

void EndpointCore::routeConnectionId(const ConnectionIdKey& id, const std::shared_ptr<ConnectionCore>& connection) {
    // A route added after close would hold its connection with nothing left to clear it.
    if (!closed_) routes_[id] = connection;
}

void EndpointCore::unrouteConnectionId(const ConnectionIdKey& id) { routes_.erase(id); }

UdpSocket* EndpointCore::socketFor(int family) {
    if (family != AF_INET && family != AF_INET6) return nullptr;
    auto& socket = sockets_[indexOf(family)];
    return socket && socket->isOpen() ? socket.get() : nullptr;
}

void EndpointCore::established(const std::shared_ptr<ConnectionCore>& connection) {
    if (closed_) return;
    if (!acceptors_.empty()) {
        auto done = std::move(acceptors_.front());
        acceptors_.pop_front();
        done(connection);
        return;
    }
    established_.push_back(connection);
}

void EndpointCore::forget(const std::shared_ptr<ConnectionCore>& connection) { connections_.erase(connection); }

}  // namespace harmolade::engine::quic
