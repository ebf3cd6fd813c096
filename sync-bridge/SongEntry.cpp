#include "sync-bridge/SongEntry.h"

#include <QHashFunctions>

namespace harmolade::sync {

namespace {

// An optional field hashes as its presence marker, then its text when present, so that an absent field
// and an empty one differ.
size_t hashOptional(const std::optional<QString>& text, size_t seed) {
    seed = ::qHash(text.has_value() ? 1 : 0, seed);
    return text ? ::qHash(*text, seed) : seed;
}

}  // namespace

size_t qHash(const SongEntry& entry, size_t seed) {
    seed = ::qHash(entry.songId, seed);
    seed = ::qHash(entry.title, seed);
    seed = hashOptional(entry.artist, seed);
    seed = ::qHash(entry.audioHash, seed);
    return hashOptional(entry.tabHash, seed);
}

}  // namespace harmolade::sync
