#pragma once
// Where a device can be reached: its id and the ways to reach it, each at most once.
//
// As text (what a node reports as its address and takes as a peer's): one JSON object
// {"id":"<64 hex digits>","addrs":[…]} whose elements are {"Relay":"<url>"}, {"Ip":"<socket address>"}
// or {"Custom":{"id":<u64>,"data":[<bytes>]}}. Written in ascending order: relays by URL, then
// socket addresses (IPv4 first), then custom addresses by id. Read as a set: order and repeats in the
// text do not matter.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sync-engine/Expected.h"
#include "sync-engine/IpSocketAddress.h"
#include "sync-engine/PeerId.h"
#include "sync-engine/RelayUrl.h"

namespace harmolade::engine {

// An address on a transport of another kind: its id and opaque address bytes.
struct CustomAddress {
    std::uint64_t id = 0;
    std::vector<std::uint8_t> data;

    auto operator<=>(const CustomAddress&) const = default;
};

// Alternatives in the order the writer lists them.
using TransportAddress = std::variant<RelayUrl, IpSocketAddress, CustomAddress>;

struct DeviceAddress {
    PeerId id;
    std::set<TransportAddress> addrs;

    bool operator==(const DeviceAddress&) const = default;
};

// Never fails: the address's texts are ours.
std::string encodeDeviceAddress(const DeviceAddress& address);

// Reads the whole text as one address; only white space may surround it. "id" and "addrs" are both
// required, once each, in either order; other keys are ignored. A fault's text names what went
// wrong and where (" at line L column C"); a bad id carries the id reader's text.
Expected<DeviceAddress> decodeDeviceAddress(std::string_view text);

}  // namespace harmolade::engine
