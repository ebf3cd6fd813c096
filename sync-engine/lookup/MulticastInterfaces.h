#pragma once
// The interfaces the lookup speaks on: up, running, able to multicast, not loopback, and holding an IPv4
// address. And the kernel's notices of changes to links and IPv4 addresses, so the lookup follows a
// network that comes and goes.

#include <compare>
#include <string>
#include <vector>

#include <netinet/in.h>

namespace harmolade::engine::lookup {

struct MulticastInterface {
    unsigned index = 0;
    std::string name;
    in_addr address{};  // its first IPv4 address

    bool operator==(const MulticastInterface& other) const {
        return index == other.index && address.s_addr == other.address.s_addr;
    }
};

// One entry per interface, in the system's order.
std::vector<MulticastInterface> multicastInterfaces();

// A routing socket (non-blocking) that becomes readable when links or IPv4 addresses change; -1 with
// errno set when the system refuses one.
int openInterfaceChanges();

}  // namespace harmolade::engine::lookup
