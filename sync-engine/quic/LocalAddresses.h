#pragma once
// What the machine's interfaces say about where this endpoint can be reached and where its packets
// leave from.

#include <optional>
#include <vector>

#include "sync-engine/IpSocketAddress.h"
#include "sync-engine/quic/SocketAddress.h"

namespace harmolade::engine::quic {

// The addresses of every interface that is up, loopback included, with `v4Port` or `v6Port` (0: that
// family has no socket and is left out). IPv6 link-local addresses carry their interface as scope id.
std::vector<IpSocketAddress> interfaceAddresses(std::uint16_t v4Port, std::uint16_t v6Port);

// The address the system's routes send from to reach `remote` (without sending anything), or nothing
// when no route leads there.
std::optional<SocketAddress> sourceAddressFor(const SocketAddress& remote);

}  // namespace harmolade::engine::quic
