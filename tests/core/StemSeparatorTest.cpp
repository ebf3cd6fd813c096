#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "core/separation/ComplexSpectrogram.h"
#include "core/separation/HTDemucsConfiguration.h"
#include "core/separation/InMemoryPCMSource.h"
#include "core/separation/InMemoryStemSink.h"
#include "core/separation/StemSeparator.h"
#include "tests/support/IdentitySeparationModel.h"

using namespace harmolade;
using test::IdentitySeparationModel;

namespace {

const HTDemucsConfiguration& four() { return HTDemucsConfiguration::fourStems(); }
// Frames in one model segment. With an overlap of 0.25 the segments start 343980 * 0.75 = 257985
// frames apart, the number that recurs in the expected values below.
constexpr std::int64_t kSegment = 343980;

// Gives source s the input's own spectrogram times s + 1 and no time branch, so what comes out of a
// segment shows whether the frequency branch is read row by row as source s, channel c.
class SpectrumEchoModel final : public StemSeparationModel {
public:
    HTDemucsConfiguration configuration() const override { return four(); }

    // The copies are appended source by source, so source s fills the s-th quarter of the
    // frequency output. The time output is four waveforms' worth of zeros and adds nothing to the
    // result.
    Result<SeparatedSegment> run(std::span<const float> waveform, std::span<const float> spectrogram) override {
        SeparatedSegment out;
        for (int s = 0; s < 4; ++s)
            for (float v : spectrogram) out.frequency.push_back(v * static_cast<float>(s + 1));
        out.time.assign(4 * waveform.size(), 0.0F);
        return out;
    }
};

// Records the ranges read and the counts written around the real source and sink.
class RecordingSource final : public PCMSource {
public:
    // Keeps only a reference, so the wrapped source has to outlive this object.
    explicit RecordingSource(PCMSource& inner) : inner_(inner) {}
    std::int64_t frameCount() const override { return inner_.frameCount(); }
    std::int64_t channelCount() const override { return inner_.channelCount(); }
    Result<std::vector<float>> read(std::int64_t start, std::int64_t count) override {
        // Logged before the failure check, so failAtRead counts from 1 and the failing read is
        // itself in the list. That read does not reach the inner source.
        reads.push_back(start);
        if (failAtRead && static_cast<int>(reads.size()) == *failAtRead) return makeError("disk", "read failed");
        return inner_.read(start, count);
    }
    std::vector<std::int64_t> reads;
    std::optional<int> failAtRead;

private:
    PCMSource& inner_;
};

class RecordingSink final : public StemSink {
public:
    explicit RecordingSink(StemSink& inner) : inner_(inner) {}
    Result<void> write(const std::vector<std::vector<float>>& stems, std::int64_t count) override {
        // Logs frames per channel. As with reads, a failing write is logged but not passed on, so
        // the inner sink holds just the writes before it.
        writes.push_back(count);
        if (failAtWrite && static_cast<int>(writes.size()) == *failAtWrite) return makeError("disk", "write failed");
        return inner_.write(stems, count);
    }
    std::vector<std::int64_t> writes;
    std::optional<int> failAtWrite;

private:
    StemSink& inner_;
};

// Two planar channels with a DC offset and different tones, so normalisation has work to do.
std::vector<float> music(std::int64_t frames) {
    std::vector<float> x(static_cast<std::size_t>(2 * frames));
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 44100;
        x[static_cast<std::size_t>(i)] = static_cast<float>(0.1 + 0.4 * std::sin(2 * std::numbers::pi * 220 * t));
        x[static_cast<std::size_t>(frames + i)] = static_cast<float>(0.1 + 0.3 * std::sin(2 * std::numbers::pi * 331 * t + 1));
    }
    return x;
}

}  // namespace

