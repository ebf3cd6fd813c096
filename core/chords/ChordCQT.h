#pragma once
// The chord network's input: constant-Q magnitudes of mono audio at 22,050 Hz, one frame every 512
// samples, 252 bins of a third of a semitone over seven octaves from C1, with every bin shifted onto
// the recording's own tuning. Low bins, whose kernels are long, go through a full transform octave by
// octave on a signal halved in rate before each lower octave; high bins, whose kernels are short,
// take magnitudes from one short-time spectrum. 288 bins are computed from half an octave below C1
// and the 18 at each end dropped. Pure functions; any thread.

#include <optional>
#include <span>
#include <stop_token>
#include <vector>

namespace harmolade::ChordCQT {

inline constexpr double sampleRate = 22050.0;
inline constexpr int hopLength = 512;
inline constexpr int binsPerOctave = 36;
inline constexpr int binCount = 252;
inline constexpr double framesPerSecond = sampleRate / hopLength;  // 43.06640625

// Frequency of computed bin 0 before the tuning shift: C1 · 2^(−18/36) ≈ 23.1247 Hz. Built on first
// use, safe under concurrent first use.
double lowestFrequency();

struct Result {
    std::vector<float> values;  // frames × 252, frame-major: value (t, b) at t · 252 + b
    int frames = 0;
    double tuning = 0;  // in bins of 1/36 octave; −0.5 … 0.49 in steps of 0.01 when estimated

    bool operator==(const Result&) const = default;
};

// The kept frequency-domain coefficients of one bin's kernel.
struct SparseRow {
    std::vector<int> index;  // FFT bins, ascending, 0 … N/2
    std::vector<float> re;
    std::vector<float> im;

    bool operator==(const SparseRow&) const = default;
};

// One row per constant-Q bin in ascending frequency, for an FFT of fftSize points.
struct KernelSet {
    std::vector<SparseRow> rows;
    int fftSize = 0;
};

// Values (b, t) at b · frames + t.
struct BinMajor {
    std::vector<float> values;
    int frames = 0;
};

// Frames of 252 bins for any number of samples, zero included (n / 512 + 1 frames). Without a
// tuning the tuning is estimated from the samples; a given one is used as it is. Asked through `stop`,
// it ends at its next frame with an incomplete result: the caller asks the token.
Result compute(std::span<const float> samples, std::optional<double> tuning = std::nullopt, std::stop_token stop = {});

// How far the recording's spectral peaks between 150 Hz and 4 kHz lie from the A = 440 Hz grid, in
// bins; 0 when there are none. Asked through `stop`, it ends at its next frame.
double estimateTuning(std::span<const float> samples, std::stop_token stop = {});

// The lower edge of the fullest 0.01-bin histogram cell of the frequencies' distances from the
// 27.5 · 2^(k/36) grid (the lowest cell on a tie); frequencies of 0 or below are ignored.
double pitchTuning(std::span<const double> frequencies);

// The frequencies of the 288 computed bins at a tuning: lowestFrequency() · 2^(tuning/36) · 2^(j/36).
// Output bin b is computed bin b + 18.
std::vector<double> binFrequencies(double tuning);

// How many of the ascending frequencies, from the bottom, have kernels too long for the magnitude-only
// transform (a power-of-two length of 1,024 or more at 22,050 Hz); compute() sends them to fullCQT.
int longBinCount(std::span<const double> frequencies);

// How fullCQT covers its frequencies: octaves of 36 bins from the top, after `earlyHalvings`
// halvings of the rate chosen from the highest kernel's cut-off frequency.
struct FullPlan {
    int octaves = 0;
    int earlyHalvings = 0;
    double cutoff = 0;  // Hz
};
FullPlan fullPlan(std::span<const double> frequencies);

// Relative bandwidth of each of at least two ascending frequencies, from its local bins per octave.
std::vector<double> relativeBandwidths(std::span<const double> frequencies);

// Hann-windowed complex kernels of at least one ascending frequency, centred in a buffer the size of
// the longest kernel rounded up to a power of two (or `minimumFFTSize`, when larger), transformed and
// sparsified.
KernelSet kernels(std::span<const double> frequencies, double rate,
                  std::optional<int> minimumFFTSize = std::nullopt);

// The coefficients whose magnitude lies above the smallest `quantile` of the row's spectral mass.
SparseRow sparsify(std::span<const float> real, std::span<const float> imag, double quantile);

// Length in samples (not a whole number) of the kernel of a bin: (1 / relative bandwidth) · rate / f.
double kernelLength(double frequency, double relativeBandwidth, double rate);

// One bin's kernel in the time domain before its transform: the windowed complex sinusoid of
// floor(L/2) − floor(−L/2) samples, scaled to L / fftSize / Σ|z|, centred in the first `paddedLength`
// samples of a buffer of `fftSize` samples.
struct TimeKernel {
    std::vector<float> real;
    std::vector<float> imag;
};
TimeKernel timeKernel(double frequency, double relativeBandwidth, double rate, int paddedLength, int fftSize);

// Magnitude-only transform on one windowed spectrum (at least 1,024 points) per frame; n / 512 + 1
// frames. Asked through `stop`, it ends at its next frame.
BinMajor pseudoCQT(std::span<const float> samples, std::span<const double> frequencies, std::stop_token stop = {});

// The full transform, octave by octave from the top, the signal halved before each lower octave; at
// least two frequencies. Asked through `stop`, it ends at its next frame.
BinMajor fullCQT(std::span<const float> samples, std::span<const double> frequencies, std::stop_token stop = {});

// The periodic Hann window: w(0) = 0, no second zero at the end.
std::vector<float> hannWindow(int length);

}  // namespace harmolade::ChordCQT
