#pragma once
// A large song list of the shape a real library has (every other song with a tab, a third without an
// artist), for the sync benchmarks.

#include <optional>
#include <string>
#include <vector>

#include "sync-engine/SongEntry.h"

namespace harmolade::bench {

inline std::vector<engine::SongEntry> songCatalogue(int entries) {
    std::vector<engine::SongEntry> songs;
    for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(100000000000 + i);
        songs.push_back(engine::SongEntry{
            "7F3C1A2E-0D4B-4C8E-9A51-" + n, "A Song Title Number " + std::to_string(i),
            i % 3 == 0 ? std::nullopt : std::optional<std::string>("Some Band"), std::string(64 - n.size(), 'a') + n,
            i % 2 == 0 ? std::optional<std::string>(std::string(64 - n.size(), 'b') + n) : std::nullopt});
    }
    return songs;
}

}  // namespace harmolade::bench
