/*
 * Moves addresses between the engine's form and the system's sockaddr layouts. The family held in
 * storage decides which layout the other methods read, so it has to be set before a port can be
 * read or changed. Ports are in host order outside and in network order inside storage.
 */
#include "sync-engine/quic/SocketAddress.h"

#include <cstring>

#include <netinet/in.h>

namespace harmolade::engine::quic {

SocketAddress SocketAddress::of(const IpSocketAddress& address) {
    SocketAddress result;
    if (address.family == IpSocketAddress::Family::V4) {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(address.port);
        std::memcpy(&v4.sin_addr, address.address.data(), 4);
        // The address is built in a local of its real type and copied over; the rest of storage
        // stays zero from its initialiser.
        std::memcpy(&result.storage, &v4, sizeof v4);
        result.length = sizeof v4;
    } else {
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(address.port);
        std::memcpy(&v6.sin6_addr, address.address.data(), 16);
        v6.sin6_scope_id = address.scopeId;
        std::memcpy(&result.storage, &v6, sizeof v6);
        result.length = sizeof v6;
    }
    return result;
}

std::optional<SocketAddress> SocketAddress::of(const sockaddr* address, socklen_t length) {
    if (address == nullptr) return std::nullopt;
    // The length needed follows from the family, and 0 marks one that is not handled. An IPv6
    // address given with only sizeof(sockaddr_in) bytes is refused, while a longer length is
    // accepted and cut to the size of its type.
    const socklen_t needed = address->sa_family == AF_INET ? sizeof(sockaddr_in)
                             : address->sa_family == AF_INET6 ? sizeof(sockaddr_in6)
                                                              : 0;
    if (needed == 0 || length < needed) return std::nullopt;
    SocketAddress result;
    std::memcpy(&result.storage, address, needed);
    result.length = needed;
    return result;
}

std::uint16_t SocketAddress::port() const {
    if (family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    if (family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    return 0;
}

void SocketAddress::setPort(std::uint16_t port) {
    // Without an IPv4 or IPv6 family this changes nothing, just as port() then returns 0.
    if (family() == AF_INET) reinterpret_cast<sockaddr_in*>(&storage)->sin_port = htons(port);
    if (family() == AF_INET6) reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port = htons(port);
}

IpSocketAddress SocketAddress::ip() const {
    IpSocketAddress result;
    result.port = port();
    if (family() == AF_INET) {
        result.family = IpSocketAddress::Family::V4;
        std::memcpy(result.address.data(), &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, 4);
    } else {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&storage);
        result.family = IpSocketAddress::Family::V6;
        std::memcpy(result.address.data(), &v6->sin6_addr, 16);
        result.scopeId = v6->sin6_scope_id;
    }
    return result;
}

bool sameAddress(const SocketAddress& a, const SocketAddress& b) {
    // Families are compared first because ip() turns everything but AF_INET into V6. Comparing
    // through ip() also leaves out fields it does not carry, such as the IPv6 flow label.
    return a.family() == b.family() && a.ip() == b.ip();
}

}  // namespace harmolade::engine::quic
