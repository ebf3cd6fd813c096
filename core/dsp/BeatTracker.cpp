/*
 * Turns mono samples into an onset envelope, and such an envelope into beat times. The envelope
 * measures how much the log spectrum rises from one frame to the next, less its local average, and
 * is scaled by its own deviation. From it, beats first obtains one period through estimatePeriod,
 * then passes that to beatFrames, which links frames into the best-scoring chain, and finally
 * converts frames to seconds. Periods, lags and beat positions are all counted in envelope frames,
 * taken as 100 per second.
 */
#include "core/dsp/BeatTracker.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>

#include "core/Precondition.h"
#include "core/dsp/FftwRealFFT.h"

namespace harmolade::BeatTracker {

namespace {

constexpr int halfWindow = windowLength / 2;
constexpr double maxOnsetFrequency = 5000.0;
// A quarter of a second on each side, so a full averaging window holds 51 frames.
constexpr int localMeanRadius = 25;
constexpr int periodSearchFrames = 9000;  // 90 s
constexpr double framesPerMinute = 60.0 * framesPerSecond;
constexpr int minimumFramesForBeats = 201;
constexpr double beatTimeShift = 0.046;

// A negative value would wrap to a huge index, so callers clip their ranges to zero or above
// first.
std::size_t at(std::int64_t i) { return static_cast<std::size_t>(i); }

}  // namespace

int hopLength(float sampleRate) {
    HARMOLADE_PRECONDITION(sampleRate >= 100.0F && std::isfinite(sampleRate));
    // 44,100 Hz gives 441 and 22,050 Hz gives 220. The 100 Hz minimum keeps the hop at 1 or more,
    // which onsetEnvelope relies on when dividing by it.
    return static_cast<int>(sampleRate / static_cast<float>(framesPerSecond));
}

int onsetBands(float sampleRate) {
    HARMOLADE_PRECONDITION(sampleRate >= 100.0F && std::isfinite(sampleRate));
    // At 22,050 Hz the bins lie about 10.77 Hz apart, which gives 464. Below 10,000 Hz the cap of
    // 1024 takes over and keeps the bin index inside the half spectrum.
    return static_cast<int>(std::min(std::floor(maxOnsetFrequency / (static_cast<double>(sampleRate) / windowLength)),
                                     static_cast<double>(halfWindow)));
}

std::vector<float> onsetEnvelope(std::span<const float> samples, float sampleRate) {
    const std::int64_t hop = hopLength(sampleRate);
    const auto count = static_cast<std::int64_t>(samples.size());
    const std::int64_t frames = count / hop;
    if (frames < 3) return {};

    const int bands = onsetBands(sampleRate);
    std::vector<float> window(windowLength);
    for (int k = 0; k < windowLength; ++k)
        window[at(k)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / windowLength));

    FftwRealFFT fft(windowLength);
    std::vector<float> frame(windowLength);
    std::vector<float> real(halfWindow + 1);
    std::vector<float> imag(halfWindow + 1);
    std::vector<float> logMagnitude(at(std::max(bands, 1)), 0.0F);
    std::vector<float> previous(logMagnitude.size(), 0.0F);
    std::vector<float> flux(at(frames), 0.0F);

    for (std::int64_t t = 0; t < frames; ++t) {
        // The samples are read as if padded with half a window of zeros at both ends, so frame t is
        // centred on sample t·hop.
        const std::int64_t first = t * hop - halfWindow;
        for (std::int64_t k = 0; k < windowLength; ++k) {
            const std::int64_t i = first + k;
            frame[at(k)] = i >= 0 && i < count ? samples[at(i)] * window[at(k)] : 0.0F;
        }
        fft.forward(frame.data(), real.data(), imag.data());
        double sum = 0.0;
        for (int k = 1; k < bands; ++k) {
            const float magnitude = std::sqrt(real[at(k)] * real[at(k)] + imag[at(k)] * imag[at(k)]);
            const float value = std::log(1.0F + 100.0F * magnitude);
            logMagnitude[at(k)] = value;
            // Only rises count, so a decaying note adds nothing. Frame 0 has no predecessor and
            // keeps a flux of 0; otherwise its whole spectrum would look like an onset.
            if (t > 0) sum += std::max(0.0F, value - previous[at(k)]);
        }
        flux[at(t)] = static_cast<float>(sum);
        // This frame's values become the reference for the next one, and the older buffer is
        // overwritten in its turn.
        std::swap(logMagnitude, previous);
    }

