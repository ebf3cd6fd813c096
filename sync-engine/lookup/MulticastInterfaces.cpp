/*
 * Lists the interfaces usable for multicast and opens the netlink socket that reports when that
 * list may have changed. The two share no state: a notice only says that something changed, and a
 * fresh call to multicastInterfaces finds out what.
 */
#include "sync-engine/lookup/MulticastInterfaces.h"

#include <algorithm>
#include <cerrno>

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harmolade::engine::lookup {

std::vector<MulticastInterface> multicastInterfaces() {
    std::vector<MulticastInterface> interfaces;
    ifaddrs* list = nullptr;
    // A failed listing looks the same to the caller as having no usable interface.
    if (::getifaddrs(&list) != 0) return interfaces;
    constexpr unsigned required = IFF_UP | IFF_RUNNING | IFF_MULTICAST;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs gives one entry per address, and an interface without an address can appear
        // with a null one.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & required) != required || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const unsigned index = ::if_nametoindex(entry->ifa_name);
        // Index 0 means the name no longer resolves, as when the interface vanished after the
        // listing.
        if (index == 0) continue;
        // An interface with two IPv4 addresses appears twice; the first entry wins, so the group
        // is not handled twice on one link.
        const bool known = std::any_of(interfaces.begin(), interfaces.end(),
                                       [index](const MulticastInterface& each) { return each.index == index; });
        if (known) continue;
        MulticastInterface interface;
        interface.index = index;
        interface.name = entry->ifa_name;
        interface.address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        interfaces.push_back(std::move(interface));
    }
    ::freeifaddrs(list);
    return interfaces;
}

int openInterfaceChanges() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close may overwrite errno, and the caller is to see why bind failed.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    // The caller owns the descriptor from here and must close it.
    return fd;
}

}  // namespace harmolade::engine::lookup
