#pragma once
// Beats and downbeats of a recording from the beat network: the log-mel spectrogram it expects (mono
// audio at 22,050 Hz, 50 frames per second, 128 bands), the network run in chunks of 1,500 frames,
// and peak picking on its two activation curves. Pure functions; any thread.

#include <cstdint>
#include <span>
#include <stop_token>
#include <vector>

#include "core/Result.h"
#include "core/networks/BeatActivationModel.h"

namespace harmolade::BeatThis {

inline constexpr double sampleRate = 22050.0;
inline constexpr double framesPerSecond = 50.0;
inline constexpr int melBands = 128;
inline constexpr int chunkLength = 1500;
// Frames dropped at each end of a chunk's outputs, so chunks advance by chunkLength − 2 · border.
inline constexpr int chunkBorder = 6;

// One triangular filter over FFT bins firstBin … endBin − 1 (only its non-zero weights).
struct MelFilter {
    int firstBin = 0;
    int endBin = 0;
    std::vector<float> weights;
};

// 128 filters on the Slaney mel scale from 30 Hz to 11,000 Hz over the 513 bins of a 1,024-point FFT,
// peaks of 1 (no area normalisation). Built once on first use, safe under concurrent first use.
const std::vector<MelFilter>& melFilterbank();

// Frame-major (value (f, b) at f · 128 + b): log(1 + 1,000 · band energy) of frames every 441
// samples, each centred on its sample, the signal reflected at both ends. ⌊n / 441⌋ + 1 frames;
// none for fewer than 513 samples. Asked through `stop`, it ends at its next frame with the rest left
// at zero: the caller asks the token.
std::vector<float> logMelSpectrogram(std::span<const float> samples, std::stop_token stop = {});

// First frames of the chunks that cover `frameCount` frames (the first at −6; may be negative).
std::vector<std::int64_t> chunkStarts(std::int64_t frameCount);

// Both curves for the whole spectrogram (frameCount · 128 values), one value per frame. Where chunks
// overlap, the earlier chunk's value stays. Fails with the model's error, or (domain "BeatThis") when
// the model gives fewer than 1,500 values in a curve. Asked through `stop`, it ends before its next
// chunk with the rest left at zero: the caller asks the token.
harmolade::Result<BeatActivations> activations(std::span<const float> spectrogram, std::int64_t frameCount,
                                               BeatActivationModel& model, std::stop_token stop = {});

// Positive local maxima within ±3 frames, neighbouring ones (within a frame of their group's running
// mean) merged into their mean. Frames, ascending.
std::vector<double> peaks(std::span<const float> curve);

struct Result {
    std::vector<double> beats;      // seconds, ascending
    std::vector<double> downbeats;  // seconds, ascending; each one of the beats when there are any

    bool operator==(const Result&) const = default;
};

// Peaks of both curves in seconds, every downbeat moved to its nearest beat (the earlier on a tie).
Result result(std::span<const float> beatActivations, std::span<const float> downbeatActivations);

}  // namespace harmolade::BeatThis
