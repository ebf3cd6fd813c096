#pragma once
// The song record that the engine shares with the application and sends between devices.

#include <optional>
#include <string>

namespace harmolade::engine {

// One song a device can send.
struct SongEntry {
    // The song's id, the same on every device.
    std::string song_id;
    std::string title;
    std::optional<std::string> artist;
    // BLAKE3 of the recording, so the same recording added separately on two devices is one song.
    std::string audio_hash;
    // BLAKE3 of the tab, when it has one: how a device hears that a tab changed.
    std::optional<std::string> tab_hash;

    bool operator==(const SongEntry&) const = default;
};

}  // namespace harmolade::engine
