/*
 * Follows BeatThis from audio samples to beat and downbeat times, one stage per group of tests:
 * mel filterbank, log-mel spectrogram, splitting into overlapping chunks for the model, joining
 * the activations, and picking peaks. Spectrograms are flat arrays with melBands values per frame,
 * and activations are one value per frame. EchoBeatModel stands in for the network, so each output
 * value tells which frame and which call it came from. The spectrogram is checked against a
 * direct, slow Fourier sum and not against stored numbers.
 */
#include "core/analysis/BeatThis.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace harmolade;

namespace {

// Writes, for every chunk row, the row's band-0 value as its beat activation and the number of the
// call as its downbeat activation, and keeps the chunks it was given.
class EchoBeatModel final : public BeatActivationModel {
public:
    // Keeps its input before looking at failure, so chunks counts failed calls too, whereas calls
    // counts those that got past it. The first call writes 0 as its downbeat value because the
    // counter is raised after the output is filled.
    Result<BeatActivations> run(std::span<const float> spectrogram) override {
        chunks.emplace_back(spectrogram.begin(), spectrogram.end());
        if (failure) return *failure;
        const std::size_t rows = spectrogram.size() / BeatThis::melBands;
        BeatActivations out{std::vector<float>(rows), std::vector<float>(rows, static_cast<float>(calls))};
        for (std::size_t r = 0; r < rows; ++r) out.beat[r] = spectrogram[r * BeatThis::melBands];
        ++calls;
        // Cuts the downbeat output and leaves the beat output whole, giving two lengths that
        // disagree. shortBy must not exceed rows, as the subtraction is unsigned.
        if (shortBy > 0) out.downbeat.resize(rows - shortBy);
        return out;
    }

    int calls = 0;
    std::size_t shortBy = 0;
    std::optional<Error> failure;
    std::vector<std::vector<float>> chunks;
};

// A spectrogram whose frame f holds f + 1 in every band.
std::vector<float> numberedFrames(std::int64_t frames) {
    // Integer division gives the frame number for all of its bands. Counting from 1 keeps real
    // frames apart from padding, which is 0.
    std::vector<float> spectrogram(static_cast<std::size_t>(frames * BeatThis::melBands));
    for (std::size_t i = 0; i < spectrogram.size(); ++i)
        spectrogram[i] = static_cast<float>(i / BeatThis::melBands + 1);
    return spectrogram;
}

std::vector<float> curveWithPeaks(std::size_t length, const std::vector<std::pair<std::size_t, float>>& values) {
    std::vector<float> curve(length, 0.0F);
    for (auto [frame, value] : values) curve[frame] = value;
    return curve;
}

}  // namespace

