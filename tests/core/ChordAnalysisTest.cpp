/*
 * Drives ChordAnalysis with scripted networks, so that each expected number follows from the input
 * alone. Audio goes through the beat network, then the chord network, and the activations are
 * decoded into chord segments guided by the beats. EchoChordModel stamps its output with frame and
 * call numbers to show how overlapping chunks are joined, while SpikeBeatModel and
 * SwitchingChordModel plant known beats and one chord change. Their call counters show where an
 * error or a stop request ended the work. The last test calls the front ends directly, without any
 * network.
 */
#include "core/analysis/ChordAnalysis.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/analysis/BeatThis.h"
#include "core/chords/ChordCQT.h"
#include "core/chords/ChordVocabulary.h"
#include "core/dsp/Decimator.h"

using namespace harmolade;

namespace {

// Seconds per chord frame, about 23.2 ms: frame 43 lies at 0.998 s, so it is the frame nearest a
// beat at 1.0 s.
constexpr double kHop = 512.0 / 22050.0;
// Classes per head, in the order that head() lists the heads. The values of a head are stored
// frame after frame, so class k of frame t is at t * kHeadClasses[h] + k.
constexpr std::size_t kHeadClasses[6] = {73, 13, 4, 4, 3, 3};

// Lets the tests loop over the six heads by index. The order of the pointers must match
// kHeadClasses, h must be below 6, and the reference returned points into p, so it lives no longer
// than p does.
std::vector<float>& head(ChordProbabilities& p, std::size_t h) {
    std::vector<float>* heads[6] = {&p.triad, &p.bass, &p.seventh, &p.ninth, &p.eleventh, &p.thirteenth};
    return *heads[h];
}

// Gives every head value of chunk row i the number of the frame the row came from (the chunk's
// value in bin 0) plus 100,000 times the number of the call, and keeps each call's frame range.
class EchoChordModel final : public ChordActivationModel {
public:
    Result<ChordProbabilities> run(std::span<const float> cqt, int frames) override {
        const int call = calls++;
        // Calls count from 0 here, so failOnCall = 1 fails the second run; SwitchingChordModel
        // counts from 1. An empty optional equals no number and never fails. A failed call is
        // counted in `calls` but not added to `runs`.
        if (failOnCall == call) return Error{"onnxruntime", 2, "the run failed"};
        runs.emplace_back(frames > 0 ? static_cast<int>(cqt[0]) : -1, frames);
        ChordProbabilities out;
        out.frames = frames;
        for (std::size_t h = 0; h < 6; ++h) {
            auto& values = head(out, h);
            values.resize(static_cast<std::size_t>(frames) * kHeadClasses[h]);
            // The integer division comes first and turns a value's index into its row: in the
            // triad head i = 75 gives 75 / 73 = 1, which reads cqt[252], bin 0 of row 1. Sums such
            // as 313,311 are whole numbers below 2^24, so a float holds them exactly and the test
            // can compare with ASSERT_EQ.
            for (std::size_t i = 0; i < values.size(); ++i)
                values[i] = cqt[i / kHeadClasses[h] * 252] + 100000.0F * static_cast<float>(call);
        }
        // Only the ninth head is shortened, while `frames` keeps its value, so the sizes
        // contradict each other. shortBy must not exceed the head's size, because the subtraction
        // is unsigned.
        if (shortBy > 0) out.ninth.resize(out.ninth.size() - shortBy);
        return out;
    }

    int calls = 0;
    std::optional<int> failOnCall;
    std::size_t shortBy = 0;
    std::vector<std::pair<int, int>> runs;  // first frame, frame count
};

// Frames whose every value is the frame's number.
std::vector<float> numberedFrames(int frames) {
    std::vector<float> cqt(static_cast<std::size_t>(frames) * 252);
    // Integer division gives all 252 bins of a row the same number: indices 252 to 503 become 1.
    for (std::size_t i = 0; i < cqt.size(); ++i) cqt[i] = static_cast<float>(i / 252);
    return cqt;
}

// Beat activations with isolated spikes at the given 50 Hz frames, for recordings short enough for
// one network chunk (which starts 6 frames before the song).
class SpikeBeatModel final : public BeatActivationModel {
public:
    SpikeBeatModel(std::vector<int> beats, std::vector<int> downbeats)
        : beats_(std::move(beats)), downbeats_(std::move(downbeats)) {}

