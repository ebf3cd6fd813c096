/*
 * Hashes a song hit for unordered containers from the fields that its equality compares, so equal
 * hits hash alike; the origin contributes through a visitor with one overload for each variant
 * case.
 */
#include "shared/finding/FoundSong.h"

#include "core/Hash.h"

namespace {

using harmolade::FoundSong;

struct OriginHash {
    std::size_t operator()(const FoundSong::Library& o) const { return std::hash<harmolade::Uuid>{}(o.songID); }
    std::size_t operator()(const FoundSong::File& o) const { return qHash(o.url); }
    std::size_t operator()(const FoundSong::DeviceItem& o) const { return std::hash<std::uint64_t>{}(o.itemID); }
    std::size_t operator()(const FoundSong::Server& o) const { return std::hash<harmolade::SourceTrack>{}(o.track); }
    std::size_t operator()(const FoundSong::Unavailable& o) const { return qHash(o.reason); }
};

// The case counts as well as its payload.
std::size_t originHash(const FoundSong::Origin& origin) {
    // A file has index 1 and an unavailable hit 4, so equal payload hashes still start from
    // different seeds.
    std::size_t seed = origin.index();
    harmolade::hashing::combine(seed, std::visit(OriginHash{}, origin));
    return seed;
}

}  // namespace

std::size_t std::hash<FoundSong>::operator()(const FoundSong& s) const noexcept {
    // Adding 1 keeps a cover whose hash is 0 apart from no cover.
    const std::size_t artwork = s.artworkURL ? qHash(*s.artworkURL) + 1 : 0;
    return harmolade::hashing::all(s.id, s.title, s.artist, s.album, s.duration, artwork, s.detail, originHash(s.origin));
}