TEST(BeatThis, FilterbankCoversTheBandsFrom30HzTo11kHz) {
    const auto& filters = BeatThis::melFilterbank();
    ASSERT_EQ(filters.size(), 128u);
    for (std::size_t j = 0; j < filters.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_GT(filters[j].endBin, filters[j].firstBin) << "every filter has a bin";
        EXPECT_EQ(filters[j].weights.size(), static_cast<std::size_t>(filters[j].endBin - filters[j].firstBin));
        for (float w : filters[j].weights) {
            EXPECT_GT(w, 0.0F);
            EXPECT_LE(w, 1.0F);
        }
    }
    struct Case {
        int filter, firstBin, endBin;
        double low, centre, high;  // edge frequencies, Hz
    };
    // Bins are 11025 / 512 = 21.53 Hz apart and endBin is one past the last. Filter 0 runs from 30
    // to 81.09 Hz, so it takes bins 2 (43.07) and 3 (64.60) and leaves out 1 (21.53) and 4
    // (86.13). Each filter's centre is the lower edge of the next.
    const Case cases[] = {
        {0, 2, 4, 30.0, 55.54, 81.09},
        {1, 3, 5, 55.54, 81.09, 106.63},
        {127, 485, 511, 10435.46, 10714.01, 11000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        const auto& filter = filters[static_cast<std::size_t>(c.filter)];
        EXPECT_EQ(filter.firstBin, c.firstBin);
        EXPECT_EQ(filter.endBin, c.endBin);
        for (int k = filter.firstBin; k < filter.endBin; ++k) {
            const double f = k * 11025.0 / 512.0;
            // The smaller of the rising and the falling line is the triangle's height. For filter
            // 0 at bin 2 that is (43.07 - 30) / 25.54 = 0.51. The tolerance leaves room for edges
            // written to 0.01 Hz.
            const double expected = std::min((f - c.low) / (c.centre - c.low), (c.high - f) / (c.high - c.centre));
            EXPECT_NEAR(filter.weights[static_cast<std::size_t>(k - filter.firstBin)], expected, 1e-3) << "bin " << k;
        }
    }
    EXPECT_EQ(&BeatThis::melFilterbank(), &filters) << "built once";
}

TEST(BeatThis, FilterbankIsBuiltOnceUnderConcurrentFirstUse) {
    // Each test runs in a process of its own, so these threads are the first to ask.
    std::vector<const std::vector<BeatThis::MelFilter>*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes a slot of its own and the slots are read after the joins, so the
    // filterbank is what the threads share.
    for (auto& s : seen) threads.emplace_back([&s] { s = &BeatThis::melFilterbank(); });
    for (auto& t : threads) t.join();
    for (const auto* s : seen) {
        EXPECT_EQ(s, seen[0]);
        EXPECT_EQ(s->size(), 128u);
    }
}

TEST(BeatThis, SpectrogramFrameCounts) {
    // There is one frame per 441 samples plus one: 22050 / 441 + 1 = 51, and 513 gives 1 + 1 = 2.
    // Mirroring 512 samples without repeating the edge takes at least 513, so shorter input gives
    // no frames.
    const std::pair<std::size_t, std::size_t> cases[] = {{22050, 51}, {513, 2}, {512, 0}, {0, 0}, {882, 3}};
    for (auto [samples, frames] : cases) {
        const auto spectrogram = BeatThis::logMelSpectrogram(std::vector<float>(samples, 0.25F));
        EXPECT_EQ(spectrogram.size(), frames * 128) << samples << " samples";
    }
}

TEST(BeatThis, SpectrogramMatchesTheDefinitionAtBothEnds) {
    // 1,000 samples give 3 frames: the first reaches into the reflection before the start, the last
    // into the one after the end.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-0.5F, 0.5F);
    std::vector<float> x(1000);
    for (float& v : x) v = uniform(random);
    const auto spectrogram = BeatThis::logMelSpectrogram(x);
    ASSERT_EQ(spectrogram.size(), 3u * 128);

    const auto n = static_cast<std::int64_t>(x.size());
    // Sample i of the signal with 512 mirrored samples at each end. The edge sample is not
    // repeated: position -1 reads x[1], and position 1000 reads x[998].
    const auto padded = [&](std::int64_t i) {
        const std::int64_t j = i - 512;
        if (j < 0) return static_cast<double>(x[static_cast<std::size_t>(-j)]);
        if (j >= n) return static_cast<double>(x[static_cast<std::size_t>(2 * (n - 1) - j)]);
        return static_cast<double>(x[static_cast<std::size_t>(j)]);
    };
    const auto& filters = BeatThis::melFilterbank();
    for (std::int64_t frame = 0; frame < 3; ++frame) {
        // A real signal of 1024 samples has 1024 / 2 + 1 = 513 distinct frequency bins.
        std::vector<double> magnitude(513);
        for (int k = 0; k < 513; ++k) {
            std::complex<double> sum = 0;
            for (int t = 0; t < 1024; ++t) {
                const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * t / 1024);
                // Frame 2 starts at padded position 882, which is sample 370, and ends at 1393,
                // well past the last sample 999. Its tail therefore reads mirrored samples down to
                // x[605].
                sum += w * padded(frame * 441 + t) * std::polar(1.0, -2 * std::numbers::pi * k * t / 1024);
            }
            magnitude[static_cast<std::size_t>(k)] = std::abs(sum) / 32;
        }
        for (std::size_t band = 0; band < 128; ++band) {
            double energy = 0;
            for (std::size_t w = 0; w < filters[band].weights.size(); ++w)
                energy += filters[band].weights[w] * magnitude[static_cast<std::size_t>(filters[band].firstBin) + w];
            const double expected = std::log1p(1000 * energy);
            // The tolerance is relative for values above 1 and absolute below, where a relative
            // one would become too strict.
            EXPECT_NEAR(spectrogram[static_cast<std::size_t>(frame) * 128 + band], expected, 1e-4 * std::max(1.0, expected))
                << "frame " << frame << " band " << band;
        }
    }
}

