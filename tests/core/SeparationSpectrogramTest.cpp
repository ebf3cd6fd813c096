#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/separation/ComplexSpectrogram.h"
#include "core/separation/HTDemucsConfiguration.h"
#include "core/separation/HTDemucsSpectrogram.h"

using namespace harmolade;

namespace {

// Planar channels of a few sines well below Nyquist, different per channel.
std::vector<float> tones(std::int64_t channels, std::int64_t length) {
    std::vector<float> x(static_cast<std::size_t>(channels * length));
    for (std::int64_t c = 0; c < channels; ++c)
        for (std::int64_t i = 0; i < length; ++i) {
            const double t = static_cast<double>(i) / 44100;
            x[static_cast<std::size_t>(c * length + i)] = static_cast<float>(
                0.3 * std::sin(2 * std::numbers::pi * (110 + 55 * c) * t) + 0.2 * std::sin(2 * std::numbers::pi * 1234.5 * t + c) +
                0.1 * std::cos(2 * std::numbers::pi * 5000 * t));
        }
    return x;
}

// The network's transform written out from its definition, in double precision with a direct DFT:
// reflect-pad by 3 · hop / 2 on the left and to whole hops on the right, reflect-pad that by N/2 on
// both sides (a centred STFT), and keep frames 2 … F + 1 of it, without the Nyquist bin.
std::complex<double> referenceBin(const std::vector<float>& x, std::int64_t hop, std::int64_t n, std::int64_t frame,
                                  std::int64_t bin) {
    const auto length = static_cast<std::int64_t>(x.size());
    const std::int64_t pad = hop / 2 * 3;
    const std::int64_t frames = (length + hop - 1) / hop;
    const std::int64_t padded = frames * hop + 2 * pad;
    auto reflect = [](std::int64_t t, std::int64_t size) { return t < 0 ? -t : (t >= size ? 2 * size - 2 - t : t); };
    auto paddedSample = [&](std::int64_t j) { return x[static_cast<std::size_t>(reflect(j - pad, length))]; };
    std::complex<double> sum = 0;
    for (std::int64_t k = 0; k < n; ++k) {
        const std::int64_t j = reflect((frame + 2) * hop + k - n / 2, padded);
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
        sum += paddedSample(j) * window * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(bin * k) / static_cast<double>(n));
    }
    return sum / std::sqrt(static_cast<double>(n));
}

}  // namespace

TEST(HTDemucsConfiguration, PresetsAndDerivedSizes) {
    const auto& four = HTDemucsConfiguration::fourStems();
    const auto& six = HTDemucsConfiguration::sixStems();
    for (const auto* c : {&four, &six}) {
        EXPECT_EQ(c->sampleRate, 44100);
        EXPECT_EQ(c->channels, 2);
        EXPECT_EQ(c->segment, 343980);
        EXPECT_EQ(c->hop, 1024);
        EXPECT_EQ(c->fftSize, 4096);
        EXPECT_EQ(c->bins(), 2048);
        EXPECT_EQ(c->frames(), 336);
    }
    EXPECT_EQ(four.sources, (std::vector<std::string>{"drums", "bass", "other", "vocals"}));
    EXPECT_EQ(six.sources, (std::vector<std::string>{"drums", "bass", "other", "vocals", "guitar", "piano"}));
    EXPECT_EQ(&four, &HTDemucsConfiguration::fourStems());  // made once

    auto reordered = four;
    std::swap(reordered.sources[0], reordered.sources[1]);
    EXPECT_NE(reordered, four);
    EXPECT_EQ(HTDemucsConfiguration(four), four);
}

TEST(ComplexSpectrogram, PacksEachRowsRealBlockBeforeItsImaginaryBlock) {
    ComplexSpectrogram small(2, 1, 1);
    small.real = {1, 2};  // a, b
    small.imag = {3, 4};  // c, d
    EXPECT_EQ(small.packed(), (std::vector<float>{1, 3, 2, 4}));

    ComplexSpectrogram larger(3, 4, 5);
    for (std::size_t i = 0; i < larger.real.size(); ++i) {
        larger.real[i] = static_cast<float>(i);
        larger.imag[i] = -static_cast<float>(i) - 0.5F;
    }
    const auto packed = larger.packed();
    // Tensor element (part, row, bin, frame) at ((2 · row + part) · bins + bin) · frames + frame.
    EXPECT_EQ(packed[((2 * 1 + 0) * 4 + 2) * 5 + 3], larger.real[static_cast<std::size_t>(larger.index(1, 2, 3))]);
    EXPECT_EQ(packed[((2 * 2 + 1) * 4 + 3) * 5 + 4], larger.imag[static_cast<std::size_t>(larger.index(2, 3, 4))]);
    EXPECT_EQ(ComplexSpectrogram(packed, 3, 4, 5), larger);
}

