#pragma once
// This device's place on the QUIC network: an Ed25519 identity from the device's 32-byte secret key,
// one ALPN, and a UDP socket per address family on an ephemeral port. It dials other devices by their
// DeviceAddress and hands incoming connections (authenticated, and with the ALPN) to whoever accepts
// them. Its work runs on one strand of the engine runtime.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <asio/awaitable.hpp>

#include "sync-engine/DeviceAddress.h"
#include "sync-engine/Expected.h"
#include "sync-engine/PeerId.h"
#include "sync-engine/SecretKey.h"
#include "sync-engine/quic/Connection.h"
#include "sync-engine/quic/QuicConnection.h"

namespace harmolade::engine::quic {

class EndpointCore;

struct EndpointOptions {
    TransportSettings transport;
    bool presentCertificate = true;  // false only for tests of a peer that shows no certificate
};

// Finds where a device can be reached when its address holds no direct entry, within the deadline.
using AddressLookup = std::function<asio::awaitable<Expected<DeviceAddress>>(
    PeerId id, std::chrono::steady_clock::time_point deadline)>;

class Endpoint {
public:
    // Binds the sockets (a family the machine lacks is skipped). Fails with this layer's text, which
    // for a refused bind carries the system's error.
    static Expected<std::shared_ptr<Endpoint>> bind(const SecretKey& secret, std::string alpn,
                                                    const EndpointOptions& options = {});
    // Closes the endpoint if that has not happened yet.
    ~Endpoint();

    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    // The public key of the secret key.
    const PeerId& id() const { return id_; }
    // The id and, for every interface that is up, its address with the socket's port.
    DeviceAddress address() const;

    void setLookup(AddressLookup lookup);

    // A connection to the device `address` names, authenticated by its key. Its direct ("Ip") addresses
    // are tried together, 250 ms apart, and the first confirmed handshake wins; relay and custom entries
    // are ignored. An address without direct entries is looked up first; without a lookup that fails at
    // once. Fails by the deadline at the latest.
    asio::awaitable<Expected<std::shared_ptr<Connection>>> dial(DeviceAddress address,
                                                               std::chrono::steady_clock::time_point deadline);

    // From now on, incoming connections are taken in; until then their packets are dropped.
    void startAccepting();
    // The next incoming connection whose handshake is done; fails once the endpoint is closed.
    asio::awaitable<Expected<std::shared_ptr<Connection>>> accept();

    // Closes every connection (each peer is told) and the sockets. Pending and later operations fail.
    asio::awaitable<void> close();
    // The same without waiting.
    void startClosing();
    bool isClosed() const;

private:
    Endpoint(std::shared_ptr<EndpointCore> core, const PeerId& id);

    std::shared_ptr<EndpointCore> core_;
    PeerId id_;
    mutable std::mutex lookupMutex_;
    AddressLookup lookup_;
};

}  // namespace harmolade::engine::quic
