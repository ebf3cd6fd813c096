/*
 * Computes constant-Q magnitudes of a signal, 36 bins to the octave, on a grid shifted to the
 * recording's tuning. compute() takes or estimates the tuning, lays out the bin frequencies and
 * splits them by kernel length: fullCQT() handles the long, low kernels with complex products
 * while halving the signal octave by octave, and pseudoCQT() handles the short, high ones with
 * magnitudes alone. Both get sparse spectral kernels from kernels() and return rows by bin, which
 * compute() trims and turns into rows by frame. A stop request ends the loops early and leaves
 * incomplete values, so the caller has to discard the result.
 */
#include "core/chords/ChordCQT.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/Precondition.h"
#include "core/dsp/Decimator.h"
#include "core/dsp/RealFFT.h"

namespace harmolade::ChordCQT {

namespace {

constexpr int kComputedBins = 288;  // eight octaves from half an octave below C1
constexpr int kDroppedBins = 18;    // at each end
constexpr int kShortKernel = 2 * hopLength;  // kernels below this go to the magnitude-only transform
constexpr double kSparsityQuantile = 0.01;
constexpr double kWindowBandwidth = 0.750091552734375;  // half the Hann window's noise bandwidth in bins
// What relativeBandwidths() gives at an even 36 bins per octave, (2^(2/36) − 1) / (2^(2/36) + 1),
// for a lone bin that has no neighbour to measure from.
constexpr double kSingleBinBandwidth = 0.019251709410302482;
constexpr double kNyquist = 11025.0;
constexpr float kHalvingGain = 1.4142135F;  // keeps a sinusoid's kernel response through each halving
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

constexpr int kTuningFFT = 2048;
constexpr int kTuningFirstBin = 14;   // 150.7 Hz
constexpr int kTuningLastBin = 371;   // 3,994.4 Hz
constexpr double kTuningBinWidth = 10.7666015625;  // Hz
constexpr double kPeakThreshold = 0.1;
constexpr double kGridReference = 27.5;  // A0

std::size_t at(std::int64_t i) { return static_cast<std::size_t>(i); }

// A length of 3,000 gives 4,096, and 4,096 stays 4,096.
int powerOfTwoAtOrAbove(double length) { return static_cast<int>(std::exp2(std::ceil(std::log2(length)))); }

std::vector<float> halve(std::span<const float> signal, const std::stop_token& stop) {
    std::vector<float> halved = Decimator::decimate(signal, stop);
    for (float& v : halved) v *= kHalvingGain;
    return halved;
}

// Samples start … start + block.size() − 1 of the signal into `block`, zeros outside it.
void readFrame(std::span<const float> signal, std::int64_t start, std::span<float> block) {
    const auto count = static_cast<std::int64_t>(signal.size());
    const auto length = static_cast<std::int64_t>(block.size());
    // Both ends are clamped to the signal: start −512 with a block of 1,024 copies samples 0 … 511
    // to block positions 512 … 1,023. A frame wholly outside gives from == to and stays zero.
    const std::int64_t from = std::clamp<std::int64_t>(start, 0, count);
    const std::int64_t to = std::clamp<std::int64_t>(start + length, 0, count);
    std::fill(block.begin(), block.end(), 0.0F);
    if (to > from) std::copy(signal.begin() + from, signal.begin() + to, block.begin() + (from - start));
}

// A row's coefficients side by side, so one frame's products run over contiguous arrays.
struct FlatRows {
    std::vector<int> begin;  // row r is begin[r] … begin[r + 1] − 1
    std::vector<int> index;
    std::vector<float> re;
    std::vector<float> im;

