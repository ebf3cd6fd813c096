#pragma once
// The song record that the sync engine sends between devices, as the application holds it.

#include <QString>

#include <cstddef>
#include <optional>

namespace harmolade::sync {

// One song a device can send.
struct SongEntry {
    // The song's id, the same on every device.
    QString songId;
    QString title;
    std::optional<QString> artist;
    // Hex BLAKE3 of the recording, so the same recording added separately on two devices is one song.
    QString audioHash;
    // BLAKE3 of the tab, when the song has one: how a device hears that a tab changed.
    std::optional<QString> tabHash;

    bool operator==(const SongEntry&) const = default;
};

size_t qHash(const SongEntry& entry, size_t seed = 0);

}  // namespace harmolade::sync
