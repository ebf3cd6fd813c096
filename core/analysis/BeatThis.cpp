/*
 * Prepares audio for the beat network, runs the network and reads beat times from its output.
 * Samples become a log-mel spectrogram, activations() feeds that to the model in overlapping
 * chunks and joins the middles of the outputs into two curves, and result() turns the peaks of the
 * curves into seconds and ties downbeats to beats. The steps are called in that order by the
 * caller, which also has to ask the stop token after the first two, since a stopped run returns
 * normally with zeros in it. The mel filters are the only state shared between calls.
 */
#include "core/analysis/BeatThis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "core/Precondition.h"
#include "core/dsp/RealFFT.h"

namespace harmolade::BeatThis {

namespace {

constexpr int kFFTSize = 1024;
constexpr int kBins = kFFTSize / 2 + 1;  // 513
// 22,050 / 441 gives the 50 frames per second by which result() divides; the two have to change
// together.
constexpr int kHop = 441;
constexpr int kPad = kFFTSize / 2;       // reflected samples at each end
constexpr int kPeakReach = 3;

std::vector<MelFilter> makeFilterbank() {
    // 130 edges evenly spaced in Slaney mels between 30 Hz (0.45 mel) and 11,000 Hz.
    std::vector<double> edges(static_cast<std::size_t>(melBands) + 2);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const double mel = static_cast<double>(i) * 49.42757499150438 / 129.0 + 0.45;
        // The scale is linear up to 15 mel and exponential above; both branches give 1,000 Hz at
        // 15. The first edge is 0.45 · 66.67 = 30 Hz, and the last, at about 49.88 mel, is 11,000
        // Hz.
        edges[i] = mel >= 15.0 ? 1000.0 * std::exp((mel - 15.0) * 0.06875177742094912) : mel * 66.66666666666667;
    }
    std::vector<MelFilter> filters(static_cast<std::size_t>(melBands));
    // Filter j rises from edge j to a peak of 1 at edge j + 1 and falls to 0 at edge j + 2, so
    // neighbouring filters overlap by half.
    for (std::size_t j = 0; j < filters.size(); ++j) {
        const double low = edges[j];
        const double centre = edges[j + 1];
        const double high = edges[j + 2];
        std::vector<double> weights(kBins);
        int first = -1;
        int last = -1;
        for (int k = 0; k < kBins; ++k) {
            // Bins are 11,025 / 512, about 21.5 Hz, apart.
            const double frequency = static_cast<double>(k) * 11025.0 / 512.0;
            const double weight =
                std::max(0.0, std::min((frequency - low) / (centre - low), (high - frequency) / (high - centre)));
            weights[static_cast<std::size_t>(k)] = weight;
            if (weight > 0) {
                if (first < 0) first = k;
                last = k;
            }
        }
        MelFilter& filter = filters[j];
        // A filter too narrow to hold a bin would keep empty weights, and its band would stay at
        // 0.
        if (first < 0) continue;
        filter.firstBin = first;
        filter.endBin = last + 1;
        for (int k = first; k <= last; ++k) filter.weights.push_back(static_cast<float>(weights[static_cast<std::size_t>(k)]));
    }
    return filters;
}

std::vector<float> hannWindow() {
    std::vector<float> window(kFFTSize);
    for (int k = 0; k < kFFTSize; ++k)
        window[static_cast<std::size_t>(k)] =
            static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / kFFTSize));
    return window;
}

}  // namespace

const std::vector<MelFilter>& melFilterbank() {
    static const std::vector<MelFilter> filters = makeFilterbank();
    return filters;
}