    explicit FlatRows(const std::vector<SparseRow>& rows) {
        // The leading 0 gives begin one entry more than there are rows, so begin[r + 1] exists for
        // the last row too: rows of 3 and 2 coefficients give 0, 3, 5.
        begin.push_back(0);
        for (const SparseRow& row : rows) {
            index.insert(index.end(), row.index.begin(), row.index.end());
            re.insert(re.end(), row.re.begin(), row.re.end());
            im.insert(im.end(), row.im.begin(), row.im.end());
            begin.push_back(static_cast<int>(index.size()));
        }
    }
};

}  // namespace

double lowestFrequency() {
    // Half an octave below C1, about 23.12 Hz, so that dropping kDroppedBins bins makes the output
    // start at C1 when the tuning is 0.
    static const double frequency = 32.70319566257483 * std::exp2(-18.0 / 36.0);
    return frequency;
}

// The periodic form, dividing by length and not length − 1: length 4 gives 0, 0.5, 1, 0.5. Length
// 0 gives an empty window.
std::vector<float> hannWindow(int length) {
    HARMOLADE_PRECONDITION(length >= 0);
    std::vector<float> window(at(length));
    for (int i = 0; i < length; ++i)
        window[at(i)] = static_cast<float>(0.5 - 0.5 * std::cos(static_cast<double>(i) * kTwoPi / length));
    return window;
}

// Derives each bin's bandwidth, as a fraction of its frequency, from the distance to its
// neighbours in octaves. The frequencies must be positive and strictly ascending. At an even 36
// bins per octave the spread is 2^(2/36) ≈ 1.0393 and the result about 0.01925.
std::vector<double> relativeBandwidths(std::span<const double> frequencies) {
    const std::size_t n = frequencies.size();
    HARMOLADE_PRECONDITION(n >= 2);
    std::vector<double> l(n);
    for (std::size_t k = 0; k < n; ++k) l[k] = std::log2(frequencies[k]);
    std::vector<double> alpha(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Local bins per octave, one-sided at both ends.
        const double binsPerOctaveHere = k == 0       ? 1.0 / (l[1] - l[0])
                                         : k == n - 1 ? 1.0 / (l[n - 1] - l[n - 2])
                                                      : 2.0 / (l[k + 1] - l[k - 1]);
        const double spread = std::exp2(2.0 / binsPerOctaveHere);
        alpha[k] = (spread - 1.0) / (spread + 1.0);
    }
    return alpha;
}

// In samples, not rounded. The kernel spans 1 / relativeBandwidth periods, about 52 at 36 bins per
// octave; at 32.7 Hz and a rate of 22,050 that is about 35,000 samples.
double kernelLength(double frequency, double relativeBandwidth, double rate) {
    return (1.0 / relativeBandwidth) * rate / frequency;
}

// Builds a Hann-windowed complex sinusoid of m samples, placed in an fftSize block that is zero
// elsewhere. The real and imaginary parts are kept apart so that kernels() can run a real FFT on
// each.
TimeKernel timeKernel(double frequency, double relativeBandwidth, double rate, int paddedLength, int fftSize) {
    const double length = kernelLength(frequency, relativeBandwidth, rate);
    // The offsets run from floor(−length / 2) up to, but not including, floor(length / 2), so m
    // can exceed the length slightly: 10.5 gives −6 … 4, which is 11 samples.
    const auto firstOffset = static_cast<std::int64_t>(std::floor(-length / 2));
    const std::int64_t m = static_cast<std::int64_t>(std::floor(length / 2)) - firstOffset;
    HARMOLADE_PRECONDITION(m >= 1 && m <= paddedLength && paddedLength <= fftSize);

    std::vector<double> zr(at(m));
    std::vector<double> zi(at(m));
    double magnitudeSum = 0;
    for (std::int64_t j = 0; j < m; ++j) {
        const double window = 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(j) / static_cast<double>(m));
        const double phase = 2.0 * static_cast<double>(firstOffset + j) * kPi * frequency / rate;
        zr[at(j)] = window * std::cos(phase);
        zi[at(j)] = window * std::sin(phase);
        magnitudeSum += std::hypot(zr[at(j)], zi[at(j)]);
    }
    // Makes the magnitudes sum to length / fftSize. Dividing by fftSize cancels the factor that a
    // product of two unnormalised spectra brings in; the factor length is what fullCQT() later
    // evens out.
    const double scale = length / fftSize / magnitudeSum;
    // Centred in paddedLength, not in fftSize. When a minimum FFT size makes the two differ, the
    // shift changes just the spectrum's phase, and pseudoCQT(), which asks for that minimum, uses
    // magnitudes alone.
    const std::int64_t pad = (paddedLength - m) / 2;
    TimeKernel kernel{std::vector<float>(at(fftSize)), std::vector<float>(at(fftSize))};
    for (std::int64_t j = 0; j < m; ++j) {
        kernel.real[at(pad + j)] = static_cast<float>(zr[at(j)] * scale);
        kernel.imag[at(pad + j)] = static_cast<float>(zi[at(j)] * scale);
    }
    return kernel;
}

