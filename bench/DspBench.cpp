// Speed of the analysis core's signal primitives. The FFT pair is measured against bare
// fftwf_execute on a plan made the same way (size, FFTW_ESTIMATE, 64-byte aligned arrays).

#include <cmath>
#include <new>
#include <numbers>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "core/dsp/BeatTracker.h"
#include "core/dsp/Decimator.h"
#include "core/dsp/FftwRealFFT.h"
#include "core/dsp/PitchDetector.h"

using namespace harmolade;

namespace {

constexpr int fftSize = 4096;
constexpr float rate = 44100.0F;

// The seed is fixed, so equal lengths give equal samples and the four FFT benchmarks all work from
// the same 4096 values.
std::vector<float> noise(std::size_t n) {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> uniform(-0.5F, 0.5F);
    std::vector<float> x(n);
    for (float& v : x) v = uniform(random);
    return x;
}

// Ten minutes of a plucked-like test signal: decaying tones twice a second over a little noise.
const std::vector<float>& tenMinutes() {
    // Built on the first call and then shared by the benchmarks that need it: 600 s at 44,100 Hz
    // is 26,460,000 samples, too many to make again for each.
    static const std::vector<float> audio = [] {
        std::vector<float> x = noise(static_cast<std::size_t>(600 * rate));
        for (float& v : x) v *= 0.02F;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            const double sinceOnset = std::fmod(t, 0.5);
            // The envelope restarts every half second, falling from 0.5 to 0.5 * e^-3, about
            // 0.025, just before the next onset, still above the noise of at most 0.01. At 196 Hz
            // a half second holds 98 whole cycles, so the sine is at zero when the envelope jumps
            // back up.
            x[i] += static_cast<float>(0.5 * std::exp(-6.0 * sinceOnset) * std::sin(2 * std::numbers::pi * 196.0 * t));
        }
        return x;
    }();
    return audio;
}

// Owns an array of zeroed floats on a 64-byte boundary. Copying is deleted because two owners
// would free the same block, and the destructor must name the same alignment as the allocation.
struct AlignedFloats {
    explicit AlignedFloats(std::size_t n)
        : data(static_cast<float*>(::operator new (n * sizeof(float), std::align_val_t{64}))) {
        std::fill_n(data, n, 0.0F);
    }
    ~AlignedFloats() { ::operator delete (data, std::align_val_t{64}); }
    AlignedFloats(const AlignedFloats&) = delete;
    AlignedFloats& operator=(const AlignedFloats&) = delete;
    float* data;
};

void realFFTForward(benchmark::State& state) {
    FftwRealFFT fft(fftSize);
    const auto x = noise(fftSize);
    // A real signal of 4096 samples has 4096 / 2 + 1 = 2049 distinct bins, from zero frequency to
    // half the sample rate.
    std::vector<float> re(fftSize / 2 + 1);
    std::vector<float> im(fftSize / 2 + 1);
    for (auto _ : state) {
        fft.forward(x.data(), re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
        // Makes the compiler treat the results as read, so it can't drop the stores of a transform
        // whose output nobody uses.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(realFFTForward);

void realFFTInverse(benchmark::State& state) {
    FftwRealFFT fft(fftSize);
    const auto x = noise(fftSize);
    std::vector<float> re(fftSize / 2 + 1);
    std::vector<float> im(fftSize / 2 + 1);
    std::vector<float> out(fftSize);
    // One forward transform before the loop supplies a genuine spectrum, and only the inverse is
    // timed.
    fft.forward(x.data(), re.data(), im.data());
    for (auto _ : state) {
        fft.inverse(re.data(), im.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(realFFTInverse);

void bareFftwForward(benchmark::State& state) {
    AlignedFloats in(fftSize);
    // Room for 2049 complex bins as pairs of floats: 4098, which is fftSize + 2.
    AlignedFloats out(fftSize + 2);
    fftwf_plan plan =
        fftwf_plan_dft_r2c_1d(fftSize, in.data, reinterpret_cast<fftwf_complex*>(out.data), FFTW_ESTIMATE);
    const auto x = noise(fftSize);
    // The input is filled after planning, because FFTW may overwrite the arrays while it plans
    // with flags other than FFTW_ESTIMATE.
    std::copy(x.begin(), x.end(), in.data);
    for (auto _ : state) {
        // Runs on the arrays the plan was made with, so both must stay allocated until the plan is
        // destroyed.
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out.data);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
}
BENCHMARK(bareFftwForward);

void bareFftwInverse(benchmark::State& state) {
    AlignedFloats spectrum(fftSize + 2);
    AlignedFloats out(fftSize);
    fftwf_plan plan =
        fftwf_plan_dft_c2r_1d(fftSize, reinterpret_cast<fftwf_complex*>(spectrum.data), out.data, FFTW_ESTIMATE);
    // The spectrum of the same noise the other benchmarks use, in FFTW's interleaved layout.
    FftwRealFFT fft(fftSize);
    const auto x = noise(fftSize);
    std::vector<float> re(fftSize / 2 + 1);
    std::vector<float> im(fftSize / 2 + 1);
    fft.forward(x.data(), re.data(), im.data());
    std::vector<float> interleaved(fftSize + 2);
    // Bin k goes to floats 2k and 2k + 1, so the last one, 2048, fills 4096 and 4097.
    for (std::size_t k = 0; k < re.size(); ++k) {
        interleaved[2 * k] = re[k];
        interleaved[2 * k + 1] = im[k];
    }
    // The copy in this loop is timed along with the transform.
    for (auto _ : state) {
        // c2r overwrites its input (ours works on its own copy too), so each run starts from a fresh copy.
        std::copy(interleaved.begin(), interleaved.end(), spectrum.data);
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out.data);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
}
BENCHMARK(bareFftwInverse);

void decimateTenMinutes(benchmark::State& state) {
    // Fetched before the loop, so that making the signal stays out of the time.
    const auto& audio = tenMinutes();
    for (auto _ : state) benchmark::DoNotOptimize(Decimator::decimate(audio));
}
BENCHMARK(decimateTenMinutes)->Unit(benchmark::kMillisecond);

void onsetEnvelopeTenMinutes(benchmark::State& state) {
    const auto& audio = tenMinutes();
    for (auto _ : state) benchmark::DoNotOptimize(BeatTracker::onsetEnvelope(audio, rate));
}
BENCHMARK(onsetEnvelopeTenMinutes)->Unit(benchmark::kMillisecond);

void beatsTenMinutes(benchmark::State& state) {
    // The envelope is worked out once up front, which leaves the beat search alone in the timed
    // loop.
    const auto onset = BeatTracker::onsetEnvelope(tenMinutes(), rate);
    for (auto _ : state) benchmark::DoNotOptimize(BeatTracker::beats(onset, 120, 400));
}
BENCHMARK(beatsTenMinutes)->Unit(benchmark::kMillisecond);

// A steady 440 Hz sine has a period of about 100.2 samples here, so the block holds nearly 41
// periods and doesn't end on a whole one.
void pitchBlock(benchmark::State& state) {
    std::vector<float> block(fftSize);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / rate));
    for (auto _ : state) benchmark::DoNotOptimize(PitchDetector::detect(block, rate, 60, 1200));
}
BENCHMARK(pitchBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
