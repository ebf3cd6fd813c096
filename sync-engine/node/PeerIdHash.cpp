/*
 * Hashes a device id with libsodium's keyed short hash and packs the digest into one integer.
 */
#include "sync-engine/node/PeerIdHash.h"

#include <sodium.h>

namespace harmolade::engine {

// The header's key array has 16 bytes, and eight digest bytes exactly fill the 64-bit value.
static_assert(crypto_shorthash_KEYBYTES == 16 && crypto_shorthash_BYTES == 8);

PeerIdHash::PeerIdHash() { randombytes_buf(key_.data(), key_.size()); }

std::size_t PeerIdHash::operator()(const PeerId& id) const {
    unsigned char digest[crypto_shorthash_BYTES];
    crypto_shorthash(digest, id.bytes().data(), id.bytes().size(), key_.data());
    std::uint64_t value = 0;
    // The first byte ends up highest: 0x01 then 0x02 gives 0x0102.
    for (const unsigned char byte : digest) value = (value << 8) | byte;
    return static_cast<std::size_t>(value);
}

}  // namespace harmolade::engine