// Drops the weakest coefficients, those that together hold less than `quantile` of the row's
// summed magnitude. Magnitudes 1, 2, 3, 94 with quantile 0.05 add up to 0.01, 0.03, 0.06, so the
// threshold is 3, and 3 and 94 stay.
SparseRow sparsify(std::span<const float> real, std::span<const float> imag, double quantile) {
    const std::size_t n = std::min(real.size(), imag.size());
    std::vector<double> magnitude(n);
    double total = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const double re = real[j];
        const double im = imag[j];
        magnitude[j] = std::sqrt(re * re + im * im);
        total += magnitude[j];
    }
    SparseRow row;
    if (n == 0) return row;

    std::vector<double> sorted = magnitude;
    std::sort(sorted.begin(), sorted.end());
    // Keeps everything if the loop finds no threshold. In an all-zero row g / total is NaN, which
    // fails the comparison, so its zeros all stay.
    double threshold = sorted.front();
    double running = 0;
    for (double g : sorted) {
        running += g / total;
        if (running >= quantile) {
            threshold = g;
            break;
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        if (magnitude[j] < threshold) continue;
        row.index.push_back(static_cast<int>(j));
        row.re.push_back(real[j]);
        row.im.push_back(imag[j]);
    }
    return row;
}

// Builds the sparse spectra of all the given bins at one common FFT size, set by the longest
// kernel. Bandwidths come from the passed frequencies alone, so the first and last of a subrange
// are measured on one side.
KernelSet kernels(std::span<const double> frequencies, double rate, std::optional<int> minimumFFTSize) {
    HARMOLADE_PRECONDITION(!frequencies.empty() && rate > 0);
    const std::vector<double> alpha =
        frequencies.size() >= 2 ? relativeBandwidths(frequencies) : std::vector<double>{kSingleBinBandwidth};
    double longest = 0;
    for (std::size_t k = 0; k < frequencies.size(); ++k) {
        HARMOLADE_PRECONDITION(frequencies[k] > 0);
        longest = std::max(longest, kernelLength(frequencies[k], alpha[k], rate));
    }
    const int padded = powerOfTwoAtOrAbove(longest);
    // The minimum can raise the size but not lower it.
    const int size = minimumFFTSize && padded < *minimumFFTSize ? *minimumFFTSize : padded;

    const auto fft = makeRealFFT(size);
    // The one-sided spectrum is enough, as the kernels turn in the positive direction and have
    // their energy at positive frequencies.
    const std::size_t bins = at(size / 2 + 1);
    std::vector<float> ar(bins), ai(bins), br(bins), bi(bins), re(bins), im(bins);
    KernelSet set;
    set.fftSize = size;
    set.rows.reserve(frequencies.size());
    for (std::size_t k = 0; k < frequencies.size(); ++k) {
        const TimeKernel kernel = timeKernel(frequencies[k], alpha[k], rate, padded, size);
        fft->forward(kernel.real.data(), ar.data(), ai.data());
        fft->forward(kernel.imag.data(), br.data(), bi.data());
        // The spectrum of real + i·imag from the spectra of the two parts.
        for (std::size_t q = 0; q < bins; ++q) {
            // (ar + i·ai) + i·(br + i·bi) = (ar − bi) + i·(ai + br).
            re[q] = ar[q] - bi[q];
            im[q] = ai[q] + br[q];
        }
        set.rows.push_back(sparsify(re, im, kSparsityQuantile));
    }
    return set;
}

