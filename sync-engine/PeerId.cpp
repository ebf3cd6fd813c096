/*
 * Turns text into a device id and back. The length of the text selects hex or base32, and the
 * decoded bytes must then number 32 and form a valid Ed25519 point before a PeerId is made from
 * them. Output is hex whichever form was read.
 */
#include "sync-engine/PeerId.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <sodium.h>

#include "sync-engine/Hex.h"

namespace harmolade::engine {

namespace {

// RFC 4648 base32 without padding, upper-case alphabet; trailing bits must be zero, as a canonical
// encoder writes them.
std::optional<std::vector<std::uint8_t>> fromBase32(std::string_view text) {
    // Lengths that no whole number of bytes encodes to (1, 3 or 6 characters past a multiple of 8).
    const std::size_t rest = text.size() % 8;
    if (rest == 1 || rest == 3 || rest == 6) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 5 / 8);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        else if (c >= '2' && c <= '7') value = c - '2' + 26;
        if (value < 0) return std::nullopt;
        // At most 7 bits are left over from before, so buffer never holds more than 12. "MY" is 12
        // and 24: 12 * 32 + 24 = 408 in 10 bits, which gives the byte 408 >> 2 = 102 and leaves 2
        // zero bits.
        buffer = (buffer << 5) | static_cast<std::uint32_t>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(buffer >> bits));
            buffer &= (1u << bits) - 1;
        }
    }
    // "MZ" would give the same byte as "MY" but leaves a 1 here; refusing it keeps one spelling
    // per value.
    if (buffer != 0) return std::nullopt;
    return bytes;
}

bool isEd25519Key(const PeerId::Bytes& key) {
    // Initialized once, on the first call.
    static const bool sodiumReady = sodium_init() >= 0;
    (void)sodiumReady;  // the point check needs no randomness, so it works either way
    return crypto_core_ed25519_is_valid_point(key.data()) == 1;
}

}  // namespace

Expected<PeerId> PeerId::fromText(std::string_view text) {
    std::optional<std::vector<std::uint8_t>> decoded;
    // 32 bytes take 64 hex digits but 52 base32 characters, so the length tells them apart.
    if (text.size() == 2 * size) {
        decoded = fromLowerHex(text);
        if (!decoded) return unexpected(std::string("a device id that isn't lower-case hexadecimal"));
    } else {
        std::string upper(text);
        // fromBase32 knows only upper case, so base32 ids are accepted in either case, unlike hex.
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        decoded = fromBase32(upper);
        if (!decoded) return unexpected(std::string("a device id that is neither hexadecimal nor base32"));
    }
    // Base32 text can decode to any length, even 0 for empty text, so this must come before the
    // copy into the fixed-size key.
    if (decoded->size() != size)
        return unexpected("a device id of " + std::to_string(decoded->size()) + " bytes instead of 32");
    Bytes key{};
    std::copy(decoded->begin(), decoded->end(), key.begin());
    if (!isEd25519Key(key)) return unexpected(std::string("a device id that isn't an Ed25519 public key"));
    return PeerId(key);
}

std::string PeerId::text() const { return toLowerHex(bytes_); }

// Replaces the detailed reason from fromText with one fixed text.
Expected<PeerId, SyncError> parse_peer(std::string_view text) {
    auto id = PeerId::fromText(text);
    if (!id) return unexpected(SyncError::failed("not a device id"));
    return *id;
}

}  // namespace harmolade::engine
