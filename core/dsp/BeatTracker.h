#pragma once
// Beats without the beat network: an onset envelope (spectral flux of log magnitudes up to about
// 5 kHz, 100 frames per second) and a dynamic-programming beat tracker steered by a tempo hint.
// Pure functions; any thread.

#include <span>
#include <vector>

namespace harmolade::BeatTracker {

inline constexpr int framesPerSecond = 100;
inline constexpr int windowLength = 2048;  // Hann window and FFT of each envelope frame

// Samples between envelope frames: sampleRate / 100, truncated.
int hopLength(float sampleRate);
// The envelope uses FFT bins 1 … onsetBands − 1 of each frame: up to about 5 kHz.
int onsetBands(float sampleRate);

// Mono samples at sampleRate (at least 100 Hz). Empty when it would have fewer than 3 frames.
std::vector<float> onsetEnvelope(std::span<const float> samples, float sampleRate);

// Beat times in seconds, ascending; empty for an envelope of 200 frames or fewer.
// tempo: the hint in beats per minute (positive).
std::vector<double> beats(std::span<const float> onset, double tempo, double tightness);

// Frames per beat: the autocorrelation lag between 0.75 and 1.33 times the hint's tempo that scores
// best under a log-normal weight around the hint, looking at no more than the first 90 s.
int estimatePeriod(std::span<const float> onset, double tempo);

// Ascending beat frames for a period of at least 1 frame.
std::vector<int> beatFrames(std::span<const float> onset, int period, double tightness);

// Population standard deviation; 0 for an empty list.
float standardDeviation(std::span<const float> values);

}  // namespace harmolade::BeatTracker
