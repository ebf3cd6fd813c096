#pragma once
// The two datagrams of the lookup on the local network.
//
// A query asks the device with an id where it can be reached: "hmlk", version 1, kind 1, a 16-byte
// nonce and the 32-byte id (54 bytes). The device with that id answers on the group: "hmlk", version 1,
// kind 2, the query's nonce, its id, an Ed25519 signature and its DeviceAddress JSON. The signature is
// over a fixed context text, the nonce, the id and the JSON, with the key the id names, so an answer
// cannot be forged by another device or replayed for another query. No datagram is longer than 1,200
// bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "sync-engine/DeviceAddress.h"
#include "sync-engine/PeerId.h"
#include "sync-engine/SecretKey.h"

namespace harmolade::engine::lookup {

inline constexpr std::size_t MAX_DATAGRAM = 1200;

using Nonce = std::array<std::uint8_t, 16>;
using Signature = std::array<std::uint8_t, 64>;

Nonce randomNonce();

// The device's Ed25519 signing key, derived from its secret key as the endpoint's identity is.
class SigningKey {
public:
    explicit SigningKey(const SecretKey& secret);
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    const PeerId& id() const { return id_; }
    Signature sign(std::span<const std::uint8_t> message) const;

private:
    PeerId id_;
    std::array<std::uint8_t, 64> secret_{};
};

struct Query {
    PeerId id;
    Nonce nonce{};
};

// An answer as it arrived: nothing in it is checked yet.
struct Answer {
    PeerId id;
    Nonce nonce{};
    Signature signature{};
    std::string addressText;
};

std::vector<std::uint8_t> encodeQuery(const Query& query);

// The answer that `address` gives to the query with `nonce`, signed with `key` (whose id is the one the
// answer should carry). Addresses are left out from the end of the list while the datagram would be
// too long.
std::vector<std::uint8_t> encodeAnswer(const Nonce& nonce, const DeviceAddress& address, const SigningKey& key);

// A query or an answer, or nothing for a datagram that is neither (wrong size, kind, version or magic).
std::optional<std::variant<Query, Answer>> decodeDatagram(std::span<const std::uint8_t> datagram);

// The address the answer gives, when its signature is one by the device it names and its JSON is that
// device's address; nothing otherwise.
std::optional<DeviceAddress> verifiedAddress(const Answer& answer);

}  // namespace harmolade::engine::lookup
