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
// Whether fluidsynth and another General MIDI sound font are installed.
bool canRenderWith(const std::filesystem::path& soundFont);
// The small TimGM6mb sound font that setup installs.
std::filesystem::path defaultSoundFont();

// Renders the song (or finds an earlier rendering). Throws std::runtime_error when fluidsynth or the
// soundfont is missing or fails.
const RenderedSong& renderedSong(const RenderedSongOptions& options = {});

// A steel-string guitar alone playing a melody of single notes (16 bars at 120 beats per minute, after
// a second of silence), rendered like the song's parts, with another sound font when one is given.
struct RenderedLine {
    std::filesystem::path stem;
    std::vector<double> notes;  // recording seconds at which each note starts
};
const RenderedLine& renderedGuitarLine(const std::filesystem::path& soundFont = defaultSoundFont());

}  // namespace harmolade::test
