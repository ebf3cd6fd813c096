#pragma once
// Moving a tapped sync time back onto the note onset the user heard, and the automatic line-up that
// finds one overall offset between a tab and its recording. The synchronous steps; the
// asynchronous snap is in app/alignment/.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/alignment/PartGroups.h"
#include "core/alignment/TabAligner.h"

namespace harmolade::SyncSnapper {

struct Snap {
    double time = 0;             // recording seconds: the snapped time
    std::vector<double> onsets;  // recording seconds: every onset found around it, ascending

    bool operator==(const Snap&) const = default;
};

inline constexpr double lineUpSeconds = 130;  // of each stem read for the line-up
inline constexpr double lineUpSpan = 60;      // seconds of tab time compared
inline constexpr double lineUpMinOffset = -60;
inline constexpr double lineUpMaxOffset = 30;

// Where the heard note most likely started: a quarter second of reaction, scaled by `window`
// (recording seconds per second of the user's reaction: the playback rate), before `time`, never
// before 0.
double expectedOnset(double time, float window);

struct Peak {
    double time = 0;     // recording seconds
    float strength = 0;  // the mixed envelope's value
};

// The snap for a mixed onset envelope of the stretch that starts at recording time `start`.
Snap snapOnMix(std::span<const float> mix, double start, double time, float window);
// Frames of the mix's peaks above 1.0, at least 12 frames apart (the larger of two closer ones).
std::vector<std::size_t> peakFrames(std::span<const float> mix);
// Of the peaks stronger than 1.5 that lie between 0.9 · window and 0.02 s before `time`, the one
// whose strength (counted up to 4) is largest for its distance from the expected onset; the
// earlier on a tie. Nothing without such a peak.
std::optional<double> chooseOnset(std::span<const Peak> peaks, double time, float window);
// Reads 4 s before to 1.5 s after `time` of the stems that carry the notes (the guitar, or "other"
// without one, weighed double against drums, bass and other) and snaps on their onsets.
Snap snapOnStems(const StemFiles& stems, double time, float window);

// The offset between the tab and the recording from the first 130 s of the stems that play the
// tab's parts and the tab's onsets in its first 60 s. Absent when no part could be paired or none
// has 8 onsets in that span. Reads files and runs to the end: call it off the main thread.
std::optional<TabAligner::Result> lineUp(const StemFiles& stems, const PartOnsets& onsets);

// The named stems that could be read, summed over the first one's length; nothing when none was
// read. `sampleRate` takes the rate of each file read.
std::optional<std::vector<float>> mix(const std::vector<std::string>& names, const StemFiles& stems,
                                      double& sampleRate, double seconds);

// The first `seconds` of a file as mono, (c₀ + c₁ + …) · (1 / channels); writes the file's rate into
// `sampleRate`. Nothing when no frame could be read.
std::optional<std::vector<float>> readMono(const std::filesystem::path& file, double seconds, double& sampleRate);
// The stretch [from, to) of a file as mono, c₀ / channels + c₁ / channels + …; writes the file's rate
// into `sampleRate`. Nothing when no frame could be read.
std::optional<std::vector<float>> readMono(const std::filesystem::path& file, double from, double to,
                                           double& sampleRate);

}  // namespace harmolade::SyncSnapper