std::vector<float> logMelSpectrogram(std::span<const float> samples, std::stop_token stop) {
    const auto n = static_cast<std::int64_t>(samples.size());
    // The reflection reads samples[512] at the front and samples[n − 513] at the back, so 513
    // samples are the least it can work with.
    if (n < kPad + 1) return {};

    // Reflection without repeating the edge sample: x[512] … x[1], x[0] … x[n−1], x[n−2] … x[n−513].
    std::vector<float> padded(static_cast<std::size_t>(n + 2 * kPad));
    for (int i = 0; i < kPad; ++i) padded[static_cast<std::size_t>(i)] = samples[static_cast<std::size_t>(kPad - i)];
    std::copy(samples.begin(), samples.end(), padded.begin() + kPad);
    for (int k = 0; k < kPad; ++k)
        padded[static_cast<std::size_t>(kPad + n + k)] = samples[static_cast<std::size_t>(n - 2 - k)];

    const auto window = hannWindow();
    const auto& filters = melFilterbank();
    const auto fft = makeRealFFT(kFFTSize);
    // One second, 22,050 samples, gives 51 frames. The last frame starts no later than n in the
    // padded signal, which is n + 1,024 long, so its 1,024 samples stay inside.
    const std::int64_t frames = n / kHop + 1;
    std::vector<float> spectrogram(static_cast<std::size_t>(frames * melBands));
    std::vector<float> block(kFFTSize);
    std::vector<float> real(kBins);
    std::vector<float> imag(kBins);
    std::vector<float> magnitude(kBins);
    for (std::int64_t f = 0; f < frames; ++f) {
        if (stop.stop_requested()) break;
        // The padding shifts the signal by 512, so a block starting at f · 441 here has its centre
        // on input sample f · 441.
        const float* from = padded.data() + f * kHop;
        for (int k = 0; k < kFFTSize; ++k) block[static_cast<std::size_t>(k)] = from[k] * window[static_cast<std::size_t>(k)];
        fft->forward(block.data(), real.data(), imag.data());
        for (int k = 0; k < kBins; ++k) {
            const auto i = static_cast<std::size_t>(k);
            // 32 is the square root of the FFT size, 1,024. The filters sum these magnitudes, not
            // their squares.
            magnitude[i] = std::sqrt(real[i] * real[i] + imag[i] * imag[i]) / 32.0F;
        }
        float* out = spectrogram.data() + f * melBands;
        for (std::size_t j = 0; j < filters.size(); ++j) {
            const MelFilter& filter = filters[j];
            float energy = 0;
            for (std::size_t w = 0; w < filter.weights.size(); ++w)
                energy += filter.weights[w] * magnitude[static_cast<std::size_t>(filter.firstBin) + w];
            if (!filter.weights.empty()) energy *= 1000.0F;
            // log1p maps silence to exactly 0, the same value as the zero padding in
            // activations(), and stays precise for tiny energies.
            out[j] = std::log1p(energy);
        }
    }
    return spectrogram;
}

std::vector<std::int64_t> chunkStarts(std::int64_t frameCount) {
    constexpr std::int64_t step = chunkLength - 2 * chunkBorder;  // 1,488
    std::vector<std::int64_t> starts;
    // For 2,000 frames the loop gives −6 and 1,482, and the last is then pulled back to 506.
    // Without borders the chunks keep frames 0 to 1,487 and 512 to 1,999. No frames give no
    // chunks.
    for (std::int64_t start = -chunkBorder; start < frameCount - chunkBorder; start += step) starts.push_back(start);
    // The last chunk ends exactly one border past the end.
    if (frameCount > step) starts.back() = frameCount - (chunkLength - chunkBorder);
    return starts;
}

