/*
 * Checks two real-input FFT implementations against a directly summed transform, against known
 * answers and against each other. Helpers size the output and call through the shared base class,
 * so the same checks run on both. The forward transform of n samples gives n / 2 + 1 unscaled
 * bins, and the inverse carries the factor 1 / n, so a round trip returns the input. Further tests
 * cover refused sizes and use on several threads.
 */
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/dsp/FftwRealFFT.h"
#include "core/dsp/PortableRealFFT.h"

using namespace harmolade;

namespace {

struct Spectrum {
    std::vector<float> real;
    std::vector<float> imag;
};

// The transform writes through raw pointers, so both parts are sized here first: 512 samples give
// 257 bins, numbered 0 to 256. The caller must pass fft.size() samples.
Spectrum forward(RealFFT& fft, const std::vector<float>& input) {
    const auto bins = static_cast<std::size_t>(fft.size() / 2 + 1);
    Spectrum s{std::vector<float>(bins), std::vector<float>(bins)};
    fft.forward(input.data(), s.real.data(), s.imag.data());
    return s;
}

std::vector<float> inverse(RealFFT& fft, const Spectrum& s) {
    std::vector<float> out(static_cast<std::size_t>(fft.size()));
    fft.inverse(s.real.data(), s.imag.data(), out.data());
    return out;
}

std::vector<float> noise(std::int64_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0F, 1.0F);
    std::vector<float> x(static_cast<std::size_t>(n));
    for (float& v : x) v = uniform(random);
    return x;
}

// The definition, summed directly in double precision.
Spectrum directTransform(const std::vector<float>& x) {
    const std::size_t n = x.size();
    Spectrum s{std::vector<float>(n / 2 + 1), std::vector<float>(n / 2 + 1)};
    for (std::size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0;
        // k · j is reduced modulo n before it becomes an angle, because whole turns change nothing
        // and a small angle loses less precision: for n = 8, k = 3 and j = 7, 21 becomes 5. The
        // double loop costs about n² / 2 terms, some 8.4 million at n = 4096.
        for (std::size_t j = 0; j < n; ++j)
            sum += static_cast<double>(x[j]) *
                   std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * j % n) / n);
        s.real[k] = static_cast<float>(sum.real());
        s.imag[k] = static_cast<float>(sum.imag());
    }
    return s;
}

// A failed ASSERT leaves only this function, not the test, so one call reports the first bad index
// and the caller goes on. The size check must come first because the loop indexes both vectors.
void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, double tolerance,
                const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], tolerance) << what << " at " << i;
}

using Maker = std::function<std::unique_ptr<RealFFT>(std::int64_t)>;

// The table is built on the first call and then reused. A test reads the collected spectra by
// position, so it relies on there being at least two entries.
const std::vector<std::pair<const char*, Maker>>& implementations() {
    static const std::vector<std::pair<const char*, Maker>> all = {
        {"fftw", [](std::int64_t n) { return std::make_unique<FftwRealFFT>(n); }},
        {"portable", [](std::int64_t n) { return std::make_unique<PortableRealFFT>(n); }},
    };
    return all;
}

}  // namespace

TEST(RealFFT, TransformsMatchTheDefinitionAndEachOther) {
    for (const std::int64_t n : {2, 4, 8, 16, 64, 256, 1024, 2048, 4096}) {
        SCOPED_TRACE("size " + std::to_string(n));
        const auto bins = static_cast<std::size_t>(n / 2 + 1);
        // Single-precision error of a sum of n unit-sized terms.
        const double tolerance = 4e-7 * static_cast<double>(n) * std::log2(static_cast<double>(n)) + 1e-6;
        // Made once per size, outside the loop over implementations, so both transform the same
        // samples and their spectra can be compared.
        const auto x = noise(n, static_cast<unsigned>(n));
        const Spectrum reference = directTransform(x);
        std::vector<Spectrum> spectra;

        for (const auto& [name, make] : implementations()) {
            SCOPED_TRACE(name);
            const auto fft = make(n);
            EXPECT_EQ(fft->size(), n);

            const std::vector<float> constant(static_cast<std::size_t>(n), 0.75F);
            const Spectrum c = forward(*fft, constant);
            std::vector<float> constantBins(bins, 0.0F);
            // Each sample adds 0.75 to bin 0 and the samples cancel in the other bins: for n = 8,
            // bin 0 is 6. The tolerance grows with the size, from 1.8e-6 at 2 to about 0.02 at
            // 4096.
            constantBins[0] = 0.75F * static_cast<float>(n);
            expectNear(c.real, constantBins, tolerance, "constant, real");
            expectNear(c.imag, std::vector<float>(bins, 0.0F), tolerance, "constant, imaginary");

            std::vector<float> impulse(static_cast<std::size_t>(n), 0.0F);
            impulse[0] = 1.0F;
            const Spectrum i = forward(*fft, impulse);
            expectNear(i.real, std::vector<float>(bins, 1.0F), 1e-6, "impulse, real");
            expectNear(i.imag, std::vector<float>(bins, 0.0F), 1e-6, "impulse, imaginary");

            const Spectrum s = forward(*fft, x);
            expectNear(s.real, reference.real, tolerance, "noise against the definition, real");
            expectNear(s.imag, reference.imag, tolerance, "noise against the definition, imaginary");
            expectNear(inverse(*fft, s), x, 1e-5, "forward then inverse");
            // A second round on the same object: the work buffers carry nothing over.
            expectNear(inverse(*fft, forward(*fft, x)), x, 1e-5, "second round trip");
            spectra.push_back(s);
        }
        expectNear(spectra[0].real, spectra[1].real, tolerance, "implementations agree, real");
        expectNear(spectra[0].imag, spectra[1].imag, tolerance, "implementations agree, imaginary");
    }
}

