#pragma once
// What the song screen shows: the tab, the chords or the words.

#include <optional>
#include <string>
#include <string_view>

namespace harmolade {

enum class SongContentMode { tab, chords, words };

std::string_view toString(SongContentMode mode);
std::optional<SongContentMode> songContentModeFromString(std::string_view text);

}  // namespace harmolade