// Multiplies kernel magnitudes by the frame's spectral magnitudes, ignoring phase, so one FFT per
// frame at the full rate serves all the bins.
BinMajor pseudoCQT(std::span<const float> samples, std::span<const double> frequencies, std::stop_token stop) {
    const KernelSet set = kernels(frequencies, sampleRate, kShortKernel);
    const int size = set.fftSize;
    const FlatRows rows(set.rows);
    std::vector<float> weight(rows.re.size());
    for (std::size_t c = 0; c < weight.size(); ++c) weight[c] = std::sqrt(rows.re[c] * rows.re[c] + rows.im[c] * rows.im[c]);

    const auto count = static_cast<std::int64_t>(samples.size());
    // Frame t is centred on sample t · hopLength, so a frame exists for sample 0 even in an empty
    // signal.
    const int frames = static_cast<int>(count / hopLength + 1);
    const std::size_t binCountHere = set.rows.size();
    const float norm = 1.0F / std::sqrt(static_cast<float>(size));
    const std::vector<float> window = hannWindow(size);
    const auto fft = makeRealFFT(size);
    const std::size_t half = at(size / 2 + 1);
    std::vector<float> block(at(size)), real(half), imag(half), magnitude(half);

    BinMajor result{std::vector<float>(binCountHere * at(frames)), frames};
    for (int t = 0; t < frames; ++t) {
        // The result keeps its full size; frames not reached stay zero.
        if (stop.stop_requested()) break;
        readFrame(samples, static_cast<std::int64_t>(t) * hopLength - size / 2, block);
        // The frame gets its own window here because the kernels' phases, and with them their
        // position in time, are gone.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] *= window[i];
        fft->forward(block.data(), real.data(), imag.data());
        for (std::size_t q = 0; q < half; ++q) magnitude[q] = std::sqrt(real[q] * real[q] + imag[q] * imag[q]);
        for (std::size_t b = 0; b < binCountHere; ++b) {
            float sum = 0;
            for (int c = rows.begin[b]; c < rows.begin[b + 1]; ++c)
                sum += weight[at(c)] * magnitude[at(rows.index[at(c)])];
            result.values[b * at(frames) + at(t)] = sum * norm;
        }
    }
    return result;
}

FullPlan fullPlan(std::span<const double> frequencies) {
    const auto bins = static_cast<int>(frequencies.size());
    HARMOLADE_PRECONDITION(bins >= 2);
    FullPlan plan;
    // Rounded up, so a partial octave counts: 250 bins make 7.
    plan.octaves = (bins + binsPerOctave - 1) / binsPerOctave;
    const std::vector<double> alpha = relativeBandwidths(frequencies);
    // The cutoff is the highest frequency that any bin's window still reaches, not the highest
    // centre frequency.
    for (std::size_t k = 0; k < frequencies.size(); ++k)
        plan.cutoff = std::max(plan.cutoff, frequencies[k] * (1.0 + kWindowBandwidth * alpha[k]));
    // Halve early while the top octave still lies well below the halved rate's Nyquist frequency.
    plan.earlyHalvings = std::min(std::max(0, 10 - plan.octaves),
                                  std::max(0, static_cast<int>(std::ceil(std::log2(kNyquist / plan.cutoff))) - 2));
    // With a cutoff of 2,000 Hz, log2(11025 / 2000) ≈ 2.46 rounds up to 3, less 2 leaves 1
    // halving, if the limit of 10 − octaves allows it.
    return plan;
}

