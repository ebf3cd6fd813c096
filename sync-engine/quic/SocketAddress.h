#pragma once
// A socket address as the system calls take it, and its conversions to and from the engine's
// IpSocketAddress.

#include <cstdint>
#include <optional>

#include <sys/socket.h>

#include "sync-engine/IpSocketAddress.h"

namespace harmolade::engine::quic {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    static SocketAddress of(const IpSocketAddress& address);
    // Nothing for a family other than IPv4 and IPv6.
    static std::optional<SocketAddress> of(const sockaddr* address, socklen_t length);

    int family() const { return storage.ss_family; }
    std::uint16_t port() const;
    void setPort(std::uint16_t port);
    sockaddr* data() { return reinterpret_cast<sockaddr*>(&storage); }
    const sockaddr* data() const { return reinterpret_cast<const sockaddr*>(&storage); }

    IpSocketAddress ip() const;
};

// The same address and port (and, for IPv6, scope).
bool sameAddress(const SocketAddress& a, const SocketAddress& b);

}  // namespace harmolade::engine::quic