TEST(StemSeparator, SegmentsReadsWritesProgressAndCancellation) {
    struct Case {
        const char* name;
        std::int64_t frames;
        int cancelAtQuery;  // 0: never
        std::vector<std::int64_t> reads;
        std::vector<std::int64_t> writes;
        std::vector<SeparationProgress> progress;
        bool cancelled;
    };
    // Worked for 600,000 frames: the segment at 257985 has 342015 valid frames, so L = (343980 -
    // 342015) / 2 = 982 and the read starts at 257003. The last one has 84030, giving L = 129975.
    // A segment is written only up to the next start, so the counts add up to the recording's
    // length.
    const Case cases[] = {
        // Any segment reaching past the end is centred on its valid frames: L = 982, then 129,975.
        {"600,000 frames", 600000, 0, {0, 257985 - 982, 515970 - 129975}, {257985, 257985, 84030}, {{0, 3}, {1, 3}, {2, 3}, {3, 3}}, false},
        {"cancelled at the second query", 600000, 2, {0}, {257985}, {{0, 3}, {1, 3}}, true},
        {"empty source", 0, 0, {}, {}, {{0, 0}}, false},
        {"shorter than a segment: read from -L", 1000, 0, {-(kSegment - 1000) / 2}, {1000}, {{0, 1}, {1, 1}}, false},
        {"exactly one segment", kSegment, 0, {0, 257985 - 128992}, {257985, kSegment - 257985}, {{0, 2}, {1, 2}, {2, 2}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryPCMSource audio(music(c.frames), 2);
        RecordingSource source(audio);
        InMemoryStemSink stems(4, 2);
        RecordingSink sink(stems);
        std::vector<SeparationProgress> progress;
        int queries = 0;
        // Normalisation is off because its statistics pass would add its own reads to the log.
        StemSeparator separator(std::make_shared<IdentitySeparationModel>(four()), 0.25, false);
        // The query counter goes up before it is compared, so a cancelAtQuery of 0 is not reached.
        // Cancelling at the second query leaves one segment read, written and reported, so the
        // question is asked ahead of each segment.
        const auto result = separator.run(
            source, sink, [&](const SeparationProgress& p) { progress.push_back(p); },
            [&] { return ++queries == c.cancelAtQuery; });

        EXPECT_EQ(result.ok(), !c.cancelled);
        if (c.cancelled) {
            EXPECT_TRUE(SeparationCancelled::matches(result.error()));
        }
        EXPECT_EQ(source.reads, c.reads);
        EXPECT_EQ(sink.writes, c.writes);
        EXPECT_EQ(progress, c.progress);
        // Holds for the cancelled run too: what was written before the stop stays in the sink.
        std::int64_t written = 0;
        for (auto n : c.writes) written += n;
        for (const auto& stem : stems.stems())
            for (const auto& channel : stem) EXPECT_EQ(static_cast<std::int64_t>(channel.size()), written);
    }
    // With nothing to do the fraction is 1, which avoids dividing 0 by 0.
    EXPECT_EQ((SeparationProgress{0, 0}.fraction()), 1.0);
    EXPECT_EQ((SeparationProgress{1, 4}.fraction()), 0.25);
}

TEST(StemSeparator, StemsOfTheIdentityModelAddUpToTheInputAcrossEveryJoin) {
    // 600,000 frames: two joins between full segments and one to the centred last segment.
    const std::int64_t frames = 600000;
    const auto input = music(frames);
    for (const bool normalize : {false, true}) {
        SCOPED_TRACE(normalize ? "normalised" : "not normalised");
        InMemoryPCMSource source(input, 2);
        InMemoryStemSink sink(4, 2);
        StemSeparator separator(std::make_shared<IdentitySeparationModel>(four()), 0.25, normalize);
        ASSERT_TRUE(separator.run(source, sink).ok());
        // Every stem gets the recording's mean back, so the four together hold it four times.
        const float mean = normalize ? StemSeparator::meanAndStd(source)->mean : 0.0F;
        if (normalize) {
            EXPECT_NEAR(mean, 0.1F, 1e-3F);
        }
        // Keeps the largest error and asserts once, instead of once for each of the 1.2 million
        // samples.
        float worst = 0;
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i) {
                float sum = 0;
                for (const auto& stem : sink.stems()) sum += stem[c][i];
                worst = std::max(worst, std::abs(sum - 3 * mean - input[c * static_cast<std::size_t>(frames) + i]));
            }
        EXPECT_LT(worst, 1e-5F);
    }

    // A short recording sits in the middle of its segment; the stems still line up with it.
    const auto shortInput = music(1000);
    InMemoryPCMSource source(shortInput, 2);
    InMemoryStemSink sink(4, 2);
    StemSeparator separator(std::make_shared<IdentitySeparationModel>(four()), 0.25, false);
    ASSERT_TRUE(separator.run(source, sink).ok());
    // Each stem of the identity model is a quarter of the input. Offset 1000 selects the second
    // channel, to match channel 1 of the stem.
    for (std::size_t i = 0; i < 1000; ++i) EXPECT_FLOAT_EQ(sink.stems()[2][1][i], shortInput[1000 + i] / 4) << i;
}

TEST(StemSeparator, ConstantSourceNormalisesToZerosWithThePaddingFarBelow) {
    const std::int64_t frames = 100000;
    InMemoryPCMSource source(std::vector<float>(2 * frames, 0.5F), 2);
    const auto statistics = StemSeparator::meanAndStd(source);
    ASSERT_TRUE(statistics.ok());
    EXPECT_EQ(statistics->mean, 0.5F);
    // A constant signal has no spread, yet the deviation comes out as 1e-8 and not 0, so the
    // division in the normalisation stays finite.
    EXPECT_EQ(statistics->std, 1e-8F);

    auto model = std::make_shared<IdentitySeparationModel>(four());
    model->keepWaveforms = true;
    InMemoryStemSink sink(4, 2);
    ASSERT_TRUE(StemSeparator(model, 0.25, true).run(source, sink).ok());
    // 100,000 frames are fewer than one stride, so the model runs once.
    ASSERT_EQ(model->waveforms.size(), 1u);
    const auto& seen = model->waveforms[0];
    const std::int64_t centre = (kSegment - frames) / 2;
    // The zeros around the recording are normalised along with it: (0 - 0.5) / 1e-8 is about -50
    // million, while the recording itself becomes 0.
    const float outside = (0.0F - 0.5F) / 1e-8F;
    for (std::int64_t c = 0; c < 2; ++c)
        for (std::int64_t k = 0; k < kSegment; k += 997) {
            const bool inside = k >= centre && k < centre + frames;
            ASSERT_EQ(seen[static_cast<std::size_t>(c * kSegment + k)], inside ? 0.0F : outside) << c << " " << k;
        }
    // The loop above samples one frame in 997 and can miss an off-by-one, so both borders are
    // checked exactly. The recording occupies frames 121990 to 221989 of the segment.
    EXPECT_EQ(seen[static_cast<std::size_t>(centre - 1)], outside);
    EXPECT_EQ(seen[static_cast<std::size_t>(centre)], 0.0F);
    EXPECT_EQ(seen[static_cast<std::size_t>(centre + frames - 1)], 0.0F);
    EXPECT_EQ(seen[static_cast<std::size_t>(centre + frames)], outside);
    // Undone on the way out: every stem is the mean again.
    for (const auto& stem : sink.stems())
        for (const auto& channel : stem)
            EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](float v) { return v == 0.5F; }));
}

