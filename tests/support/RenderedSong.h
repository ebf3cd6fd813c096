#pragma once
// A song with known truth for alignment tests: an 80 s MIDI song (drums, bass, steel-string guitar
// and piano at 120 beats per minute, 40 bars of 4/4, each part resting in other bars) rendered part
// by part with fluidsynth and the small TimGM6mb soundfont into float CAF stems, after a stretch of
// silence. The tab's onsets and beats are the MIDI file's own times.
//
// Renderings are kept under the build folder and reused by later tests and runs.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace harmolade::test {

struct RenderedSongOptions {
    double lead = 5.37;    // seconds of silence before the first bar
    double stretch = 1.0;  // recording seconds per tab second (1.02: played 2 % slower than the tab)
};

struct RenderedSong {
    RenderedSongOptions options;
    // "drums", "bass", "guitar", "piano" → stem file.
    std::map<std::string, std::filesystem::path> stems;
    // Tab onset times per part ("drums", "bass", "guitar", "keys"), ascending, in tab seconds.
    std::map<std::string, std::vector<double>> onsets;
    std::vector<double> beats;  // the tab's beats in tab seconds: 0, 0.5, … 79.5

    // Where a tab time sounds in the recording.
    double audioTime(double tabTime) const { return options.lead + tabTime * options.stretch; }
};

// Whether fluidsynth and the soundfont are installed (scripts/setup installs both).
bool canRenderSongs();

// Renders the song (or finds an earlier rendering). Throws std::runtime_error when fluidsynth or the
// soundfont is missing or fails.
const RenderedSong& renderedSong(const RenderedSongOptions& options = {});

}  // namespace harmolade::test
