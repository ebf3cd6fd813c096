/*
 * Checks the decoder that turns per-frame class probabilities and beats into chord segments.
 * Frames builds the probabilities, beatsEvery the beats, and expectSegments compares the decoded
 * segments by frame number. Beats first become one class per frame, which sets what a chord change
 * costs there or forbids it, and the decoder then picks the best path through the vocabulary.
 * referencePath computes that path by brute force as an independent check. The remaining tests
 * cover the steps around it: frame classes, positions of beats in their bars, and argmax.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/chords/ChordDecoder.h"

using namespace harmolade;
using namespace harmolade::ChordDecoder;

namespace {

// Seconds per frame, about 0.0232, so 1.0 s falls near frame 43.
constexpr double kHop = 512.0 / 22050.0;

// An unknown label records a failure and returns 0, the entry for N, so callers still have a valid
// index.
std::size_t entryIndex(const std::string& label) {
    const auto& vocabulary = ChordDecoder::vocabulary();
    for (std::size_t i = 0; i < vocabulary.size(); ++i)
        if (vocabulary[i].label == label) return i;
    ADD_FAILURE() << "not in the vocabulary: " << label;
    return 0;
}

// Head probabilities where every frame leans strongly towards one vocabulary entry.
class Frames {
public:
    // Each head is one flat array with a row per frame, so the value of class c in frame t sits at
    // t · classes + c. All frames start out leaning towards N, and tests overwrite the ranges they
    // need.
    explicit Frames(int frames) {
        p_.frames = frames;
        const auto f = static_cast<std::size_t>(frames);
        p_.triad.resize(f * kTriadClasses);
        p_.bass.resize(f * kBassClasses);
        p_.seventh.resize(f * kSeventhClasses);
        p_.ninth.resize(f * kNinthClasses);
        p_.eleventh.resize(f * kEleventhClasses);
        p_.thirteenth.resize(f * kThirteenthClasses);
        set(0, frames, "N");
    }

    // Frames [from, to) lean towards `label`; heads the entry does not score stay uniform.
    Frames& set(int from, int to, const std::string& label) {
        const auto& classes = ChordDecoder::vocabulary()[entryIndex(label)].classes;
        for (int t = from; t < to; ++t) {
            lean(p_.triad, kTriadClasses, t, classes[0]);
            // N has bass class −1, so the bass head is shifted by one and its class 0 means no
            // bass. In the other heads −1 means the entry does not score that head, and lean then
            // spreads the row evenly.
            lean(p_.bass, kBassClasses, t, classes[1] + 1);
            lean(p_.seventh, kSeventhClasses, t, classes[2]);
            lean(p_.ninth, kNinthClasses, t, classes[3]);
            lean(p_.eleventh, kEleventhClasses, t, classes[4]);
            lean(p_.thirteenth, kThirteenthClasses, t, classes[5]);
        }
        return *this;
    }

    // Frame `frame` allows exactly the given entries, each scoring log 1 = 0, so sums of scores are exact.
    Frames& only(int frame, const std::vector<std::string>& labels) {
        const std::array<std::vector<float>*, 6> heads = {&p_.triad, &p_.bass, &p_.seventh,
                                                          &p_.ninth, &p_.eleventh, &p_.thirteenth};
        const std::array<int, 6> sizes = {kTriadClasses, kBassClasses, kSeventhClasses,
                                          kNinthClasses, kEleventhClasses, kThirteenthClasses};
        // Zeroing a whole row first gives each class a log of −∞, so an entry survives only if
        // each head it scores is set to 1 below.
        for (std::size_t h = 0; h < 6; ++h)
            for (int c = 0; c < sizes[h]; ++c) (*heads[h])[static_cast<std::size_t>(frame * sizes[h] + c)] = 0.0F;
        for (const std::string& label : labels) {
            const auto& classes = ChordDecoder::vocabulary()[entryIndex(label)].classes;
            for (std::size_t h = 0; h < 6; ++h) {
                // Only the bass head is shifted, as in set. An unscored head keeps its zeros,
                // which cannot hurt an entry that does not read it.
                const int cls = h == 1 ? classes[h] + 1 : classes[h];
                if (cls >= 0) (*heads[h])[static_cast<std::size_t>(frame * sizes[h] + cls)] = 1.0F;
            }
        }
        return *this;
    }

    // Returns a writable cell, so a test can plant a single bad value in an otherwise normal
    // frame.
    float& triad(int frame, int cls) { return p_.triad[static_cast<std::size_t>(frame * kTriadClasses + cls)]; }
    const ChordProbabilities& probabilities() const { return p_; }

private:
    // The favoured class gets 0.9 and the others share 0.1, so a row sums to 1. A negative class
    // gives each cell 1 / size.
    static void lean(std::vector<float>& head, int size, int frame, int cls) {
        for (int c = 0; c < size; ++c) {
            const float uniform = 1.0F / static_cast<float>(size);
            const float value = cls < 0 ? uniform : (c == cls ? 0.9F : 0.1F / static_cast<float>(size - 1));
            head[static_cast<std::size_t>(frame * size + c)] = value;
        }
    }

    ChordProbabilities p_;
};

// The range is half-open: {2, 50} covers frames 2 to 49.
struct Expected {
    int startFrame;
    int endFrame;
    const char* label;
};

void expectSegments(const std::vector<Segment>& segments, const std::vector<Expected>& expected) {
    // The assertion leaves only this helper, not the calling test, and keeps the loop from
    // indexing past a shorter list.
    ASSERT_EQ(segments.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(segments[i].label, expected[i].label) << i;
        // Times are compared exactly, so the decoder has to compute them as frame number times
        // hop, without accumulating hops.
        EXPECT_EQ(segments[i].start, static_cast<double>(expected[i].startFrame) * kHop) << i;
        EXPECT_EQ(segments[i].end, static_cast<double>(expected[i].endFrame) * kHop) << i;
    }
}

// The first beat falls on frame frameStep, not on frame 0, and opens a bar. For example,
// beatsEvery(10, 9, 4) puts beats on frames 10 to 90 with positions 1, 2, 3, 4, 1, 2, 3, 4, 1.
std::vector<Beat> beatsEvery(int frameStep, int count, int beatsPerBar) {
    std::vector<Beat> beats;
    for (int i = 0; i < count; ++i)
        beats.push_back({static_cast<double>((i + 1) * frameStep) * kHop, i % beatsPerBar + 1});
    return beats;
}

// The plain Viterbi recursion over all entry pairs, for comparison with the decoder's shortcut.
std::vector<std::size_t> referencePath(const ChordProbabilities& p, const std::vector<std::uint8_t>& frameClasses) {
    const auto& vocabulary = ChordDecoder::vocabulary();
    const std::size_t size = vocabulary.size();
    const auto frames = static_cast<std::size_t>(p.frames);
    // Indexed by frame class: 1 is a frame not bound to beats, 2 a bar start, 3 the middle of a
    // bar and 4 any other beat. The entry for class 0 is not read, since changes are not tried
    // there.
    const float penalties[] = {0, 30, 15, 45, 100};
    auto lg = [](const std::vector<float>& head, std::size_t t, int classes, int c) {
        return std::log(head[t * static_cast<std::size_t>(classes) + static_cast<std::size_t>(c)]);
    };
    // Adds the logs of the heads the entry scores. Triad and bass always count; the other four are
    // skipped when their class is −1.
    auto emission = [&](std::size_t t, std::size_t v) {
        const auto& c = vocabulary[v].classes;
        float e = lg(p.triad, t, kTriadClasses, c[0]) + lg(p.bass, t, kBassClasses, c[1] + 1);
        if (c[2] >= 0) e += lg(p.seventh, t, kSeventhClasses, c[2]);
        if (c[3] >= 0) e += lg(p.ninth, t, kNinthClasses, c[3]);
        if (c[4] >= 0) e += lg(p.eleventh, t, kEleventhClasses, c[4]);
        if (c[5] >= 0) e += lg(p.thirteenth, t, kThirteenthClasses, c[5]);
        return e;
    };
    const float minusInfinity = -std::numeric_limits<float>::infinity();
    std::vector<float> score(size, minusInfinity);
    // Only entry 0, N, may start a path. The others begin at −∞ and can be reached only through a
    // change.
    score[0] = emission(0, 0);
    std::vector<std::vector<std::size_t>> back(frames, std::vector<std::size_t>(size));
    for (std::size_t t = 1; t < frames; ++t) {
        std::vector<float> next(size);
        for (std::size_t v = 0; v < size; ++v) {
            // Staying is the starting candidate and a change must be strictly better, so a tie
            // keeps the entry here. The decoder prefers the change on a tie, so the two paths are
            // comparable as long as no scores tie exactly.
            float best = score[v];
            back[t][v] = v;
            if (frameClasses[t] != 0) {
                for (std::size_t u = 0; u < size; ++u) {
                    if (u != v && score[u] - penalties[frameClasses[t]] > best) {
                        best = score[u] - penalties[frameClasses[t]];
                        back[t][v] = u;
                    }
                }
            }
            next[v] = best + emission(t, v);
        }
        score = next;
    }
    std::vector<std::size_t> path(frames);
    path[frames - 1] = ChordDecoder::argmax(score);
    // back[t][v] holds the entry used in frame t − 1, so the path is read from the last frame to
    // the first.
    for (std::size_t t = frames - 1; t > 0; --t) path[t - 1] = back[t][path[t]];
    return path;
}

}  // namespace

TEST(ChordDecoder, OneFrameIsOneNoChordSegment) {
    Frames frames(1);
    frames.set(0, 1, "G:maj");
    // The result is N although the only frame leans towards G:maj, because paths must start in N
    // and there is no later frame to change in.
    expectSegments(decode(frames.probabilities(), {}, kHop), {{0, 1, "N"}});
    EXPECT_TRUE(decode(ChordProbabilities{}, {}, kHop).empty());
}

TEST(ChordDecoder, ChangesWhereTheEvidenceChangesWithoutBeats) {
    Frames frames(100);
    frames.set(2, 50, "C:maj").set(50, 100, "G:maj");
    expectSegments(decode(frames.probabilities(), {}, kHop), {{0, 2, "N"}, {2, 50, "C:maj"}, {50, 100, "G:maj"}});
}

TEST(ChordDecoder, ChangesLandOnBeatFrames) {
    // Beats on frames 10, 20, …, 90; the G evidence starts at frame 53, inside the beat at frame 50.
    Frames frames(100);
    frames.set(2, 53, "C:maj").set(53, 100, "G:maj");
    const std::vector<Beat> beats = beatsEvery(10, 9, 4);
    // Frame 50 is the fifth beat and opens a bar, so a change costs 15 there and puts three C
    // frames, 50 to 52, under G. Waiting for frame 60 would cost 100 and put seven G frames under
    // C. The change from N at frame 2 comes before the first beat, where frames are not locked.
    expectSegments(decode(frames.probabilities(), beats, kHop), {{0, 2, "N"}, {2, 50, "C:maj"}, {50, 100, "G:maj"}});

    // When most of that beat still sounds C and every beat costs the same, the change waits a beat.
    Frames later(100);
    later.set(2, 57, "C:maj").set(57, 100, "G:maj");
    // With one beat per bar each beat is a bar start costing 15, so only the evidence decides.
    // Changing at 50 misjudges seven frames, 50 to 56; changing at 60 misjudges three, 57 to 59.
    expectSegments(decode(later.probabilities(), beatsEvery(10, 9, 1), kHop),
                   {{0, 2, "N"}, {2, 60, "C:maj"}, {60, 100, "G:maj"}});
}

TEST(ChordDecoder, ShortEvidenceDoesNotPayForTwoChanges) {
    // One frame of D in a long C costs less than two changes of 30.
    Frames frames(40);
    frames.set(1, 40, "C:maj").set(20, 21, "D:min");
    expectSegments(decode(frames.probabilities(), {}, kHop), {{0, 1, "N"}, {1, 40, "C:maj"}});
}

TEST(ChordDecoder, OnEqualScoresTheChangeWins) {
    // Without beats a change costs 30. C:maj alone in frame 1 scores −30; C:min joins in frame 2 by a
    // change from it at −60. In frames 3 and 4 staying on C:min and changing to it from C:maj score the
    // same −60: the change wins, so the path keeps C:maj as long as it can.
    Frames frames(5);
    frames.only(0, {"N"}).only(1, {"C:maj"}).only(2, {"C:maj", "C:min"}).only(3, {"C:maj", "C:min"}).only(4, {"C:min"});
    expectSegments(decode(frames.probabilities(), {}, kHop), {{0, 1, "N"}, {1, 4, "C:maj"}, {4, 5, "C:min"}});

    // The same tie on bar starts, where a change costs 15 and the frames between beats cannot change.
    Frames onBeats(13);
    onBeats.only(0, {"N"});
    for (int t = 1; t < 13; ++t) {
        if (t < 4) onBeats.only(t, {"C:maj"});
        else if (t < 12) onBeats.only(t, {"C:maj", "C:min"});
        else onBeats.only(t, {"C:min"});
    }
    // C:maj enters in frame 1 at −30, since frames before the first beat cost 30. C:min joins at
    // frame 4 with −30 − 15 = −45. At frames 8 and 12 staying on C:min and changing from C:maj
    // both give −45; the change wins, so the path holds C:maj up to frame 12.
    const std::vector<Beat> beats = {{4 * kHop, 1}, {8 * kHop, 1}, {12 * kHop, 1}};
    ASSERT_EQ(frameClasses(13, beats, kHop), (std::vector<std::uint8_t>{1, 1, 1, 1, 2, 0, 0, 0, 2, 0, 0, 0, 2}));
    expectSegments(decode(onBeats.probabilities(), beats, kHop), {{0, 1, "N"}, {1, 12, "C:maj"}, {12, 13, "C:min"}});
}

TEST(ChordDecoder, ImpossibleValuesForceTheChordOut) {
    // Frame 10 gives triad class C major a value that rules out every chord built on it, however
    // strong the C major evidence around it. NaN, negative and infinite values count as 0.
    const float values[] = {0.0F, std::numeric_limits<float>::quiet_NaN(), -0.5F,
                            std::numeric_limits<float>::infinity()};
    for (float value : values) {
        Frames frames(20);
        frames.set(1, 20, "C:maj");
        // Triad class 1 is the C major triad. With it ruled out, the path has to leave C:maj for
        // exactly this frame and pay for two changes.
        frames.triad(10, 1) = value;
        const std::vector<Segment> segments = decode(frames.probabilities(), {}, kHop);
        ASSERT_EQ(segments.size(), 4U) << value;
        EXPECT_EQ(segments[1].label, "C:maj");
        EXPECT_EQ(segments[1].end, 10 * kHop);
        // Which chord fills the gap is left open; it must only be built on another triad.
        EXPECT_NE(ChordDecoder::vocabulary()[entryIndex(segments[2].label)].classes[0], 1) << segments[2].label;
        EXPECT_EQ(segments[2].end, 11 * kHop);
        EXPECT_EQ(segments[3].label, "C:maj");
    }
}

TEST(ChordDecoder, ImpossibleNoChordAtTheStartMakesOneNoChordSegment) {
    for (float value : {0.0F, std::numeric_limits<float>::quiet_NaN()}) {
        Frames frames(30);
        frames.set(1, 30, "A:min");
        frames.triad(0, 0) = value;
        // Paths can start only in N, so an impossible N in frame 0 leaves each path at −∞. The
        // decoder then gives one N segment over the whole length, whatever the later A:min
        // evidence says, with or without beats.
        expectSegments(decode(frames.probabilities(), {}, kHop), {{0, 30, "N"}});
        expectSegments(decode(frames.probabilities(), beatsEvery(5, 5, 4), kHop), {{0, 30, "N"}});
    }
}

TEST(ChordDecoder, MatchesTheFullViterbiRecursionOnRandomProbabilities) {
    // Runs of random chords with random, often weak evidence and noise, so that the penalties decide.
    std::mt19937 random(7);
    std::gamma_distribution<float> noise(0.5F);
    std::uniform_real_distribution<float> strength(0.0F, 1.0F);
    std::uniform_int_distribution<int> runLength(1, 12);
    std::uniform_int_distribution<std::size_t> anyEntry(0, ChordDecoder::vocabulary().size() - 1);
    const int frameCount = 400;
    ChordProbabilities p;
    p.frames = frameCount;
    std::vector<ChordDecoder::HeadClasses> leaning;
    // The last run may go past frameCount; fill reads only the first 400 entries.
    while (leaning.size() < static_cast<std::size_t>(frameCount)) {
        const auto& classes = ChordDecoder::vocabulary()[anyEntry(random)].classes;
        for (int i = runLength(random); i > 0; --i) leaning.push_back(classes);
    }
    auto fill = [&](std::vector<float>& head, int classes, std::size_t which) {
        head.resize(static_cast<std::size_t>(frameCount * classes));
        for (int t = 0; t < frameCount; ++t) {
            const int favoured = which == 1 ? leaning[static_cast<std::size_t>(t)][1] + 1
                                            : leaning[static_cast<std::size_t>(t)][which];
            float* row = head.data() + t * classes;
            float sum = 0;
            for (int c = 0; c < classes; ++c) {
                // The small constant keeps each probability above zero, so the logs in
                // referencePath stay finite. When the favoured class is −1 no cell is boosted and
                // the row is pure noise.
                row[c] = 0.02F * noise(random) + 1e-6F + (c == favoured ? strength(random) : 0.0F);
                sum += row[c];
            }
            for (int c = 0; c < classes; ++c) row[c] /= sum;
        }
    };
    fill(p.triad, kTriadClasses, 0);
    fill(p.bass, kBassClasses, 1);
    fill(p.seventh, kSeventhClasses, 2);
    fill(p.ninth, kNinthClasses, 3);
    fill(p.eleventh, kEleventhClasses, 4);
    fill(p.thirteenth, kThirteenthClasses, 5);

    // The three runs cover free changes, bars of four with a middle beat, and bars of three
    // without one. The beats stop at frames 360 and 350, so the unlocked frames after the last
    // beat are tested as well.
    for (const std::vector<Beat>& beats : {std::vector<Beat>{}, beatsEvery(3, 120, 4), beatsEvery(5, 70, 3)}) {
        const std::vector<std::size_t> path = referencePath(p, frameClasses(frameCount, beats, kHop));
        const std::vector<Segment> segments = decode(p, beats, kHop);
        ASSERT_FALSE(segments.empty());
        EXPECT_EQ(segments.front().label, "N");
        EXPECT_EQ(segments.front().start, 0.0);
        EXPECT_EQ(segments.back().end, frameCount * kHop);
        std::size_t t = 0;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (i > 0) {
                EXPECT_EQ(segments[i].start, segments[i - 1].end);
                // Neighbouring segments must differ in label, so a run of equal frames has to come
                // out as one segment.
                EXPECT_NE(segments[i].label, segments[i - 1].label);
            }
            // Subtracting half a hop keeps rounding from moving the boundary: for a segment ending
            // at frame 50, frame 49 passes the test and frame 50 does not.
            for (; static_cast<double>(t) * kHop < segments[i].end - kHop / 2; ++t)
                ASSERT_EQ(ChordDecoder::vocabulary()[path[t]].label, segments[i].label) << "frame " << t;
        }
        EXPECT_EQ(t, static_cast<std::size_t>(frameCount));
    }
}

TEST(ChordDecoder, DecodesOnSeveralThreadsFromTheFirstUse) {
    // The vocabulary and scoring tables are built by whichever thread comes first.
    Frames frames(60);
    frames.set(3, 30, "F:maj7").set(30, 60, "D:min");
    // The vector has its full size before the threads start, so each thread's reference stays
    // valid and no two threads write to the same element. The frames are only read.
    std::vector<std::vector<Segment>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&frames, &result] { result = decode(frames.probabilities(), {}, kHop); });
    for (auto& thread : threads) thread.join();
    for (const auto& result : results)
        expectSegments(result, {{0, 3, "N"}, {3, 30, "F:maj7"}, {30, 60, "D:min"}});
}

TEST(ChordDecoderFrameClasses, WithoutBeatsEveryFrameMayChange) {
    EXPECT_EQ(frameClasses(5, {}, kHop), (std::vector<std::uint8_t>(5, 1)));
    const std::vector<Beat> oneBeat = {{2 * kHop, 1}};
    // A single beat gives no interval between beats and is treated like having none.
    EXPECT_EQ(frameClasses(5, oneBeat, kHop), (std::vector<std::uint8_t>(5, 1)));
    EXPECT_TRUE(frameClasses(0, beatsEvery(1, 3, 4), kHop).empty());
}

TEST(ChordDecoderFrameClasses, BeatsMarkTheirFramesAndLockTheFramesBetween) {
    const std::vector<Beat> beats = {{10 * kHop, 1}, {20 * kHop, 2}};
    const std::vector<std::uint8_t> classes = frameClasses(25, beats, kHop);
    for (int f = 0; f < 25; ++f) {
        // The highest position is 2, so the bar has two beats and its middle is position 2, which
        // gives frame 20 class 3. Frames between the beats are locked; those before the first and
        // after the last stay at 1.
        const std::uint8_t expected = f == 10 ? 2 : f == 20 ? 3 : (f > 10 && f < 20) ? 0 : 1;
        EXPECT_EQ(classes[static_cast<std::size_t>(f)], expected) << f;
    }
}

TEST(ChordDecoderFrameClasses, BeatTimesRoundToTheNearestFrameHalvesToEven) {
    // At about 43.07 frames per second, 0.5 s is frame 21.53, rounded to 22, and 1.0 s is frame
    // 43.07, rounded to 43.
    const std::vector<Beat> beats = {{0.5, 1}, {1.0, 2}};
    const std::vector<std::uint8_t> classes = frameClasses(50, beats, kHop);
    EXPECT_EQ(classes[22], 2);
    EXPECT_EQ(classes[43], 3);
    EXPECT_EQ(classes[21], 1);
    EXPECT_EQ(classes[23], 0);

    const std::vector<Beat> halves = {{1.25, 1}, {1.75, 2}, {2.25, 3}};  // frames 2.5, 3.5 and 4.5 at hop 0.5
    // 2.5 rounds to 2, while 3.5 and 4.5 both round to 4. Frame 3 therefore lies between beats and
    // is locked, and the three-beat bar has no middle class.
    EXPECT_EQ(frameClasses(6, halves, 0.5), (std::vector<std::uint8_t>{1, 1, 2, 0, 4, 1}));
}

TEST(ChordDecoderFrameClasses, MiddleOfTheBarOnlyInEvenMeters) {
    const std::vector<std::uint8_t> fourFour = frameClasses(60, beatsEvery(5, 8, 4), kHop);
    // In a bar of four the middle is position 3, so frames 15 and 35 get class 3, and positions 2
    // and 4 get class 4.
    EXPECT_EQ(fourFour[5], 2);
    EXPECT_EQ(fourFour[10], 4);
    EXPECT_EQ(fourFour[15], 3);
    EXPECT_EQ(fourFour[20], 4);
    EXPECT_EQ(fourFour[25], 2);
    EXPECT_EQ(fourFour[35], 3);

    const std::vector<std::uint8_t> threeFour = frameClasses(60, beatsEvery(5, 9, 3), kHop);
    for (int f = 5; f <= 45; f += 5) EXPECT_EQ(threeFour[static_cast<std::size_t>(f)], f % 15 == 5 ? 2 : 4) << f;
}

TEST(ChordDecoderFrameClasses, BeatsOffTheFramesAreIgnoredAndSharedFramesTakeTheLaterRule) {
    const std::vector<Beat> beats = {{-1.0, 1},  {0.0, 2},  {3 * kHop, 4}, {3 * kHop, 1},
                                     {6 * kHop, 3}, {100 * kHop, 1}, {std::nan(""), 1}};
    // Kept: frame 0 (position 2), frame 3 (positions 4 and 1), frame 6 (position 3); M = 4.
    EXPECT_EQ(frameClasses(8, beats, kHop), (std::vector<std::uint8_t>{4, 0, 0, 2, 0, 0, 3, 1}));
}

TEST(ChordDecoderBeatPositions, CountBeatsWithinTheirBars) {
    const std::vector<double> beats = {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0};
    struct Case {
        std::vector<double> downbeats;
        std::vector<int> positions;
    };
    // The bar length is the median gap between matched downbeats, or 4 with fewer than two
    // matches. Beats before the first downbeat count back from it: with downbeats on beats 2 and 6
    // the length is 4, so beat 0 gets position 3. With downbeats on beats 1, 5 and 7 the gaps 4
    // and 2 give 3.
    const Case cases[] = {
        {{1.5, 3.5}, {3, 4, 1, 2, 3, 4, 1, 2}},
        {{}, {1, 2, 3, 4, 1, 2, 3, 4}},
        {{0.5002, 1.0002, 1.5002}, {1, 2, 3, 4, 1, 2, 3, 4}},  // 0.2 ms away matches nothing
        {{1.50005}, {3, 4, 1, 2, 3, 4, 1, 2}},                  // within 0.1 ms
        {{3.0 - 1e-4, 3.00005}, {4, 1, 2, 3, 4, 1, 2, 3}},       // the first nearby one just misses, the next is within
        {{0.5, 2.0, 3.5}, {1, 2, 3, 1, 2, 3, 1, 2}},
        {{1.0, 3.0, 4.0}, {3, 1, 2, 3, 1, 1, 2, 1}},             // gaps 4 and 2: bar length 3
        {{3.5, 1.5}, {3, 4, 1, 2, 3, 4, 1, 2}},                  // order of the downbeats does not matter
    };
    for (const Case& c : cases) EXPECT_EQ(beatPositions(beats, c.downbeats), c.positions);

    // A bar longer than the median wraps without a downbeat; a shorter one restarts at its downbeat.
    std::vector<double> many;
    for (int i = 0; i < 16; ++i) many.push_back(i);
    // The gaps 4, 6 and 4 have median 4. The bar from beat 4 to 9 therefore counts 1, 2, 3, 4, 1,
    // 2 and restarts at beat 10.
    EXPECT_EQ(beatPositions(many, std::vector<double>{0, 4, 10, 14}),
              (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 1, 2, 3, 4, 1, 2}));
    EXPECT_TRUE(beatPositions({}, std::vector<double>{1.0}).empty());
}

TEST(ChordDecoder, ArgmaxTakesTheFirstLargest) {
    EXPECT_EQ(argmax(std::vector<float>{1, 3, 3, 2}), 1U);
    const float minusInfinity = -std::numeric_limits<float>::infinity();
    // Index 0 is the entry for N, so in referencePath a final row holding only −∞ ends on N.
    EXPECT_EQ(argmax(std::vector<float>{minusInfinity, minusInfinity}), 0U);
}
