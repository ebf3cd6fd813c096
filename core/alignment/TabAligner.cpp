/*
 * Finds the one offset that lays a tab over its recording, in two passes. The coarse pass turns
 * each part's onsets into a smooth density curve and its audio into a loudness curve, correlates
 * the two at every lag and adds the scores of all usable parts. The fine pass then slides the
 * onsets in 10 ms steps around the winning lag and keeps the position where the onset envelopes
 * are highest on average. Onset envelopes are also useful on their own, to locate note starts.
 * Nothing is kept between calls.
 */
#include "core/alignment/TabAligner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace harmolade::TabAligner {

namespace {

constexpr int localMeanWidth = 50;
// Keeps the logarithm finite in digital silence and limits how large a rise out of near silence
// can become.
constexpr double energyFloor = 1e-7;
constexpr double levelFloor = 1e-10;
constexpr double levelRange = 30.0;  // dB below the reference loudness at which activity reaches 0
// A percentile rather than the maximum, so a few very loud frames don't push the rest of the part
// toward 0.
constexpr double referencePercentile = 0.95;
constexpr int minimumOnsets = 8;
constexpr int coarseLagStep = 2;          // 0.1 s in curve frames
constexpr int minimumOverlapFrames = 100;  // 5 s
constexpr double flatVariance = 1e-9;
constexpr int refineSteps = 30;  // ±0.30 s in envelope frames

// For indices already known to be non-negative; a negative one would wrap to a huge position.
std::size_t at(std::int64_t i) { return static_cast<std::size_t>(i); }

// Samples per frame at `framesPerSecond`, 0 when the rate is too low (or not a rate at all).
std::int64_t hopFor(double sampleRate, int framesPerSecond) {
    // 44100 Hz gives 441 samples at 100 frames per second and 2205 at 20. Callers must check for 0
    // before they divide by the hop.
    if (!std::isfinite(sampleRate) || sampleRate < framesPerSecond) return 0;
    return static_cast<std::int64_t>(sampleRate / framesPerSecond);
}

// Mean power of each whole hop of samples; the tail after the last whole hop is ignored.
std::vector<double> framePowers(std::span<const float> samples, std::int64_t hop) {
    const auto frames = static_cast<std::int64_t>(samples.size()) / hop;
    std::vector<double> power(at(frames));
    for (std::int64_t j = 0; j < frames; ++j) {
        double sum = 0;
        for (std::int64_t s = j * hop; s < (j + 1) * hop; ++s) {
            const double x = samples[at(s)];
            sum += x * x;
        }
        power[at(j)] = sum / static_cast<double>(hop);
    }
    return power;
}

// The mean of the envelope at the onsets shifted to recording time by `offset`; absent when none of
// them lands inside the envelope.
std::optional<double> meanAtOnsets(std::span<const float> envelope, std::span<const double> onsets, double offset) {
    double sum = 0;
    int count = 0;
    for (const double t : onsets) {
        // The offset is tab minus recording time, so it is subtracted: a note at 12 s in the tab
        // with offset 2 is looked up at 10 s, frame 1000.
        const double frame = std::round((t - offset) * envelopeFramesPerSecond);
        if (!(frame >= 0 && frame < static_cast<double>(envelope.size()))) continue;
        sum += envelope[static_cast<std::size_t>(frame)];
        ++count;
    }
    if (count == 0) return std::nullopt;
    // Divided by the notes that landed inside, so notes outside the envelope neither raise nor
    // lower the mean.
    return sum / count;
}

struct UsedPart {
    std::vector<double> onsets;
    std::vector<float> envelope;
};

}  // namespace

std::vector<float> onsetEnvelope(std::span<const float> samples, double sampleRate) {
    const std::int64_t hop = hopFor(sampleRate, envelopeFramesPerSecond);
    if (hop == 0) return {};
    const auto n = static_cast<std::int64_t>(samples.size()) / hop;
    if (n < 2) return {};

    std::vector<double> energy = framePowers(samples, hop);
    for (double& e : energy) e = std::log(e + energyFloor);
    std::vector<double> rise(at(n), 0.0);
    // A difference of logarithms is a ratio: doubling the power gives about 0.69 in quiet and loud
    // passages alike, as long as the power is well above the floor. Frame 0 has no predecessor and
    // stays 0.
    for (std::int64_t j = 1; j < n; ++j) rise[at(j)] = std::max(0.0, energy[at(j)] - energy[at(j - 1)]);

    // Subtracting the mean of the surrounding half second leaves only rises that stand out from
    // their neighbourhood, so steadily busy passages don't score high throughout.
    const std::vector<double> excess = rectifiedExcess(rise, movingAverage(rise, localMeanWidth));
    double sum = 0;
    for (const double o : excess) sum += o;
    const double mean = sum / static_cast<double>(n);
    double squares = 0;
    for (const double o : excess) squares += (o - mean) * (o - mean);
    const double deviation = std::sqrt(squares / static_cast<double>(n));

    std::vector<float> envelope(at(n));
    // The small term keeps the division defined when the excess is 0 everywhere, as in silence;
    // the envelope is then all zeros.
    for (std::int64_t i = 0; i < n; ++i) envelope[at(i)] = static_cast<float>(excess[at(i)] / (deviation + 1e-9));
    return envelope;
}

