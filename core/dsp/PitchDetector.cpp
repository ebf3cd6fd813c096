/*
 * Finds the lag at which a block best matches a shifted copy of itself and reports the sample rate
 * divided by that lag as the frequency. detect limits the lags, rejects quiet blocks, sums squared
 * differences per lag, normalises them and refines the chosen dip between samples. The note
 * functions are independent of it and share one conversion from frequency to a fractional MIDI
 * number.
 */
#include "core/dsp/PitchDetector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Precondition.h"

namespace harmolade::PitchDetector {

namespace {

constexpr float silenceLevel = 0.002F;
constexpr double threshold = 0.15;
constexpr double fallbackThreshold = 0.35;

double midiNumber(double frequency, double reference) { return 12.0 * std::log2(frequency / reference) + 69.0; }

}  // namespace

std::optional<Reading> detect(std::span<const float> samples, float sampleRate, float minFrequency,
                              float maxFrequency) {
    // A sample rate of 0 (an input without a format) leaves no lag to search: no reading.
    HARMOLADE_PRECONDITION(minFrequency > 0.0F && maxFrequency > 0.0F && std::isfinite(sampleRate));
    const auto count = static_cast<std::int64_t>(samples.size());
    // Bounded by the block before truncating, so a tiny frequency cannot overflow the conversion.
    const double blockLags = static_cast<double>(count);
    const auto shortestLag =
        std::max<std::int64_t>(2, static_cast<std::int64_t>(std::min<double>(sampleRate / maxFrequency, blockLags)));
    // Stopping at half the block leaves at least half of it to compare at each lag.
    const auto longestLag =
        static_cast<std::int64_t>(std::min<double>(static_cast<double>(count / 2), sampleRate / minFrequency));
    // This also turns away an empty block, so the division by count below is never by zero.
    if (shortestLag + 2 >= longestLag) return std::nullopt;

    double energy = 0.0;
    for (const float x : samples) energy += static_cast<double>(x * x);
    const auto rms = static_cast<float>(std::sqrt(energy / static_cast<double>(count)));
    // Written as a negation so that a NaN level is rejected too.
    if (!(rms > silenceLevel)) return std::nullopt;

    const auto lags = static_cast<std::size_t>(longestLag);
    // All lags use the same number of terms, which keeps their sums comparable. The furthest read,
    // window − 1 + lags, is the last sample.
    const std::size_t window = static_cast<std::size_t>(count) - lags;
    const float* x = samples.data();
    // Eight lags at a time, each summed over j in order: the same sums as one lag at a time, in a
    // form the compiler vectorises.
    constexpr std::size_t lanes = 8;
    std::vector<double> difference(lags + 1, 0.0);
    std::size_t lag = 1;
    for (; lag + lanes - 1 <= lags; lag += lanes) {
        std::array<double, lanes> sums{};
        for (std::size_t j = 0; j < window; ++j) {
            const float* later = x + j + lag;
            for (std::size_t l = 0; l < lanes; ++l) {
                const float delta = x[j] - later[l];
                sums[l] += static_cast<double>(delta) * static_cast<double>(delta);
            }
        }
        std::copy(sums.begin(), sums.end(), difference.begin() + static_cast<std::ptrdiff_t>(lag));
    }
    for (; lag <= lags; ++lag) {
        double sum = 0.0;
        for (std::size_t j = 0; j < window; ++j) {
            const float delta = x[j] - x[j + lag];
            sum += static_cast<double>(delta) * static_cast<double>(delta);
        }
        difference[lag] = sum;
    }

    std::vector<double> normalised(lags + 1, 1.0);
    double total = 0.0;
    for (std::size_t tau = 1; tau <= lags; ++tau) {
        total += difference[tau];
        // Each difference is divided by the mean of those up to its lag: differences 4, 2, 0
        // become 1, 0.67, 0. A constant block has a total of 0 and stays at 1, so it doesn't pass
        // as periodic.
        normalised[tau] = total > 0.0 ? difference[tau] * static_cast<double>(tau) / total : 1.0;
    }

    const auto first = static_cast<std::size_t>(shortestLag);
    std::size_t chosen = 0;
    // The first dip below the threshold wins, followed down to its bottom. Taking the lowest dip
    // overall could pick a multiple of the period and report too low a pitch.
    for (std::size_t tau = first; tau <= lags; ++tau) {
        if (normalised[tau] < threshold) {
            while (tau + 1 <= lags && normalised[tau + 1] < normalised[tau]) ++tau;
            chosen = tau;
            break;
        }
    }
    // Lag 0 can stand for no choice because the search starts at 2 or later.
    if (chosen == 0) {
        const auto lowest = std::min_element(normalised.begin() + static_cast<std::ptrdiff_t>(first), normalised.end());
        if (!(*lowest < fallbackThreshold)) return std::nullopt;
        chosen = static_cast<std::size_t>(lowest - normalised.begin());
    }

    double refined = static_cast<double>(chosen);
    if (chosen >= 2 && chosen < lags) {
        const double a = normalised[chosen - 1];
        const double b = normalised[chosen];
        const double e = normalised[chosen + 1];
        const double curvature = a - 2.0 * b + e;
        // The vertex of the parabola through the three points: values 0.3, 0.1, 0.2 move the lag
        // by 0.05 / 0.3, about 0.17, towards the lower neighbour.
        if (curvature != 0.0) refined += 0.5 * (a - e) / curvature;
    }
    return Reading{static_cast<double>(sampleRate) / refined, std::clamp(1.0 - normalised[chosen], 0.0, 1.0)};
}

NearestNote nearestNote(double frequency, double reference) {
    HARMOLADE_PRECONDITION(frequency > 0.0 && reference > 0.0 && std::isfinite(frequency));
    const double m = midiNumber(frequency, reference);
    const double note = std::round(m);
    // A fractional number of 69.4 gives note 69 and 40 cents.
    return {static_cast<int>(note), (m - note) * 100.0};
}

// The note is given rather than rounded to, so the result can exceed 50: an octave above it is
// 1200.
double cents(double frequency, double reference, int note) { return (midiNumber(frequency, reference) - note) * 100.0; }

}  // namespace harmolade::PitchDetector