    // Entry i holds the sum of the first i flux values, so the mean of any window costs one
    // subtraction whatever its width.
    std::vector<double> prefix(at(frames) + 1, 0.0);
    for (std::int64_t t = 0; t < frames; ++t) prefix[at(t) + 1] = prefix[at(t)] + flux[at(t)];
    std::vector<float> envelope(at(frames));
    for (std::int64_t t = 0; t < frames; ++t) {
        // The window shrinks at the ends, and the mean divides by its actual size: frame 0
        // averages frames 0 to 25, which is 26 values.
        const std::int64_t lo = std::max<std::int64_t>(0, t - localMeanRadius);
        const std::int64_t hi = std::min(frames, t + localMeanRadius + 1);
        const double mean = (prefix[at(hi)] - prefix[at(lo)]) / static_cast<double>(hi - lo);
        envelope[at(t)] = std::max(0.0F, static_cast<float>(flux[at(t)] - mean));
    }
    // The floor keeps an all-zero envelope at zero instead of dividing zero by zero.
    const float divisor = std::max(standardDeviation(envelope), 1e-9F);
    for (float& e : envelope) e /= divisor;
    return envelope;
}

int estimatePeriod(std::span<const float> onset, double tempo) {
    HARMOLADE_PRECONDITION(tempo > 0.0 && std::isfinite(tempo));
    // A hint of 120 beats per minute searches lags 37 to 67. The minimum of 1 keeps a very fast
    // hint from producing lag 0, which the tempo formula below divides by.
    const int shortestLag = std::max(1, static_cast<int>(std::floor(framesPerMinute / (1.33 * tempo))));
    const double longest = std::ceil(framesPerMinute / (0.75 * tempo));
    const int length = static_cast<int>(std::min<std::size_t>(onset.size(), periodSearchFrames));
    // Without room for the longest lag there is no search, and the hint's own period is returned:
    // 50 frames at 120. Past this point length − lag is at least 1.
    if (longest >= length) return static_cast<int>(framesPerMinute / tempo);
    const int longestLag = static_cast<int>(longest);

    int best = shortestLag;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (int lag = shortestLag; lag <= longestLag; ++lag) {
        double sum = 0.0;
        for (int j = lag; j < length; ++j)
            sum += static_cast<double>(onset[at(j - lag)]) * static_cast<double>(onset[at(j)]);
        // Dividing by the number of products keeps longer lags, which have fewer of them, from
        // scoring lower for that reason alone.
        const double autocorrelation = sum / (length - lag);
        const double octaves = std::log2(framesPerMinute / lag / tempo);
        // The weight is 1 at the hinted tempo and falls equally for faster and slower ones: a
        // quarter of an octave away it is exp(−0.5), about 0.61.
        const double prior = std::exp(-0.5 * (4.0 * octaves) * (4.0 * octaves));
        const double score = autocorrelation * prior;
        // On a tie the shorter lag stays, so an all-zero envelope yields shortestLag.
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

std::vector<int> beatFrames(std::span<const float> onset, int period, double tightness) {
    HARMOLADE_PRECONDITION(period >= 1);
    const auto count = static_cast<std::int64_t>(onset.size());
    if (count == 0) return {};

    // Onset strength smoothed with a Gaussian about a thirty-second of a beat wide.
    const double sigma = std::max(period / 32.0, 1.0);
    // A period of 50 gives a sigma of 1.5625 and a radius of 6, hence 13 weights. Periods up to 32
    // share the minimum sigma of 1 and a radius of 4.
    const auto radius = static_cast<std::int64_t>(4.0 * sigma);
    std::vector<double> kernel(at(2 * radius + 1));
    for (std::int64_t k = -radius; k <= radius; ++k)
        kernel[at(k + radius)] = std::exp(-0.5 * (static_cast<double>(k) / sigma) * (static_cast<double>(k) / sigma));
    std::vector<double> local(at(count), 0.0);
    for (std::int64_t j = 0; j < count; ++j) {
        double sum = 0.0;
        for (std::int64_t k = std::max(-radius, -j); k <= radius && j + k < count; ++k)
            sum += static_cast<double>(onset[at(j + k)]) * kernel[at(k + radius)];
        local[at(j)] = sum;
    }

    // Predecessors from two periods back to half a period back, farthest first. (For a one-frame
    // period the offset 0 is included; its penalty is −∞, so a frame never follows itself.)
    std::vector<int> offsets;
    std::vector<double> penalties;
    for (int delta = -2 * period; delta <= -(period / 2); ++delta) {
        const double logRatio = std::log(static_cast<double>(-delta) / period);
        offsets.push_back(delta);
        // The cost is zero at exactly one period and depends on the ratio, so half a period and
        // two periods both cost about 0.48 times the tightness.
        penalties.push_back(-tightness * logRatio * logRatio);
    }

    std::vector<double> cumulative(at(count));
    std::vector<std::int64_t> back(at(count), -1);
    for (std::int64_t j = 0; j < count; ++j) {
        std::optional<double> bestValue;
        std::int64_t bestFrame = -1;
        for (std::size_t o = 0; o < offsets.size(); ++o) {
            // Offsets point backwards, so going through the frames in ascending order means the
            // predecessor's score is already final.
            const std::int64_t from = j + offsets[o];
            if (from < 0) continue;
            const double value = cumulative[at(from)] + penalties[o];
            if (!bestValue || value > *bestValue) {
                bestValue = value;
                bestFrame = from;
            }
        }
        // A predecessor is linked only if its score still exceeds zero after the penalty.
        // Otherwise the frame starts a new chain, marked by the −1 left in back.
        if (bestValue && *bestValue > 0.0) {
            cumulative[at(j)] = *bestValue + local[at(j)];
            back[at(j)] = bestFrame;
        } else {
            cumulative[at(j)] = local[at(j)];
        }
    }

    std::vector<std::int64_t> maxima;
    // On a plateau the first frame counts as the peak. An envelope without onsets has no peaks and
    // so gives no beats.
    for (std::int64_t i = 1; i + 1 < count; ++i)
        if (cumulative[at(i)] > cumulative[at(i - 1)] && cumulative[at(i)] >= cumulative[at(i + 1)])
            maxima.push_back(i);
    if (maxima.empty()) return {};

    std::vector<double> peakValues;
    peakValues.reserve(maxima.size());
    for (const std::int64_t i : maxima) peakValues.push_back(cumulative[at(i)]);
    std::sort(peakValues.begin(), peakValues.end());
    const double median = peakValues[peakValues.size() / 2];
    std::int64_t last = maxima.back();
    // The chain ends at the latest peak above half the median peak score, so low peaks after it
    // are passed over.
    for (auto it = maxima.rbegin(); it != maxima.rend(); ++it) {
        if (cumulative[at(*it)] > 0.5 * median) {
            last = *it;
            break;
        }
    }

    std::vector<int> chain;
    // Each link leads to an earlier frame, so the walk must reach a −1. It collects the beats last
    // to first, hence the reversal.
    for (std::int64_t f = last; f >= 0; f = back[at(f)]) chain.push_back(static_cast<int>(f));
    std::reverse(chain.begin(), chain.end());

    // Drop weak beats at both ends: those before the first and after the last beat whose smoothed
    // onset reaches half the root mean square over the chain.
    double squares = 0.0;
    for (const int b : chain) squares += local[at(b)] * local[at(b)];
    const double threshold = 0.5 * std::sqrt(squares / static_cast<double>(chain.size()));
    const auto strong = [&](int b) { return local[at(b)] >= threshold; };
    const auto firstStrong = std::find_if(chain.begin(), chain.end(), strong);
    if (firstStrong == chain.end()) return chain;
    // The base of a reverse iterator lies one past its element, so the returned range includes the
    // last strong beat. Weak beats between the two ends stay.
    const auto lastStrong = std::find_if(chain.rbegin(), chain.rend(), strong).base();
    return {firstStrong, lastStrong};
}

std::vector<double> beats(std::span<const float> onset, double tempo, double tightness) {
    if (onset.size() < minimumFramesForBeats) return {};
    const int period = estimatePeriod(onset, tempo);
    std::vector<double> times;
    // Frame 50 becomes 0.5 + 0.046 = 0.546 s.
    for (const int frame : beatFrames(onset, period, tightness))
        times.push_back(static_cast<double>(frame) / framesPerSecond + beatTimeShift);
    return times;
}

float standardDeviation(std::span<const float> values) {
    if (values.empty()) return 0.0F;
    double sum = 0.0;
    for (const float v : values) sum += v;
    const double mean = sum / static_cast<double>(values.size());
    double squares = 0.0;
    for (const float v : values) squares += (v - mean) * (v - mean);
    return static_cast<float>(std::sqrt(squares / static_cast<double>(values.size())));
}

}  // namespace harmolade::BeatTracker
