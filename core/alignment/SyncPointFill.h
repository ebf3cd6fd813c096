#pragma once
// Automatic sync points over a whole song: the stems are analysed once per song (an onset envelope
// of everything for the beat tracker, and one per instrument part for the fitter), the recording's
// beats are found with the tab's tempo as a hint, and the fitter places a point every 4 tab beats
// around each of the user's pinned points, or around one automatic anchor when none is pinned.
// The synchronous steps; the asynchronous fill with its analysis cache is in app/alignment/.

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/alignment/PartGroups.h"
#include "core/sync/SyncPoint.h"

namespace harmolade::SyncPointFill {

inline constexpr std::size_t minimumTabBeats = 9;
inline constexpr std::size_t minimumPartOnsets = 8;
inline constexpr std::size_t minimumBeats = 9;
inline constexpr int beatsBetweenPoints = 4;
inline constexpr double beatTightness = 400;

// The analysis of one song's stems.
struct Recording {
    std::vector<float> envelope;                     // BeatTracker envelope of all groups summed
    std::map<std::string, std::vector<float>> flux;  // TabAligner envelope of each group's mix

    bool operator==(const Recording&) const = default;
};

// Reads the stems of every part group (unreadable ones are skipped) and analyses them; nothing when
// no stem could be read.
std::optional<Recording> recording(const StemFiles& stems);

// The tab's onsets regrouped to the stem groups, keeping only parts with at least 8 onsets.
PartOnsets partOnsets(const PartOnsets& onsets, bool hasGuitar);

// The automatic points for a map's `points` and `offset` (the pinned points themselves are not
// returned). Nothing when no point is pinned and no part has onsets, or when fewer than 9 beats
// are found in the recording.
std::optional<std::vector<SyncPoint>> fit(const std::vector<SyncPoint>& points, std::span<const double> tabBeats,
                                          const PartOnsets& onsets, std::span<const float> envelope,
                                          const std::map<std::string, std::vector<float>>& flux, double offset);

// The beat tracker's tempo hint in beats per minute: 60 over the median tab beat (0.05 s at least),
// scaled by the outer anchors' tab-to-recording ratio when they lie more than 10 s apart.
double tempoHint(std::span<const double> tabBeats, const std::vector<SyncPoint>& anchors);

// A whole file as mono samples, (c₀ + c₁ + …) · (1 / channels) per frame; stores the file's sample
// rate into `sampleRate` once read. Nothing when no frame could be read.
std::optional<std::vector<float>> readMono(const std::filesystem::path& file, double& sampleRate);

}  // namespace harmolade::SyncPointFill