std::vector<double> hannSmooth(std::span<const double> values, int width) {
    std::vector<double> weights(at(std::max(width, 0)));
    double total = 0;
    for (int k = 0; k < width; ++k) {
        // Using k + 1 over width + 1 leaves out the zero ends of the window, so every tap counts:
        // width 3 gives 0.5, 1, 0.5. The width must be at least 1, or the total is 0 and the
        // division below fails.
        weights[at(k)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (k + 1) / (width + 1));
        total += weights[at(k)];
    }
    const auto count = static_cast<std::int64_t>(values.size());
    const int half = width / 2;
    std::vector<double> out(values.size(), 0.0);
    for (std::int64_t i = 0; i < count; ++i) {
        double sum = 0;
        for (int k = 0; k < width; ++k) {
            const std::int64_t j = i + k - half;
            if (j >= 0 && j < count) sum += weights[at(k)] * values[at(j)];
        }
        out[at(i)] = sum / total;
    }
    return out;
}

std::vector<double> noteDensity(std::span<const double> onsets, int frames, int framesPerSecond) {
    std::vector<double> pulses(at(std::max(frames, 0)), 0.0);
    for (const double t : onsets) {
        const double frame = std::trunc(t * framesPerSecond);
        // Set rather than added, so the notes of a chord that share a frame count once.
        if (frame >= 0 && frame < frames) pulses[static_cast<std::size_t>(frame)] = 1.0;
    }
    std::vector<double> clipped = hannSmooth(pulses, framesPerSecond / 2 + 1);
    // Makes the curve show whether notes are played rather than how many. At 20 frames per second
    // the 11 weights add up to 6, so a lone onset peaks at 1/6; times 10 that is 1.67, cut to 1.
    // Further notes close by can't raise it there.
    for (double& v : clipped) v = std::min(1.0, v * framesPerSecond * 0.5);
    return hannSmooth(clipped, framesPerSecond + 1);
}

std::vector<double> activity(std::span<const float> samples, double sampleRate, int framesPerSecond) {
    const std::int64_t hop = hopFor(sampleRate, framesPerSecond);
    if (hop == 0) return {};
    std::vector<double> level = framePowers(samples, hop);
    if (level.empty()) return {};
    for (double& l : level) l = 10.0 * std::log10(l + levelFloor);
    const double reference = percentile(level, referencePercentile);
    // Maps the 30 dB below the reference onto 0 to 1: with a reference of -20 dB, -35 dB becomes
    // 0.5, and -50 dB or less becomes 0. Anything above the reference is held at 1.
    for (double& l : level) l = std::min(1.0, std::max(0.0, (l - (reference - levelRange)) / levelRange));
    return hannSmooth(level, framesPerSecond + 1);
}

// Takes a copy because sorting would destroy the time order that activity still needs. With 10
// values and fraction 0.95 the index is 8.55 cut to 8, the second largest. The fraction must not
// be negative.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t last = values.size() - 1;
    return values[std::min(last, static_cast<std::size_t>(fraction * static_cast<double>(last)))];
}

std::vector<double> movingAverage(std::span<const double> values, int width) {
    const auto n = static_cast<std::int64_t>(values.size());
    // Running totals make each window sum a single subtraction, whatever the width.
    std::vector<double> prefix(values.size() + 1, 0.0);
    for (std::int64_t i = 0; i < n; ++i) prefix[at(i + 1)] = prefix[at(i)] + values[at(i)];
    const int half = width / 2;
    std::vector<double> mean(values.size());
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t lo = std::max<std::int64_t>(0, i - half);
        // The upper end is exclusive, so width 50 covers 25 values before the index, the value
        // itself and 24 after. At index 0 only 25 values remain but the divisor stays 50, so a
        // constant 2 averages to 1 there.
        const std::int64_t hi = std::min(n, i + half);
        mean[at(i)] = (prefix[at(hi)] - prefix[at(lo)]) / width;
    }
    return mean;
}