TEST(BeatThis, ChunkStarts) {
    // A chunk has 1,500 rows, of which the outer 6 on each side are not used, leaving 1,488.
    // Starting at -6, the first covers frames 0 to 1487. The last of several starts at frames -
    // 1494 so that its interior ends with the song: 3000 - 1494 = 1506, and 1489 - 1494 = -5.
    const std::pair<std::int64_t, std::vector<std::int64_t>> cases[] = {
        {0, {}}, {1, {-6}}, {1488, {-6}}, {1489, {-6, -5}}, {2976, {-6, 1482}}, {3000, {-6, 1482, 1506}},
    };
    for (const auto& [frames, starts] : cases) EXPECT_EQ(BeatThis::chunkStarts(frames), starts) << frames << " frames";
}

TEST(BeatThis, ActivationsComeFromTheChunkInteriorsEarlierChunkFirst) {
    for (std::int64_t frames : {1489, 3000, 40}) {
        SCOPED_TRACE(frames);
        EchoBeatModel model;
        const auto starts = BeatThis::chunkStarts(frames);
        const auto result = BeatThis::activations(numberedFrames(frames), frames, model);
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(result->beat.size(), static_cast<std::size_t>(frames));
        ASSERT_EQ(model.calls, static_cast<int>(starts.size()));
        for (std::int64_t f = 0; f < frames; ++f)
            ASSERT_EQ(result->beat[static_cast<std::size_t>(f)], static_cast<float>(f + 1)) << "frame " << f;

        // Chunks run last to first; each frame keeps the earliest chunk whose interior covers it.
        for (std::int64_t f = 0; f < frames; ++f) {
            // A chunk starting at s has its interior at s + 6 to s + 1493, so the search moves on
            // once f is past that end. With 3,000 frames, frame 1487 belongs to chunk 0 (call 2),
            // 1488 to chunk 1 (call 1) and 2976 to chunk 2 (call 0).
            std::size_t chunk = 0;
            while (chunk + 1 < starts.size() && f > starts[chunk] + 1493) ++chunk;
            const auto call = static_cast<float>(starts.size() - 1 - chunk);
            ASSERT_EQ(result->downbeat[static_cast<std::size_t>(f)], call) << "frame " << f;
        }
        // Rows before the song and past its end are zero.
        for (std::size_t c = 0; c < starts.size(); ++c) {
            // The model keeps chunks in call order, last chunk first, so the index is reversed.
            const auto& chunk = model.chunks[starts.size() - 1 - c];
            for (std::int64_t row = 0; row < 1500; ++row) {
                const std::int64_t frame = starts[c] + row;
                const float expected = frame >= 0 && frame < frames ? static_cast<float>(frame + 1) : 0.0F;
                // Looks at the last band, 127, because the beat values above were echoed from band
                // 0. A shift between rows and bands would show in one of the two.
                ASSERT_EQ(chunk[static_cast<std::size_t>(row * 128 + 127)], expected) << "chunk " << c << " row " << row;
            }
        }
    }
    // 1,489 frames: frame 1,488 is only in the second chunk's interior; 1,487 in both, the first wins.
    EchoBeatModel model;
    const auto result = BeatThis::activations(numberedFrames(1489), 1489, model);
    ASSERT_TRUE(result.ok());
    // This 0 is the number of the first call, made for the second chunk, and not an unset value.
    EXPECT_EQ(result->downbeat[1488], 0.0F);
    EXPECT_EQ(result->downbeat[1487], 1.0F);
}