// Works from the top octave down, halving signal, rate and hop together after an octave, so that
// the low bins' long kernels shrink to the same FFT sizes as the high ones'.
BinMajor fullCQT(std::span<const float> samples, std::span<const double> frequencies, std::stop_token stop) {
    const FullPlan plan = fullPlan(frequencies);
    const auto bins = static_cast<int>(frequencies.size());
    const int octaves = plan.octaves;
    const std::vector<double> alpha = relativeBandwidths(frequencies);

    // The signal of the current octave: the input itself until the first halving.
    std::span<const float> signal = samples;
    std::vector<float> halved;
    // halve() returns a new vector before the old one is released, so `signal` may view `halved`
    // during the call; it must be pointed at the new data afterwards.
    const auto halveSignal = [&] {
        halved = halve(signal, stop);
        signal = halved;
    };
    double baseRate = sampleRate;
    int hop = hopLength;
    for (int e = 0; e < plan.earlyHalvings; ++e) {
        if (stop.stop_requested()) return {};
        halveSignal();
        baseRate /= 2;
        // The hop shrinks with the rate, so frame t stays at the same moment in the recording.
        // hopLength must be divisible by two this many times.
        hop /= 2;
    }

    // Every octave has at least as many frames as the lowest count; only that many are kept.
    int frames = std::numeric_limits<int>::max();
    {
        // Walks through the lengths and hops that the octave loop will meet, because the result
        // must be sized beforehand. This has to follow the same halving rule as that loop: 1,001
        // samples become 501, then 251, and an odd hop ends the halving.
        auto count = static_cast<std::int64_t>(signal.size());
        int h = hop;
        for (int w = 0; w < octaves; ++w) {
            frames = std::min(frames, static_cast<int>(count / h + 1));
            if (h % 2 == 0) {
                count = (count + 1) / 2;
                h /= 2;
            }
        }
    }

    BinMajor result{std::vector<float>(at(bins) * at(frames)), frames};
    double rate = baseRate;
    for (int w = 0; w < octaves; ++w) {
        // Bins are counted from the top: 250 bins give 214 … 249 first, and the last pass takes
        // the remaining 0 … 33.
        const int hi = bins - binsPerOctave * w;
        const int lo = std::max(0, hi - binsPerOctave);
        const KernelSet set = kernels(frequencies.subspan(at(lo), at(hi - lo)), rate);
        const FlatRows rows(set.rows);
        const int size = set.fftSize;
        const auto fft = makeRealFFT(size);
        const std::size_t half = at(size / 2 + 1);
        std::vector<float> block(at(size)), u(half), v(half);
        // A kernel's response grows with its length in samples, which halves with the rate.
        // kHalvingGain restores √2 of that per octave and this gain the other √2, so octaves
        // computed at different rates match.
        const auto gain = static_cast<float>(std::sqrt(baseRate / rate));

        for (int t = 0; t < frames; ++t) {
            // Octaves not reached stay zero, and the length factors at the end are not applied.
            if (stop.stop_requested()) return result;
            // No window on the frame here, since each kernel carries its own.
            readFrame(signal, static_cast<std::int64_t>(t) * hop - size / 2, block);
            fft->forward(block.data(), u.data(), v.data());
            for (int k = 0; k < hi - lo; ++k) {
                float zr = 0;
                float zi = 0;
                for (int c = rows.begin[at(k)]; c < rows.begin[at(k + 1)]; ++c) {
                    const std::size_t q = at(rows.index[at(c)]);
                    const float re = rows.re[at(c)];
                    const float im = rows.im[at(c)];
                    // Complex product of kernel and spectrum, summed over the row's kept
                    // coefficients before the magnitude is taken, so phase counts.
                    zr += re * u[q] - im * v[q];
                    zi += im * u[q] + re * v[q];
                }
                result.values[at(lo + k) * at(frames) + at(t)] = std::sqrt(zr * zr + zi * zi) * gain;
            }
        }
        // An odd hop cannot be halved without frames drifting, so the remaining octaves stay at
        // the current rate, with longer kernels and a larger FFT.
        if (w + 1 < octaves && hop % 2 == 0) {
            halveSignal();
            rate /= 2;
            hop /= 2;
        }
    }

    for (std::size_t k = 0; k < frequencies.size(); ++k) {
        // Dividing by √length, at baseRate for every bin because the octave gains have already
        // levelled the rates, leaves a response that grows with √length and not with length.
        const auto factor = static_cast<float>(1.0 / std::sqrt(kernelLength(frequencies[k], alpha[k], baseRate)));
        float* row = result.values.data() + k * at(frames);
        for (int t = 0; t < frames; ++t) row[t] *= factor;
    }
    return result;
}

