#pragma once
// The onset envelope every alignment step works on, and the search for the overall offset between a
// tab and its recording. Pure functions; any thread.
//
// Times are seconds as doubles, samples and envelope values floats; sums are accumulated in doubles.
// An offset follows TabTimeMap: tab time = recording time + offset.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace harmolade::TabAligner {

inline constexpr int envelopeFramesPerSecond = 100;
inline constexpr int curveFramesPerSecond = 20;  // the coarse offset search's note density and loudness

struct Result {
    double offset = 0;      // tab time minus recording time, seconds
    double confidence = 0;  // mean correlation over the parts that took part, −1 … 1

    bool operator==(const Result&) const = default;
};

// Part name ("drums", "bass", "vocals", "guitar", "keys", "other") → onset times in tab seconds.
using PartOnsets = std::map<std::string, std::vector<double>>;
// Part name → mono samples of the stems that play the part.
using PartAudio = std::map<std::string, std::vector<float>>;

// 100 frames per second, frame i starting at sample i · ⌊rate / 100⌋: large where notes start, never
// negative, unit standard deviation. Empty below two frames, and for rates under 100 Hz.
std::vector<float> onsetEnvelope(std::span<const float> samples, double sampleRate);

// The offset in [minOffset, maxOffset] (0.1 s coarse steps, refined to 10 ms) at which the parts' note
// density over the first `span` seconds of tab time best follows the loudness of their audio. Absent
// when no part has 8 onsets in [0, span) and audio, or when the offset range is empty.
std::optional<Result> align(const PartOnsets& onsets, const PartAudio& audio, double sampleRate, double span,
                            double minOffset, double maxOffset);

// The steps of align, for tests.

// Hann-weighted moving sum of `width` taps centred on each value, divided by the full weight sum
// (so the ends fade toward zero). Same length as the input.
std::vector<double> hannSmooth(std::span<const double> values, int width);
// Smoothed pulse train of the onsets over `frames` frames.
std::vector<double> noteDensity(std::span<const double> onsets, int frames, int framesPerSecond);
// 0 … 1 loudness relative to the 95th percentile level, smoothed. Empty below one frame.
std::vector<double> activity(std::span<const float> samples, double sampleRate, int framesPerSecond);
// The value at ⌊fraction · (count − 1)⌋ of the sorted values; 0 for none.
double percentile(std::vector<double> values, double fraction);
// Sum over a window of `width` values centred on each index, always divided by `width`.
std::vector<double> movingAverage(std::span<const double> values, int width);
// max(0, value − reference), element by element.
std::vector<double> rectifiedExcess(std::span<const double> values, std::span<const double> reference);
// Pearson correlation of density frame l with activity frame l − lag, for one lag; 0 with fewer than
// 100 overlapping frames or a flat curve.
double laggedCorrelation(std::span<const double> density, std::span<const double> activity, int lag);

}  // namespace harmolade::TabAligner