TEST(BeatThis, ActivationsFailWithTheModelOrWhenItGivesTooFew) {
    EchoBeatModel empty;
    // An empty song succeeds with empty activations, and the model is not asked.
    const auto none = BeatThis::activations({}, 0, empty);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->beat.empty());
    EXPECT_EQ(empty.calls, 0);

    EchoBeatModel failing;
    failing.failure = makeError("onnxruntime", "run failed", 6);
    const auto failed = BeatThis::activations(numberedFrames(3000), 3000, failing);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), *failing.failure);
    // 3,000 frames make three chunks, so a single recorded one shows that the other two were not
    // tried.
    EXPECT_EQ(failing.chunks.size(), 1u) << "the first error ends the run";

    EchoBeatModel shortOutput;
    // The 1,499 downbeat values left would still cover 100 frames, yet the short output must be
    // reported as an error instead of being used in part.
    shortOutput.shortBy = 1;
    const auto tooFew = BeatThis::activations(numberedFrames(100), 100, shortOutput);
    ASSERT_FALSE(tooFew.ok());
    EXPECT_EQ(tooFew.error().domain, "BeatThis");
    EXPECT_EQ(tooFew.error().code, 1);
}

TEST(BeatThis, Peaks) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, float>> values;
        std::vector<double> peaks;
    };
    // Neighbouring peaks merge into their running mean when the next is at most one frame from it.
    // A plateau at 10, 11, 12 first gives 10.5; 12 is then 1.5 away and starts a new peak. Equal
    // values near each other are all peaks, which is why 10 and 12 both survive.
    const Case cases[] = {
        {"zeros are never peaks", {}, {}},
        {"negative values are never peaks", {{10, -0.5F}}, {}},
        {"a plateau of two", {{10, 1}, {11, 1}}, {10.5}},
        {"a plateau of three", {{10, 1}, {11, 1}, {12, 1}}, {10.5, 12}},
        {"two frames apart stay apart", {{10, 1}, {12, 1}}, {10, 12}},
        {"a higher value within three frames wins", {{10, 1}, {13, 0.5F}}, {10}},
        {"four frames away is a peak of its own", {{10, 1}, {14, 0.5F}}, {10, 14}},
        {"the first and last frames", {{0, 0.5F}, {39, 0.5F}}, {0, 39}},
    };
    for (const auto& c : cases) EXPECT_EQ(BeatThis::peaks(curveWithPeaks(40, c.values)), c.peaks) << c.name;
}

TEST(BeatThis, DownbeatsSnapToTheNearestBeat) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, float>> beats, downbeats;
        std::vector<double> expectedBeats, expectedDownbeats;
    };
    // Times are frames divided by 50, so frame 35 is 0.7 s. A downbeat at frame 33 (0.66 s) moves
    // to 0.7, and those at 0.6 and 0.76 both land on 0.7 and are reported once.
    const Case cases[] = {
        {"to the nearest", {{10, 1}, {35, 1}, {60, 1}}, {{33, 1}}, {0.2, 0.7, 1.2}, {0.7}},
        {"two onto one beat become one", {{10, 1}, {35, 1}}, {{30, 1}, {38, 1}}, {0.2, 0.7}, {0.7}},
        {"halfway goes to the earlier", {{25, 1}, {75, 1}}, {{50, 1}}, {0.5, 1.5}, {0.5}},
        {"past the last beat", {{10, 1}, {20, 1}}, {{45, 1}}, {0.2, 0.4}, {0.4}},
        {"no beats leave them unsnapped", {}, {{15, 1}, {45, 1}}, {}, {0.3, 0.9}},
    };
    for (const auto& c : cases) {
        const auto result = BeatThis::result(curveWithPeaks(100, c.beats), curveWithPeaks(100, c.downbeats));
        EXPECT_EQ(result, (BeatThis::Result{c.expectedBeats, c.expectedDownbeats})) << c.name;
    }
}
