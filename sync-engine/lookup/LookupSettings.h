#pragma once
// Where devices ask each other for their addresses on the local network: an administratively scoped
// IPv4 multicast group (239.255.0.0/16) and a fixed UDP port. Tests move both with environment
// variables, so their devices keep to themselves.

#include <cstdint>

#include <netinet/in.h>

namespace harmolade::engine::lookup {

inline constexpr char GROUP_VARIABLE[] = "HARMOLADE_SYNC_LOOKUP_GROUP";  // e.g. "239.255.1.2"
inline constexpr char PORT_VARIABLE[] = "HARMOLADE_SYNC_LOOKUP_PORT";

struct LookupSettings {
    in_addr group{};  // network byte order
    std::uint16_t port = 0;

    // The fixed group and port, or what the variables say where they hold a group of 239.255.0.0/16
    // and a port from 1 to 65535.
    static LookupSettings fromEnvironment();
};

}  // namespace harmolade::engine::lookup