// The return type is qualified because this namespace has a Result struct of its own, which hides
// the template.
harmolade::Result<BeatActivations> activations(std::span<const float> spectrogram, std::int64_t frameCount,
                                               BeatActivationModel& model, std::stop_token stop) {
    HARMOLADE_PRECONDITION(frameCount >= 0 && static_cast<std::int64_t>(spectrogram.size()) == frameCount * melBands);
    BeatActivations result{std::vector<float>(static_cast<std::size_t>(frameCount)),
                           std::vector<float>(static_cast<std::size_t>(frameCount))};
    const auto starts = chunkStarts(frameCount);
    std::vector<float> chunk(static_cast<std::size_t>(chunkLength) * melBands);
    // Last to first, so that where two chunks cover a frame the earlier one writes last.
    for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
        if (stop.stop_requested()) break;
        const std::int64_t a = *start;
        // The buffer is reused, so it is cleared first: rows before frame 0 or past the end have
        // to reach the model as zeros, not as the previous chunk's data.
        std::fill(chunk.begin(), chunk.end(), 0.0F);
        const std::int64_t from = std::max<std::int64_t>(a, 0);
        const std::int64_t to = std::min<std::int64_t>(frameCount, a + chunkLength);
        if (to > from)
            std::copy(spectrogram.begin() + from * melBands, spectrogram.begin() + to * melBands,
                      chunk.begin() + (from - a) * melBands);
        auto outputs = model.run(chunk);
        if (!outputs) return outputs.error();
        // Checked before the loop below indexes the curves; longer curves are accepted and their
        // surplus ignored.
        if (outputs->beat.size() < static_cast<std::size_t>(chunkLength) ||
            outputs->downbeat.size() < static_cast<std::size_t>(chunkLength))
            return makeError("BeatThis", "the beat model gave too few activations");
        // The first chunk starts at −6, so its dropped border is padding and row 6 is frame 0.
        for (std::int64_t row = chunkBorder; row < chunkLength - chunkBorder; ++row) {
            const std::int64_t frame = a + row;
            if (frame < 0 || frame >= frameCount) continue;
            result.beat[static_cast<std::size_t>(frame)] = outputs->beat[static_cast<std::size_t>(row)];
            result.downbeat[static_cast<std::size_t>(frame)] = outputs->downbeat[static_cast<std::size_t>(row)];
        }
    }
    return result;
}

std::vector<double> peaks(std::span<const float> curve) {
    const auto n = static_cast<std::int64_t>(curve.size());
    std::vector<double> merged;
    double mean = 0;
    int count = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const float value = curve[static_cast<std::size_t>(i)];
        // Written as a negation so that NaN is skipped along with zero and negative values.
        if (!(value > 0)) continue;
        bool isPeak = true;
        // Only a strictly greater neighbour rules a frame out, so equal neighbours both pass and
        // are left to the merging below: frames 10 and 11 become 10.5.
        for (std::int64_t j = std::max<std::int64_t>(0, i - kPeakReach); j <= std::min(n - 1, i + kPeakReach); ++j)
            if (curve[static_cast<std::size_t>(j)] > value) {
                isPeak = false;
                break;
            }
        if (!isPeak) continue;
        const auto p = static_cast<double>(i);
        if (count > 0 && p - mean <= 1.0) {
            ++count;
            // Updates the mean without keeping the group; count already includes p, so 10 followed
            // by 11 gives 10 + 1 / 2.
            mean += (p - mean) / count;
        } else {
            if (count > 0) merged.push_back(mean);
            mean = p;
            count = 1;
        }
    }
    // A group is stored when the next one begins, so the last one has to be stored here.
    if (count > 0) merged.push_back(mean);
    return merged;
}

Result result(std::span<const float> beatActivations, std::span<const float> downbeatActivations) {
    Result out;
    out.beats = peaks(beatActivations);
    out.downbeats = peaks(downbeatActivations);
    for (double& t : out.beats) t /= framesPerSecond;
    for (double& t : out.downbeats) t /= framesPerSecond;
    // Without beats there is nothing to snap to, and the downbeats stay at their own peaks.
    if (out.beats.empty()) return out;
    for (double& downbeat : out.downbeats) {
        // The binary search relies on peaks() returning ascending values. With beats at 1.00 and
        // 1.50 s, a downbeat at 1.02 s moves to 1.00 s.
        const auto after = std::lower_bound(out.beats.begin(), out.beats.end(), downbeat);
        if (after == out.beats.end()) {
            downbeat = out.beats.back();
        } else if (after == out.beats.begin()) {
            downbeat = *after;
        } else {
            const double earlier = *(after - 1);
            downbeat = downbeat - earlier <= *after - downbeat ? earlier : *after;
        }
    }
    std::sort(out.downbeats.begin(), out.downbeats.end());
    // Two downbeats can land on the same beat. Both are then copies of one value, so exact
    // comparison finds them.
    out.downbeats.erase(std::unique(out.downbeats.begin(), out.downbeats.end()), out.downbeats.end());
    return out;
}

}  // namespace harmolade::BeatThis