// The tuning is a fraction of a bin: 0.25 raises every frequency by the factor 2^(0.25/36) ≈
// 1.0048.
std::vector<double> binFrequencies(double tuning) {
    HARMOLADE_PRECONDITION(std::isfinite(tuning));
    std::vector<double> frequencies(kComputedBins);
    const double lowest = std::exp2(tuning / binsPerOctave) * lowestFrequency();
    for (int j = 0; j < kComputedBins; ++j) frequencies[at(j)] = lowest * std::exp2(j / static_cast<double>(binsPerOctave));
    return frequencies;
}

// Returns the index of the first bin whose padded kernel is below kShortKernel, or the bin count
// if there is none; a padded length equal to kShortKernel still counts as long.
int longBinCount(std::span<const double> frequencies) {
    // Kernels shorten as the frequency rises, so the short ones are the top bins; one bandwidth, that
    // of the lowest bin, decides for all.
    const double alpha0 = relativeBandwidths(frequencies).front();
    const auto count = static_cast<int>(frequencies.size());
    for (int j = 0; j < count; ++j)
        if (powerOfTwoAtOrAbove(kernelLength(frequencies[at(j)], alpha0, sampleRate)) < kShortKernel) return j;
    return count;
}

Result compute(std::span<const float> samples, std::optional<double> tuning, std::stop_token stop) {
    // A given tuning skips the estimate; it must be finite, which binFrequencies() checks.
    const double used = tuning ? *tuning : estimateTuning(samples, stop);
    const std::vector<double> frequencies = binFrequencies(used);
    const int longBins = longBinCount(frequencies);
    const std::span<const double> all(frequencies);
    const bool anyShort = longBins < kComputedBins;
    const BinMajor shortBins = anyShort ? pseudoCQT(samples, all.subspan(at(longBins)), stop) : BinMajor{};
    const BinMajor full = fullCQT(samples, all.first(at(longBins)), stop);
    // The two transforms can differ in frame count, so the frames that both have are kept.
    const int frames = anyShort ? std::min(full.frames, shortBins.frames) : full.frames;

    Result result{std::vector<float>(at(frames) * binCount), frames, used};
    for (int u = kDroppedBins; u < kDroppedBins + binCount; ++u) {
        // shortBins starts at bin longBins, hence the offset into its rows.
        const float* from = u < longBins ? full.values.data() + at(u) * at(full.frames)
                                         : shortBins.values.data() + at(u - longBins) * at(shortBins.frames);
        // Turns rows by bin into rows by frame, with the first kept bin at index 0.
        for (int t = 0; t < frames; ++t) result.values[at(t) * binCount + at(u - kDroppedBins)] = from[t];
    }
    return result;
}