TEST(StemSeparator, MeanAndDeviationOfTheMonoMixAcrossBlocks) {
    // 200,000 frames cross three 65,536-frame blocks; the mono mix alternates 0 and 2.
    const std::int64_t frames = 200000;
    std::vector<float> samples(2 * frames);
    for (std::int64_t i = 0; i < frames; ++i) {
        // The left channel alternates -1 and 3 and the right stays at 1, so the mix is (-1 + 1) /
        // 2 = 0 or (3 + 1) / 2 = 2. Measuring the channels separately would give deviations of 2
        // and 0.
        samples[static_cast<std::size_t>(i)] = i % 2 == 0 ? -1.0F : 3.0F;
        samples[static_cast<std::size_t>(frames + i)] = i % 2 == 0 ? 1.0F : 1.0F;
    }
    InMemoryPCMSource source(std::move(samples), 2);
    const auto statistics = StemSeparator::meanAndStd(source);
    ASSERT_TRUE(statistics.ok());
    EXPECT_FLOAT_EQ(statistics->mean, 1.0F);
    // The deviation divides by the number of frames. Dividing by one fewer would give about
    // 1.0000025, which is outside the tolerance of EXPECT_FLOAT_EQ.
    EXPECT_FLOAT_EQ(statistics->std, 1.0F);

    InMemoryPCMSource empty({}, 2);
    EXPECT_EQ(StemSeparator::meanAndStd(empty)->mean, 0.0F);
    EXPECT_EQ(StemSeparator::meanAndStd(empty)->std, 1e-8F);
}

TEST(StemSeparator, FrequencyBranchRowsAreSourceThenChannel) {
    StemSeparator separator(std::make_shared<SpectrumEchoModel>(), 0.25, false);
    const auto chunk = music(kSegment);
    // Calls the model step directly, without normalisation or joining. The result has 4 sources *
    // 2 channels = 8 rows of one segment, with source s, channel c in row s * 2 + c. Were the rows
    // read channel first, row 1 (source 0, right channel) would land in source 1 with the wrong
    // gain and signal.
    const auto out = separator.separateChunk(chunk);
    ASSERT_TRUE(out.ok());
    ASSERT_EQ(out->size(), static_cast<std::size_t>(8 * kSegment));
    for (std::int64_t s = 0; s < 4; ++s)
        for (std::int64_t c = 0; c < 2; ++c)
            for (std::int64_t k = 1536; k < 342528; k += 4999)
                EXPECT_NEAR((*out)[static_cast<std::size_t>((s * 2 + c) * kSegment + k)],
                            static_cast<float>(s + 1) * chunk[static_cast<std::size_t>(c * kSegment + k)], 1e-4F)
                    << s << " " << c << " " << k;
}

