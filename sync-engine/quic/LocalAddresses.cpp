/*
 * Asks the system which addresses the running interfaces carry, and which source address a packet
 * to a given remote would get. The first answer comes from the getifaddrs list, with the
 * endpoint's ports put on the addresses; the second from connecting a temporary UDP socket, which
 * makes the kernel choose a route. Neither keeps state, and a system failure shows as an empty
 * result.
 */
#include "sync-engine/quic/LocalAddresses.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harmolade::engine::quic {

std::vector<IpSocketAddress> interfaceAddresses(std::uint16_t v4Port, std::uint16_t v6Port) {
    std::vector<IpSocketAddress> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0) continue;
        const int family = entry->ifa_addr->sa_family;
        // Families other than IPv4 and IPv6 get port 0 too, so link-layer entries drop out
        // together with families that have no socket.
        const std::uint16_t port = family == AF_INET ? v4Port : family == AF_INET6 ? v6Port : 0;
        if (port == 0) continue;
        const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        auto address = SocketAddress::of(entry->ifa_addr, length);
        if (!address) continue;
        if (family == AF_INET6) {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(address->data());
            if (IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr)) {
                // A link-local address means nothing without its interface, so the index is filled
                // in where the system left it 0.
                if (v6->sin6_scope_id == 0) v6->sin6_scope_id = ::if_nametoindex(entry->ifa_name);
            } else {
                v6->sin6_scope_id = 0;
            }
        }
        address->setPort(port);
        addresses.push_back(address->ip());
    }
    ::freeifaddrs(list);
    return addresses;
}

std::optional<SocketAddress> sourceAddressFor(const SocketAddress& remote) {
    const int fd = ::socket(remote.family(), SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<SocketAddress> source;
    if (::connect(fd, remote.data(), remote.length) == 0) {
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            source = SocketAddress::of(reinterpret_cast<sockaddr*>(&local), length);
    }
    ::close(fd);
    // The port in it is the temporary socket's; EndpointCore::connect puts its own there.
    return source;
}

}  // namespace harmolade::engine::quic
