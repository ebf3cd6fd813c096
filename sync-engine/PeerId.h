#pragma once
// A device's id on the network: the 32-byte Ed25519 public key of its endpoint, shown everywhere as
// 64 lower-case hexadecimal digits.

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "sync-engine/Expected.h"
#include "sync-engine/SyncError.h"

namespace harmolade::engine {

class PeerId {
public:
    static constexpr std::size_t size = 32;
    using Bytes = std::array<std::uint8_t, size>;

    PeerId() = default;
    // The key as the handshake authenticated it; not checked again here.
    explicit PeerId(const Bytes& key) : bytes_(key) {}

    // Reads an id text: 64 lower-case hexadecimal digits, or the 52-character unpadded base32 form of
    // the 32 bytes with letters in either case. The bytes must be a valid Ed25519 public key. The
    // failure texts tell bad hexadecimal, bad base32, a wrong length and an invalid key apart.
    static Expected<PeerId> fromText(std::string_view text);

    const Bytes& bytes() const { return bytes_; }
    // 64 lower-case hexadecimal digits.
    std::string text() const;

    auto operator<=>(const PeerId&) const = default;

private:
    Bytes bytes_{};
};

// A peer text as the node's operations take it: any fault is Failed "not a device id".
Expected<PeerId, SyncError> parse_peer(std::string_view text);

}  // namespace harmolade::engine