TEST(HTDemucsSpectrogram, MatchesTheTransformWrittenOutFromItsDefinition) {
    // Small sizes so a direct DFT can check every bin; lengths with the right padding equal to the
    // left one (a whole number of hops) and longer.
    for (const std::int64_t length : {24, 22, 29}) {
        SCOPED_TRACE(length);
        std::mt19937 random(static_cast<unsigned>(length));
        std::uniform_real_distribution<float> uniform(-1, 1);
        std::vector<float> x(static_cast<std::size_t>(2 * length));
        for (float& v : x) v = uniform(random);
        HTDemucsSpectrogram transform(4, 16);
        const auto spectrogram = transform.stft(x, 2, length);
        ASSERT_EQ(spectrogram.rows, 2);
        ASSERT_EQ(spectrogram.bins, 8);
        ASSERT_EQ(spectrogram.frames, (length + 3) / 4);
        for (std::int64_t c = 0; c < 2; ++c) {
            const std::vector<float> channel(x.begin() + c * length, x.begin() + (c + 1) * length);
            for (std::int64_t f = 0; f < spectrogram.frames; ++f)
                for (std::int64_t b = 0; b < 8; ++b) {
                    const auto expected = referenceBin(channel, 4, 16, f, b);
                    const auto at = static_cast<std::size_t>(spectrogram.index(c, b, f));
                    EXPECT_NEAR(spectrogram.real[at], expected.real(), 1e-5) << c << " " << f << " " << b;
                    EXPECT_NEAR(spectrogram.imag[at], expected.imag(), 1e-5) << c << " " << f << " " << b;
                }
        }
    }
}

TEST(HTDemucsSpectrogram, SegmentShapesSilenceAndTheRoundTrip) {
    const auto& configuration = HTDemucsConfiguration::fourStems();
    HTDemucsSpectrogram transform(configuration.hop, configuration.fftSize);
    const std::int64_t segment = configuration.segment;

    const auto x = tones(2, segment);
    const auto spectrogram = transform.stft(x, 2, segment);
    EXPECT_EQ(spectrogram.rows, 2);
    EXPECT_EQ(spectrogram.bins, 2048);
    EXPECT_EQ(spectrogram.frames, 336);
    EXPECT_EQ(spectrogram.packed().size(), 2752512u);

    // Inside the segment the inverse gives the input back; within the first padding and beyond
    // sample (F + 2) · H − N/2 − pad the frames dropped at each end are missing.
    const auto back = transform.istft(spectrogram, segment);
    ASSERT_EQ(back.size(), x.size());
    float worst = 0;
    for (std::int64_t c = 0; c < 2; ++c)
        for (std::int64_t i = 1536; i < 342528; ++i)
            worst = std::max(worst, std::abs(back[static_cast<std::size_t>(c * segment + i)] - x[static_cast<std::size_t>(c * segment + i)]));
    EXPECT_LT(worst, 1e-4F);

    // Asked for more than the overlap-add buffer holds (351,232 − 3,584 = 347,648 samples), the rest is 0.
    const auto longer = transform.istft(spectrogram, 348000);
    EXPECT_NEAR(longer[300000], x[300000], 1e-4F);
    EXPECT_TRUE(std::all_of(longer.begin() + 347648, longer.begin() + 348000, [](float v) { return v == 0; }));

    const std::vector<float> silence(static_cast<std::size_t>(2 * segment), 0.0F);
    const auto quiet = transform.stft(silence, 2, segment);
    EXPECT_TRUE(std::all_of(quiet.real.begin(), quiet.real.end(), [](float v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(quiet.imag.begin(), quiet.imag.end(), [](float v) { return v == 0; }));
    const auto zeros = transform.istft(ComplexSpectrogram(8, 2048, 336), segment);
    EXPECT_EQ(zeros.size(), static_cast<std::size_t>(8 * segment));
    EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](float v) { return v == 0; }));

    // A whole number of hops: 335 frames.
    EXPECT_EQ(transform.stft(std::vector<float>(343040), 1, 343040).frames, 335);
}

TEST(HTDemucsSpectrogramDeathTest, SignalNoLongerThanItsPaddingStops) {
    HTDemucsSpectrogram transform(1024, 4096);
    EXPECT_DEATH(transform.stft(std::vector<float>(1536), 1, 1536), "precondition failed");
    EXPECT_DEATH(transform.stft(std::vector<float>(100), 2, 100), "precondition failed");  // not 2 · 100 values
}
