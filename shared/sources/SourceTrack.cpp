/*
 * Hashes a track over the same fields its equality compares, so that equal tracks get equal
 * hashes.
 */
#include "shared/sources/SourceTrack.h"

#include "core/Hash.h"

std::size_t std::hash<harmolade::SourceTrack>::operator()(const harmolade::SourceTrack& t) const noexcept {
    std::size_t headers = t.downloadHeaders.size();
    // The map runs in name order, so equal headers are combined in the same order.
    for (const auto& [name, value] : t.downloadHeaders) {
        harmolade::hashing::combine(headers, qHash(name));
        harmolade::hashing::combine(headers, qHash(value));
    }
    // The added 1 keeps a URL hash of 0 apart from the 0 for no artwork.
    const std::size_t artwork = t.artworkURL ? qHash(*t.artworkURL) + 1 : 0;
    return harmolade::hashing::all(t.id, t.title, t.artist, t.album, t.duration, t.fileExtension, t.size, artwork,
                                   static_cast<std::size_t>(qHash(t.downloadURL)), headers);
}