std::vector<double> rectifiedExcess(std::span<const double> values, std::span<const double> reference) {
    std::vector<double> out(values.size());
    // `reference` must be at least as long as `values`; its length isn't checked.
    for (std::size_t i = 0; i < values.size(); ++i) out[i] = std::max(0.0, values[i] - reference[i]);
    return out;
}

double laggedCorrelation(std::span<const double> density, std::span<const double> activity, int lag) {
    const auto activityCount = static_cast<std::int64_t>(activity.size());
    double n = 0;
    int overlap = 0;
    double sumE = 0, sumF = 0, sumEE = 0, sumFF = 0, sumEF = 0;
    for (std::int64_t l = 0; l < static_cast<std::int64_t>(density.size()); ++l) {
        const std::int64_t a = l - lag;
        // The two ends are treated differently. Density frames beyond the end of the audio are
        // left out, while those before its start are compared with silence, so notes placed there
        // weaken the match. With lag 40, density frame 100 meets activity frame 60, and frames 0
        // to 39 meet 0.
        if (a >= activityCount) continue;
        const double e = density[at(l)];
        const double f = a >= 0 ? activity[at(a)] : 0.0;
        n += 1;
        if (a >= 0) ++overlap;
        sumE += e;
        sumF += f;
        sumEE += e * e;
        sumFF += f * f;
        sumEF += e * f;
    }
    // A short overlap can correlate strongly by chance, so it scores a neutral 0. Passing this
    // test also guarantees that n isn't 0 in the divisions below.
    if (overlap < minimumOverlapFrames) return 0;
    const double varianceF = sumFF - sumF * sumF / n;
    const double varianceE = sumEE - sumE * sumE / n;
    if (!(varianceF > flatVariance && varianceE > flatVariance)) return 0;
    return (sumEF - sumE * sumF / n) / std::sqrt(varianceF * varianceE);
}

std::optional<Result> align(const PartOnsets& onsets, const PartAudio& audio, double sampleRate, double span,
                            double minOffset, double maxOffset) {
    if (!(span > 0) || !std::isfinite(span) || !std::isfinite(minOffset) || !std::isfinite(maxOffset))
        return std::nullopt;
    // A span of 60 s gives 1201 frames.
    const auto frames = static_cast<int>(std::trunc(curveFramesPerSecond * span)) + 1;
    const auto firstLag = static_cast<std::int64_t>(std::round(minOffset * curveFramesPerSecond));
    const auto lastLag = static_cast<std::int64_t>(std::round(maxOffset * curveFramesPerSecond));
    std::vector<int> lags;
    // Offsets from -60 to 30 s give lags -1200 to 600, 901 in all. A maximum below the minimum
    // leaves the list empty, and align then returns nothing.
    for (std::int64_t lag = firstLag; lag <= lastLag; lag += coarseLagStep) lags.push_back(static_cast<int>(lag));
    std::vector<double> scores(lags.size(), 0.0);

    std::vector<UsedPart> used;
    for (const auto& [name, samples] : audio) {
        std::vector<double> retained;
        if (const auto it = onsets.find(name); it != onsets.end())
            for (const double t : it->second)
                if (t >= 0 && t < span) retained.push_back(t);
        if (retained.size() < minimumOnsets || samples.empty()) continue;

        const std::vector<double> density = noteDensity(retained, frames, curveFramesPerSecond);
        const std::vector<double> loudness = activity(samples, sampleRate, curveFramesPerSecond);
        for (std::size_t i = 0; i < lags.size(); ++i) scores[i] += laggedCorrelation(density, loudness, lags[i]);
        // The onsets are moved out only here, after the density has been computed from them.
        used.push_back({std::move(retained), onsetEnvelope(samples, sampleRate)});
    }
    if (used.empty() || lags.empty()) return std::nullopt;

    std::size_t best = 0;
    for (std::size_t i = 1; i < lags.size(); ++i)
        if (scores[i] > scores[best]) best = i;
    const double coarse = lags[best] / static_cast<double>(curveFramesPerSecond);

    double offset = coarse;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (int j = -refineSteps; j <= refineSteps; ++j) {
        // Computed from the whole step number, so rounding errors don't build up over the 61
        // candidates.
        const double candidate = j / static_cast<double>(envelopeFramesPerSecond) + coarse;
        double score = 0;
        for (const UsedPart& part : used)
            if (const auto mean = meanAtOnsets(part.envelope, part.onsets, candidate)) score += *mean;
        if (score > bestScore) {
            bestScore = score;
            offset = candidate;
        }
    }
    // The confidence belongs to the coarse winner and isn't recomputed for the refined offset. A
    // part whose correlation was 0 still counts in the divisor and pulls it down.
    return Result{offset, scores[best] / static_cast<double>(used.size())};
}

}  // namespace harmolade::TabAligner