TEST(StemSeparator, ErrorsOfSourceModelAndSinkEndTheRunUnchanged) {
    struct Case {
        const char* name;
        int failAtRead;
        int failAtWrite;
        bool modelFails;
        std::size_t writesKept;
    };
    // The failure numbers count from 1, and 0 means no failure. 600,000 frames take 10 statistics
    // reads of up to 65,536, so read 11 is the first segment and read 12 the second, by which time
    // one write has been made.
    const Case cases[] = {
        {"the normalisation's read", 2, 0, false, 0},
        {"the second segment's read", 12, 0, false, 1},  // 10 statistics blocks, then the segments
        {"the model", 0, 0, true, 0},
        {"the second write", 0, 2, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryPCMSource audio(music(600000), 2);
        RecordingSource source(audio);
        if (c.failAtRead) source.failAtRead = c.failAtRead;
        InMemoryStemSink stems(4, 2);
        RecordingSink sink(stems);
        if (c.failAtWrite) sink.failAtWrite = c.failAtWrite;
        auto model = std::make_shared<IdentitySeparationModel>(four());
        if (c.modelFails) model->failure = makeError("onnxruntime", "model failed", 6);
        const auto result = StemSeparator(model, 0.25, true).run(source, sink);
        ASSERT_FALSE(result.ok());
        const Error expected = c.modelFails ? *model->failure
                               : c.failAtRead ? makeError("disk", "read failed") : makeError("disk", "write failed");
        // Compares the whole error, so the run has to pass it on as it is, without wrapping it or
        // changing its code.
        EXPECT_EQ(result.error(), expected);
        // Segments finished before the error stay in the sink: either nothing or one stride of
        // 257985 frames.
        EXPECT_EQ(stems.stems()[0][0].size(), c.writesKept * 257985);
    }
}

TEST(StemSeparator, ChunkStartsAndTransitionWeights) {
    // Starts are the multiples of the stride below the length. At 515971 a third segment begins
    // for a single frame; at 515970 that start equals the length and is dropped.
    EXPECT_EQ(StemSeparator::chunkStarts(600000, kSegment, 0.25), (std::vector<std::int64_t>{0, 257985, 515970}));
    EXPECT_EQ(StemSeparator::chunkStarts(515971, kSegment, 0.25), (std::vector<std::int64_t>{0, 257985, 515970}));
    EXPECT_EQ(StemSeparator::chunkStarts(515970, kSegment, 0.25), (std::vector<std::int64_t>{0, 257985}));
    EXPECT_TRUE(StemSeparator::chunkStarts(0, kSegment, 0.25).empty());

    const auto w = StemSeparator::transitionWeights(kSegment);
    ASSERT_EQ(w.size(), static_cast<std::size_t>(kSegment));
    EXPECT_EQ(*std::max_element(w.begin(), w.end()), 1.0F);
    // The weights climb from 1 to 171991 in the first 171990 + 1 places, then fall from 171989 to
    // 1, all divided by the peak. Length 4 shows the same shape: 1, 2, 3, 1 over 3.
    EXPECT_EQ(std::max_element(w.begin(), w.end()) - w.begin(), 171990);
    EXPECT_EQ(w.front(), 1.0F / 171991);
    EXPECT_EQ(w.back(), 1.0F / 171991);
    // An even length peaks alone and is not mirror-symmetric; an odd one is.
    EXPECT_EQ(StemSeparator::transitionWeights(4), (std::vector<float>{1.0F / 3, 2.0F / 3, 1, 1.0F / 3}));
    EXPECT_EQ(StemSeparator::transitionWeights(5), (std::vector<float>{1.0F / 3, 2.0F / 3, 1, 2.0F / 3, 1.0F / 3}));
}

TEST(StemSeparatorDeathTest, StrideOfZeroStops) {
    // A segment of 1 frame with an overlap of 0.5 gives a stride that rounds down to 0, which
    // could not advance. The check ends the process, so the macro runs the call in a child process
    // and matches its error output.
    EXPECT_DEATH(StemSeparator::chunkStarts(10, 1, 0.5), "precondition failed");
}

TEST(InMemoryPCMSource, ReadsOutsideTheRecordingAsZero) {
    InMemoryPCMSource source({1, 2, 3, 4, 5, 6}, 2);
    EXPECT_EQ(source.frameCount(), 3);
    // Each channel is padded on its own: asking for frames -1 to 1 gives 0, 1, 2 and then 0, 4, 5.
    // Centred segments rely on this, since a short recording is read from a negative start.
    EXPECT_EQ(*source.read(-1, 3), (std::vector<float>{0, 1, 2, 0, 4, 5}));
    EXPECT_EQ(*source.read(2, 3), (std::vector<float>{3, 0, 0, 6, 0, 0}));
    // A range wholly past the end is still a successful read of zeros, not an error.
    EXPECT_EQ(*source.read(5, 2), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_TRUE(source.read(0, 0)->empty());
    EXPECT_EQ(InMemoryPCMSource({1, 2, 3}, 2).frameCount(), 1);  // a partial last frame is ignored
}