// Collects spectral peaks of all frames, refines each between FFT bins, keeps those at or above
// the median magnitude and lets pitchTuning() find their common offset from the grid.
double estimateTuning(std::span<const float> samples, std::stop_token stop) {
    const auto count = static_cast<std::int64_t>(samples.size());
    const std::int64_t frames = count / hopLength + 1;
    const std::vector<float> window = hannWindow(kTuningFFT);
    const auto fft = makeRealFFT(kTuningFFT);
    constexpr std::size_t half = kTuningFFT / 2 + 1;
    std::vector<float> block(kTuningFFT), real(half), imag(half);
    std::array<double, half> spectrum{};

    std::vector<double> peakFrequencies;
    std::vector<double> peakMagnitudes;
    for (std::int64_t t = 0; t < frames; ++t) {
        if (stop.stop_requested()) break;
        readFrame(samples, t * hopLength - kTuningFFT / 2, block);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] *= window[i];
        fft->forward(block.data(), real.data(), imag.data());
        double largest = 0;
        for (std::size_t q = 0; q < half; ++q) {
            spectrum[q] = std::sqrt(real[q] * real[q] + imag[q] * imag[q]);
            largest = std::max(largest, spectrum[q]);
        }
        // Relative to the frame's own maximum, so quiet frames contribute too. In a silent frame
        // everything is 0 and no peak passes the strict comparison below.
        const double threshold = kPeakThreshold * largest;
        const auto kept = [&](std::size_t q) { return spectrum[q] > threshold ? spectrum[q] : 0.0; };
        for (std::size_t q = kTuningFirstBin; q <= kTuningLastBin; ++q) {
            // Strict on the left and not on the right, so two equal neighbours give one peak, at
            // the lower bin.
            if (!(kept(q) > kept(q - 1) && kept(q) >= kept(q + 1))) continue;
            // The vertex of the parabola through the peak and its neighbours.
            const double curvature = spectrum[q - 1] + spectrum[q + 1] - 2.0 * spectrum[q];
            const double slope = (spectrum[q + 1] - spectrum[q - 1]) / 2.0;
            // Magnitudes 3, 5, 4 give curvature −3, slope 0.5 and a shift of about 0.17 bins. A
            // slope at least as large as the curvature would put the vertex a whole bin or more
            // away, or divide by zero, so the bin's centre is used.
            const double shift = std::abs(slope) >= std::abs(curvature) ? 0.0 : -slope / curvature;
            const double frequency = (static_cast<double>(q) + shift) * kTuningBinWidth;
            if (!(frequency > 0)) continue;
            peakFrequencies.push_back(frequency);
            peakMagnitudes.push_back(spectrum[q] + 0.5 * slope * shift);
        }
    }
    // Without peaks the standard grid applies.
    if (peakFrequencies.empty()) return 0.0;

    std::vector<double> sorted = peakMagnitudes;
    const std::size_t middle = sorted.size() / 2;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(middle), sorted.end());
    double median = sorted[middle];
    // nth_element leaves the smaller values before `middle`, so their maximum is the other middle
    // value: 1, 3, 5, 9 gives (3 + 5) / 2 = 4.
    if (sorted.size() % 2 == 0)
        median = (*std::max_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(middle)) + median) / 2;

    std::vector<double> strong;
    for (std::size_t i = 0; i < peakFrequencies.size(); ++i)
        if (peakMagnitudes[i] >= median) strong.push_back(peakFrequencies[i]);
    return pitchTuning(strong);
}

// Sorts each frequency's offset from the grid into 100 cells of 0.01 bins and returns the lower
// edge of the fullest. 27.7 Hz lies 0.376 bins above 27.5 Hz, so on its own it gives 0.37.
double pitchTuning(std::span<const double> frequencies) {
    constexpr int cells = 100;
    std::array<double, cells + 1> edges{};
    edges[0] = -0.5;
    for (int k = 1; k <= cells; ++k) edges[at(k)] = k * 0.01 - 0.5;

    std::array<int, cells> counts{};
    bool counted = false;
    for (double f : frequencies) {
        if (!(f > 0) || !std::isfinite(f)) continue;
        // Distance in bins from the nearest grid frequency 27.5 · 2^(k/36), in −0.5 … 0.5.
        const double x = binsPerOctave * std::log2(f / kGridReference);
        // trunc cuts towards zero, so negative values are wrapped up first and the upper half then
        // down: −1.3 becomes −0.3, 0.7, −0.3, and 2.7 becomes −0.3 too.
        double residual = x - std::trunc(x);
        if (residual < 0) residual += 1;
        if (residual >= 0.5) residual -= 1;
        const int c = static_cast<int>(std::trunc((residual + 0.5) * cells));
        // Rounding can put a value near an edge one cell off, so the cell is checked against the
        // same edges that are returned and moved by one where needed.
        int j = std::min(c, cells - 1);
        if (residual < edges[at(j)])
            --j;
        else if (c < cells - 1 && residual >= edges[at(j + 1)])
            ++j;
        ++counts[at(std::max(j, 0))];
        counted = true;
    }
    // Input with no positive finite frequency means no shift.
    if (!counted) return 0.0;
    const auto fullest = std::max_element(counts.begin(), counts.end());  // the first of equal counts
    return edges[at(fullest - counts.begin())];
}

}  // namespace harmolade::ChordCQT