    Result<BeatActivations> run(std::span<const float>) override {
        ++calls;
        // The stop is requested in the middle of the call, yet the call still returns its normal
        // result. The analysis therefore has to look at the token itself, as nothing in the result
        // tells it to end.
        if (stopOnRun) stopOnRun->request_stop();
        if (failure) return *failure;
        // 1,500 frames at 50 Hz are one 30 s chunk. Everything starts at -1, and only the listed
        // frames are raised to 1.
        BeatActivations out{std::vector<float>(1500, -1.0F), std::vector<float>(1500, -1.0F)};
        // Song frames are shifted by the chunk's border: a beat at frame 25 (0.5 s) lands at index
        // 31. The shifted index must stay within 0 to 1,499, as it is not checked.
        for (int f : beats_) out.beat[static_cast<std::size_t>(f + BeatThis::chunkBorder)] = 1.0F;
        for (int f : downbeats_) out.downbeat[static_cast<std::size_t>(f + BeatThis::chunkBorder)] = 1.0F;
        return out;
    }

    int calls = 0;
    std::optional<Error> failure;
    std::stop_source* stopOnRun = nullptr;  // asked to stop while the network runs

private:
    std::vector<int> beats_;
    std::vector<int> downbeats_;
};

std::size_t entryIndex(const std::string& label) {
    const auto& vocabulary = ChordDecoder::vocabulary();
    for (std::size_t i = 0; i < vocabulary.size(); ++i)
        if (vocabulary[i].label == label) return i;
    // The failure is recorded without ending the test, and index 0 is returned so that callers
    // still have a valid entry to read. An unknown label thus shows up as a failed test, not as a
    // bad access.
    ADD_FAILURE() << label;
    return 0;
}

// Leans every frame before `change` towards one chord and every later frame towards another,
// whatever the input; counts its calls.
class SwitchingChordModel final : public ChordActivationModel {
public:
    SwitchingChordModel(int change, std::string before, std::string after)
        : change_(change), before_(std::move(before)), after_(std::move(after)) {}

    Result<ChordProbabilities> run(std::span<const float>, int frames) override {
        ++calls;
        if (stopOnRun) stopOnRun->request_stop();
        // Compared after the increment, so calls count from 1: failOnCall = 2 fails the second
        // chunk. `last` then still holds the output of the first.
        if (failOnCall == calls) return Error{"onnxruntime", 6, "no chord this time"};
        last = probabilitiesFor(frames);
        return last;
    }

    // Builds the output without counting a call, so a test can decode the same activations itself
    // and compare. `change_` counts rows of the chunk, not frames of the song: in a recording of
    // several chunks each one switches at the same row.
    ChordProbabilities probabilitiesFor(int frames) const {
        ChordProbabilities p;
        p.frames = frames;
        for (std::size_t h = 0; h < 6; ++h)
            head(p, h).assign(static_cast<std::size_t>(frames) * kHeadClasses[h], 0.01F);
        for (int t = 0; t < frames; ++t) {
            const auto& classes = ChordDecoder::vocabulary()[entryIndex(t < change_ ? before_ : after_)].classes;
            for (std::size_t h = 0; h < 6; ++h) {
                // The bass class is stored one lower than its position in the head, so -1 selects
                // class 0. In the other heads a negative class has no position, and that row stays
                // flat at 0.01.
                const int cls = h == 1 ? classes[h] + 1 : classes[h];
                if (cls >= 0) head(p, h)[static_cast<std::size_t>(t) * kHeadClasses[h] + static_cast<std::size_t>(cls)] = 0.9F;
            }
        }
        return p;
    }

    int calls = 0;
    std::optional<int> failOnCall;
    ChordProbabilities last;
    std::stop_source* stopOnRun = nullptr;  // asked to stop while the network runs

private:
    int change_;
    std::string before_;
    std::string after_;
};

std::vector<float> silence(double seconds) { return std::vector<float>(static_cast<std::size_t>(seconds * 44100), 0.0F); }

// Halves the 44.1 kHz sample count, rounding up, then counts one frame per 512 samples plus one.
// 3.0 s are 132,300 samples, 66,150 after halving, so 66,150 / 512 + 1 = 130 frames; empty audio
// still gives 1.
int cqtFrames(std::size_t samples44) { return static_cast<int>((samples44 + 1) / 2 / 512 + 1); }

}  // namespace

