#pragma once
// The picture of a recording that bar lines are lined up on: a peak envelope of 100 levels a second,
// each passage scaled to its own loudness, and the attack times found in it. Computed for display
// and for snapping a dragged bar line; never stored.

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace harmolade {

struct Waveform {
    static constexpr double kLevelsPerSecond = 100;

    std::vector<float> levels;    // 0…1, level k at k / 100 s
    std::vector<double> attacks;  // seconds, ascending, from frames at least 8 apart

    double duration() const { return static_cast<double>(levels.size()) / kLevelsPerSecond; }

    // The merged waveform of a song's files (the recording, or a group of its stems), or nothing when
    // no file gives levels or everything is silent. Reads files, so callers run it off the main thread.
    // Float CAF stems are read with libsndfile; any other file is decoded at its own rate and channels.
    static std::optional<Waveform> load(const std::vector<std::filesystem::path>& files);

    // The loudest sample of every hop (sample rate / 100 frames, truncated) over all channels, or
    // nothing when the file cannot be read or its rate is under 100 Hz. A damaged stretch or the end
    // of the data ends the levels.
    static std::optional<std::vector<float>> envelope(const std::filesystem::path& file);

    // Raw levels scaled by their loudest neighbourhood (±5 blocks of 30 levels), never by less than 5 %
    // of the song's peak, capped at 1 and raised to the power 2.2.
    static std::vector<float> normalized(std::span<const float> raw);

    // Attack times in drawn levels: rises over two frames above 0.08 that peak, at least 8 frames apart.
    static std::vector<double> attacksIn(std::span<const float> levels);

    bool operator==(const Waveform&) const = default;
};

}  // namespace harmolade
