#pragma once
// What the song screen shows: the tab, the chords or the words; and the steps of its text size
// controls.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace harmolade {

enum class SongContentMode { tab, chords, words };

inline constexpr std::array<SongContentMode, 3> allSongContentModes = {
    SongContentMode::tab, SongContentMode::chords, SongContentMode::words};

std::string_view toString(SongContentMode mode);
// Exact, case-sensitive raw values only.
std::optional<SongContentMode> songContentModeFromString(std::string_view text);

// The text scale factors the size controls step through; 1.0 is the standard size.
inline constexpr std::array<double, 8> textScaleSteps = {0.8, 0.9, 1.0, 1.15, 1.3, 1.5, 1.75, 2.0};

// The step `steps` places from the step nearest to `scale` (the lower one on a tie), kept within
// the list.
double textScale(double scale, int steps);
// The scale as a whole percentage: "115%".
std::string percentText(double scale);

}  // namespace harmolade