TEST(ChordAnalysisProbabilities, LongInputsRunInOverlappingChunks) {
    struct Case {
        int frames;
        std::vector<std::pair<int, int>> runs;       // first frame, frame count
        std::vector<std::pair<int, int>> takenFrom;  // first frame taken from each run, in run order
    };
    // Chunks hold 4,096 frames and start 3,072 apart, but the last is moved back to end with the
    // input: 10,000 - 4,096 = 5,904. Each later chunk takes over 512 frames after its own start,
    // so 3,072 hands over at 3,584 and 5,904 at 6,416. With 13,312 frames the regular grid ends
    // exactly at the end and nothing is moved.
    const Case cases[] = {
        {1, {{0, 1}}, {{0, 0}}},
        {4096, {{0, 4096}}, {{0, 0}}},
        {4097, {{0, 4096}, {1, 4096}}, {{0, 0}, {513, 1}}},
        {10000, {{0, 4096}, {3072, 4096}, {5904, 4096}}, {{0, 0}, {3584, 1}, {6416, 2}}},
        {13312, {{0, 4096}, {3072, 4096}, {6144, 4096}, {9216, 4096}}, {{0, 0}, {3584, 1}, {6656, 2}, {9728, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        EchoChordModel model;
        const auto cqt = numberedFrames(c.frames);
        const auto result = ChordAnalysis::probabilities(cqt, c.frames, model);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(model.runs, c.runs);
        EXPECT_EQ(result->frames, c.frames);
        // head() needs an object it may modify, and the result is const.
        auto copy = *result;
        for (std::size_t h = 0; h < 6; ++h) {
            const auto& values = head(copy, h);
            ASSERT_EQ(values.size(), static_cast<std::size_t>(c.frames) * kHeadClasses[h]);
            std::size_t run = 0;
            for (int t = 0; t < c.frames; ++t) {
                // Moves to the next run at its first taken frame. The check on the size comes
                // first, so the last run stays in force to the end without reading past the list.
                if (run + 1 < c.takenFrom.size() && t == c.takenFrom[run + 1].first) ++run;
                const float expected = static_cast<float>(t) + 100000.0F * static_cast<float>(c.takenFrom[run].second);
                for (std::size_t k = 0; k < kHeadClasses[h]; ++k)
                    ASSERT_EQ(values[static_cast<std::size_t>(t) * kHeadClasses[h] + k], expected) << "head " << h << ", frame " << t;
            }
        }
    }
}

TEST(ChordAnalysisProbabilities, AFailingOrMisshapenRunEndsIt) {
    const auto cqt = numberedFrames(10000);
    {
        EchoChordModel model;
        model.failOnCall = 1;
        const auto result = ChordAnalysis::probabilities(cqt, 10000, model);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), (Error{"onnxruntime", 2, "the run failed"}));
        EXPECT_EQ(model.calls, 2) << "no run after the failed one";
    }
    // 100 frames fit in one chunk and 10,000 need three. In both cases the sizes must be checked
    // as soon as a run returns, so the count stays at one call. The 4 values removed are one frame
    // of the ninth head.
    for (int frames : {100, 10000}) {
        SCOPED_TRACE(frames);
        EchoChordModel model;
        model.shortBy = 4;
        const auto result = ChordAnalysis::probabilities(std::span<const float>(cqt).first(static_cast<std::size_t>(frames) * 252),
                                                         frames, model);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain, "ChordAnalysis");
        EXPECT_EQ(model.calls, 1);
    }
}