TEST(RealFFT, BinsZeroAndHalfHaveNoImaginaryPartAndInverseIgnoresIt) {
    for (const auto& [name, make] : implementations()) {
        SCOPED_TRACE(name);
        const auto fft = make(512);
        const auto x = noise(512, 7);
        Spectrum s = forward(*fft, x);
        EXPECT_NEAR(s.imag[0], 0.0F, 1e-4);
        EXPECT_NEAR(s.imag[256], 0.0F, 1e-4);
        const auto plain = inverse(*fft, s);
        // Real input gives these two bins no imaginary part. The junk values would change the
        // output if the inverse read them, and the comparison below is exact, with no tolerance.
        s.imag[0] = 123.0F;
        s.imag[256] = -55.0F;
        EXPECT_EQ(inverse(*fft, s), plain);
    }
    FftwRealFFT fftw(512);
    const Spectrum s = forward(fftw, noise(512, 8));
    EXPECT_EQ(s.imag[0], 0.0F) << "exactly zero";
    EXPECT_EQ(s.imag[256], 0.0F);
}

TEST(RealFFT, SizeTwo) {
    for (const auto& [name, make] : implementations()) {
        SCOPED_TRACE(name);
        const auto fft = make(2);
        // The two bins are 3 + 1 = 4 and 3 - 1 = 2, and the inverse gives (4 + 2) / 2 = 3 and (4 -
        // 2) / 2 = 1. All are exact in float, so plain equality works.
        const Spectrum s = forward(*fft, {3.0F, 1.0F});
        EXPECT_EQ(s.real, (std::vector<float>{4.0F, 2.0F}));
        EXPECT_EQ(s.imag, (std::vector<float>{0.0F, 0.0F}));
        EXPECT_EQ(inverse(*fft, s), (std::vector<float>{3.0F, 1.0F}));
    }
}

TEST(RealFFTDeathTest, WrongSizesStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Sizes are refused for being below 2 or not a power of two; 1 is a power of two but still too
    // small.
    for (const std::int64_t n : {-4, 0, 1, 3, 6, 1000}) {
        SCOPED_TRACE(n);
        EXPECT_DEATH(FftwRealFFT{n}, "precondition failed");
        EXPECT_DEATH(PortableRealFFT{n}, "precondition failed");
        EXPECT_DEATH(makeRealFFT(n), "precondition failed");
    }
}

// Objects of new and shared sizes made and used on eight threads at once: the shared plans are
// made under the lock, and each object's buffers are its own.
TEST(RealFFT, EightThreadsMakeAndUseTransformsAtOnce) {
    constexpr int threadCount = 8;
    std::vector<int> failures(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // t is copied because the loop goes on changing it. failures is shared, but each thread
        // adds only to its own element, so it needs no lock, and the counts are read after the
        // joins.
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 6; ++round) {
                // In round 0 the eight sizes all differ; later rounds reuse sizes other threads
                // had before. Thread 7 starts at 2048 and wraps to 16 in round 1.
                const std::int64_t n = std::int64_t{1} << (4 + (t + round) % 8);  // 16 … 2048
                auto fft = makeRealFFT(n);
                const auto x = noise(n, static_cast<unsigned>(t * 100 + round));
                for (int repeat = 0; repeat < 4; ++repeat) {
                    const auto back = inverse(*fft, forward(*fft, x));
                    for (std::size_t i = 0; i < x.size(); ++i)
                        if (std::abs(back[i] - x[i]) > 1e-5F) ++failures[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < threadCount; ++t) EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << "thread " << t;
}