TEST(ChordAnalysis, FewerThanTwoBeatsLeaveTheDecoderUnguided) {
    // The model's chord changes at frame 32, between the frames of beats at 0.5 s and 1.0 s (22 and
    // 43). Guided by both beats the change moves onto a beat frame; with one beat or none it stays.
    const auto audio = silence(3.0);
    const int frames = cqtFrames(audio.size());
    struct Case {
        std::vector<int> beatFrames;  // at 50 Hz
        std::vector<ChordDecoder::Beat> decoderBeats;
    };
    // With a single beat the decoder's list is empty, yet the record must still hold that beat,
    // hence the separate check of its size.
    const Case cases[] = {
        {{}, {}},
        {{25}, {}},
        {{25, 50}, {{0.5, 1}, {1.0, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beatFrames.size());
        SpikeBeatModel beatModel(c.beatFrames, {});
        SwitchingChordModel chordModel(32, "C:maj", "A:min");
        const auto analysis = ChordAnalysis::analyze(audio, beatModel, chordModel);
        ASSERT_TRUE(analysis.ok()) << analysis.error().message;
        EXPECT_EQ(analysis->beats.size(), c.beatFrames.size());
        const auto probabilities = chordModel.probabilitiesFor(frames);
        EXPECT_EQ(analysis->chords, ChordDecoder::decode(probabilities, c.decoderBeats, kHop));
        const bool guided = !c.decoderBeats.empty();
        // Makes sure the comparison above can tell the cases apart: decoding without beats must
        // give other chords when there are two beats, and the same chords otherwise.
        EXPECT_EQ(analysis->chords != ChordDecoder::decode(probabilities, {}, kHop), guided);
    }
}

TEST(ChordAnalysis, TheRecordKeepsTheRepairedBeatsAndTheBarPassDownbeats) {
    // Beats every half second from 0.5 s with the one at 3.0 s missing; the network marks beats 0,
    // 4 and 12 (of the repaired 16) as downbeats.
    std::vector<int> beatFrames;
    // Leaves out frame 25 + 25 * 5 = 150, which is the beat at 3.0 s.
    for (int k = 0; k < 16; ++k)
        if (k != 5) beatFrames.push_back(25 + 25 * k);
    SpikeBeatModel beatModel(beatFrames, {25, 125, 325});
    SwitchingChordModel chordModel(200, "C:maj", "G:maj");
    const auto audio = silence(10.0);
    const auto analysis = ChordAnalysis::analyze(audio, beatModel, chordModel);
    ASSERT_TRUE(analysis.ok()) << analysis.error().message;

    std::vector<double> expectedBeats;
    for (int k = 0; k < 16; ++k) expectedBeats.push_back(0.5 + 0.5 * k);
    ASSERT_EQ(analysis->beats.size(), expectedBeats.size());
    for (std::size_t i = 0; i < expectedBeats.size(); ++i) EXPECT_NEAR(analysis->beats[i], expectedBeats[i], 1e-9);
    // The network marked 0.5, 2.5 and 6.5 s. The downbeat at 4.5 s, beat 8, comes from the bar
    // pass, which splits the eight beats between marks into two bars of four.
    const std::vector<double> expectedDownbeats = {0.5, 2.5, 4.5, 6.5};
    ASSERT_EQ(analysis->downbeats.size(), expectedDownbeats.size());
    for (std::size_t i = 0; i < expectedDownbeats.size(); ++i)
        EXPECT_NEAR(analysis->downbeats[i], expectedDownbeats[i], 1e-9);

    // The decoder was guided by those beats with their positions in the bar.
    std::vector<ChordDecoder::Beat> guide;
    for (std::size_t i = 0; i < analysis->beats.size(); ++i)
        guide.push_back({analysis->beats[i], static_cast<int>(i % 4) + 1});
    // 10 s make 431 chord frames, which fit in one chunk, so `last` holds the activations of the
    // whole recording.
    EXPECT_EQ(analysis->chords, ChordDecoder::decode(chordModel.last, guide, kHop));
}

TEST(ChordAnalysis, SilenceGivesAVersionOneRecordWhoseSegmentsCoverEveryFrame) {
    // 0.005 s are 220 samples, which still make one chord frame. 7.3 s make 315, enough to pass
    // the model's change at frame 100.
    for (double seconds : {0.0, 0.005, 7.3}) {
        SCOPED_TRACE(seconds);
        const auto audio = silence(seconds);
        SpikeBeatModel beatModel({}, {});
        SwitchingChordModel chordModel(100, "N", "E:min");
        const auto analysis = ChordAnalysis::analyze(audio, beatModel, chordModel);
        ASSERT_TRUE(analysis.ok());
        EXPECT_EQ(analysis->version, 1);
        EXPECT_EQ(analysis->tuning, 0.0);
        EXPECT_TRUE(analysis->beats.empty());
        EXPECT_TRUE(analysis->downbeats.empty());
        const int frames = cqtFrames(audio.size());
        EXPECT_EQ(chordModel.last.frames, frames);
        const auto& chords = analysis->chords;
        ASSERT_FALSE(chords.empty());
        EXPECT_EQ(chords.front().start, 0.0);
        EXPECT_EQ(chords.front().label, "N");
        EXPECT_DOUBLE_EQ(chords.back().end, frames * 0.023219954648526078);
        // Exact equality is meant: each segment starts at the very value where the one before
        // ended, so there is neither a gap nor an overlap.
        for (std::size_t i = 1; i < chords.size(); ++i) EXPECT_EQ(chords[i].start, chords[i - 1].end);
        // The two shortest inputs give no work to the beat network, although the chord network
        // still runs on their single frame.
        EXPECT_EQ(beatModel.calls, seconds == 0.0 || seconds == 0.005 ? 0 : 1);
    }
}

TEST(ChordAnalysis, ANetworkErrorEndsTheAnalysis) {
    {
        SpikeBeatModel beatModel({25, 50}, {});
        beatModel.failure = Error{"onnxruntime", 1, "missing model output"};
        SwitchingChordModel chordModel(10, "C:maj", "D:min");
        const auto analysis = ChordAnalysis::analyze(silence(2.0), beatModel, chordModel);
        ASSERT_FALSE(analysis.ok());
        EXPECT_EQ(analysis.error(), (Error{"onnxruntime", 1, "missing model output"}));
        EXPECT_EQ(chordModel.calls, 0);
    }
    {
        // 100 s make more than 4,096 constant-Q frames; the second chord chunk fails.
        SpikeBeatModel beatModel({}, {});
        SwitchingChordModel chordModel(10, "C:maj", "D:min");
        // 100 s make 4,307 chord frames and so two chunks. The first succeeds, and the error of
        // the second must come back unchanged instead of a partial record.
        chordModel.failOnCall = 2;
        const auto analysis = ChordAnalysis::analyze(silence(100.0), beatModel, chordModel);
        ASSERT_FALSE(analysis.ok());
        EXPECT_EQ(analysis.error(), (Error{"onnxruntime", 6, "no chord this time"}));
        EXPECT_EQ(chordModel.calls, 2);
    }
}

// Quitting while a long recording is analysed: the analysis ends at the next chunk of the network that
// was running, and runs nothing after it.
TEST(ChordAnalysis, AStopAskedWhileANetworkRunsEndsTheAnalysisAtItsNextChunk) {
    // 100 s make several beat chunks and more than one chord chunk.
    const std::vector<float> recording = silence(100.0);
    // The beat front end has a hop of 441 samples at 22,050 Hz, so 100 s give 2,205,000 / 441 + 1
    // = 5,001 frames. The chunk count is taken from chunkStarts, so the test follows its layout.
    const auto beatChunks = static_cast<int>(BeatThis::chunkStarts(static_cast<std::int64_t>(100.0 * 22050) / 441 + 1).size());
    ASSERT_GT(beatChunks, 1);
    struct Case {
        const char* name;
        bool duringBeats;
        int beatCalls;
        int chordCalls;
    };
    // A stop during the beats leaves one beat call and no chord call. A stop during the chords
    // comes after all the beat chunks, and the second of the two chord chunks must not run.
    for (const Case& each : {Case{"the beat network", true, 1, 0}, Case{"the chord network", false, beatChunks, 1}}) {
        SCOPED_TRACE(each.name);
        std::stop_source stop;
        SpikeBeatModel beatModel({}, {});
        SwitchingChordModel chordModel(10, "C:maj", "D:min");
        (each.duringBeats ? beatModel.stopOnRun : chordModel.stopOnRun) = &stop;
        const auto analysis = ChordAnalysis::analyze(recording, beatModel, chordModel, stop.get_token());
        ASSERT_FALSE(analysis.ok());
        EXPECT_TRUE(ChordAnalysis::isStopped(analysis.error())) << analysis.error().message;
        EXPECT_EQ(beatModel.calls, each.beatCalls);
        EXPECT_EQ(chordModel.calls, each.chordCalls);
    }
}

// The front ends' long loops look at the token as they go: asked to stop before they begin, each
// computes nothing, where the same call without a stop gives values.
TEST(ChordAnalysis, TheFrontEndsStopAtTheirNextFrameWhenAsked) {
    std::vector<float> tone(static_cast<std::size_t>(3 * 44100));
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3F * static_cast<float>(std::sin(2 * M_PI * 220 * double(i) / 44100));
    // False for an empty vector as well as for one full of zeros, so a stage may return either
    // when it is stopped.
    const auto anyValue = [](const std::vector<float>& values) {
        return std::any_of(values.begin(), values.end(), [](float v) { return v != 0.0F; });
    };
    std::stop_source stopped;
    stopped.request_stop();
    const std::vector<std::pair<const char*, std::function<std::vector<float>(std::stop_token)>>> stages = {
        {"decimation", [&](std::stop_token stop) { return Decimator::decimate(tone, stop); }},
        {"log-mel spectrogram", [&](std::stop_token stop) { return BeatThis::logMelSpectrogram(tone, stop); }},
        {"constant-Q transform", [&](std::stop_token stop) { return ChordCQT::compute(tone, 0.0, stop).values; }},
    };
    for (const auto& [name, run] : stages) {
        SCOPED_TRACE(name);
        // A default token has no stop source and never reports a stop. This run proves that the
        // tone gives non-zero values, without which the check on the stopped run would show
        // nothing.
        EXPECT_TRUE(anyValue(run({})));
        EXPECT_FALSE(anyValue(run(stopped.get_token())));
    }
}
