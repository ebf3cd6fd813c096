/*
 * Checks how a tapped time is moved to a nearby note onset, and how a whole tab is lined up with a
 * recording. Stems are added into one mix, its onset curve is searched for peaks, and the best
 * peak near the expected onset becomes the snapped time. Without a usable peak or a readable stem,
 * the expected onset itself is the answer. The early tests feed curves and peaks directly, while
 * the later ones write short audio files and go through the whole path. Curve frames last 10 ms,
 * so frame distances convert straight to times.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/alignment/SyncSnapper.h"
#include "tests/support/TestStems.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;

namespace {

std::vector<double> shifted(std::vector<double> times, double by) {
    for (double& t : times) t += by;
    return times;
}

}  // namespace

// The expected onset lies 0.25 s times the second argument before the given time, and never below
// zero: 10 − 0.25 · 2 = 9.5, while 0.1 − 0.25 would be negative and becomes 0.
TEST(SyncSnapper, ExpectedOnsetWithoutStems) {
    struct Case {
        double time;
        float window;
        double expected;
    };
    for (const Case& c : {Case{10.0, 1.0F, 9.75}, Case{10.0, 0.5F, 9.875}, Case{0.1, 1.0F, 0.0}, Case{10.0, 2.0F, 9.5}}) {
        SCOPED_TRACE(c.time);
        EXPECT_DOUBLE_EQ(SyncSnapper::expectedOnset(c.time, c.window), c.expected);
        // An empty stem map still gives a usable time, with no onsets listed.
        EXPECT_EQ(SyncSnapper::snapOnStems({}, c.time, c.window), (SyncSnapper::Snap{c.expected, {}}));
    }
}

TEST(SyncSnapper, PeaksAreAtLeast120MillisecondsApart) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, float>> values;
        std::vector<std::size_t> peaks;
    };
    // Frames 10 and 21 are 11 frames or 110 ms apart, so only the larger survives, whichever comes
    // first; 10 and 22 are exactly 120 ms apart and both stay. The flat top shows that a peak may
    // equal its left neighbour but must exceed its right one.
    const std::vector<Case> cases = {
        {"110 ms apart: the larger stays", {{10, 2.0F}, {21, 3.0F}}, {21}},
        {"110 ms apart, the first larger", {{10, 3.0F}, {21, 2.0F}}, {10}},
        {"120 ms apart: both stay", {{10, 2.0F}, {22, 3.0F}}, {10, 22}},
        {"1.0 is no peak", {{10, 1.0F}, {30, 1.01F}}, {30}},
        {"the first and last frames are never peaks", {{0, 5.0F}, {39, 5.0F}}, {}},
        {"a flat top peaks at its last frame", {{10, 2.0F}, {11, 2.0F}}, {11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> mix(40, 0.0F);
        for (const auto& [frame, value] : c.values) mix[frame] = value;
        EXPECT_EQ(SyncSnapper::peakFrames(mix), c.peaks);
    }
    // With two frames there is no inner frame, and a peak needs a neighbour on both sides.
    EXPECT_TRUE(SyncSnapper::peakFrames(std::vector<float>{0, 5}).empty());
}

TEST(SyncSnapper, ChoosesAStrongOnsetNearTheExpectedOne) {
    using Peak = SyncSnapper::Peak;
    const double t = 10.0;
    struct Case {
        const char* name;
        std::vector<Peak> peaks;
        double time;
        float window;
        std::optional<double> chosen;
    };
    // With time 10 and rate 1 the expected onset is 9.75, and strength is weighed against distance
    // from it. Being 0.05 s off is outweighed by 3.0 against 2.0, but not by 2.5 against 2.0. In
    // the capped case both peaks count as 4, so distance decides: 9.70 is 0.05 s away and 9.50 is
    // 0.25 s away.
    const std::vector<Case> cases = {
        {"3.0 at −0.30 beats 2.0 at −0.25", {{t - 0.30, 3.0F}, {t - 0.25, 2.0F}}, t, 1.0F, t - 0.30},
        {"2.5 at −0.30 loses to 2.0 at −0.25", {{t - 0.30, 2.5F}, {t - 0.25, 2.0F}}, t, 1.0F, t - 0.25},
        {"1.2 is listed but no candidate", {{t - 0.25, 1.2F}}, t, 1.0F, std::nullopt},
        {"too close to the paused time", {{t - 0.01, 4.0F}}, t, 1.0F, std::nullopt},
        {"too early at rate 1", {{t - 0.95, 4.0F}}, t, 1.0F, std::nullopt},
        {"not too early at rate 2", {{t - 0.95, 4.0F}}, t, 2.0F, t - 0.95},
        {"strengths above 4 count as 4", {{t - 0.50, 40.0F}, {t - 0.30, 5.0F}}, t, 1.0F, t - 0.30},
        // Expected at 10.0; both 0.125 s from it.
        {"equal scores: the earlier", {{9.875, 2.0F}, {10.125, 2.0F}}, 10.25, 1.0F, 9.875},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chosen = SyncSnapper::chooseOnset(c.peaks, c.time, c.window);
        // Stops here on a mismatch, so that the expected value is not read from an empty optional
        // below.
        ASSERT_EQ(chosen.has_value(), c.chosen.has_value());
        if (chosen) {
            EXPECT_DOUBLE_EQ(*chosen, *c.chosen);
        }
    }

    // Every accepted peak is listed; the snap falls back to the expected onset without a candidate.
    std::vector<float> mix(550, 0.0F);
    mix[70] = 1.2F;   // 5.70 s: not strong enough
    mix[499] = 3.0F;  // 9.99 s: too close to the paused time
    // The second argument is the time of frame 0, so a peak at frame 70 is reported at 5.0 + 70 ·
    // 0.01 = 5.70 s.
    const auto snap = SyncSnapper::snapOnMix(mix, 5.0, 10.0, 1.0F);
    // Neither listed peak qualifies, which leaves 10 − 0.25.
    EXPECT_DOUBLE_EQ(snap.time, 9.75);
    ASSERT_EQ(snap.onsets.size(), 2U);
    EXPECT_NEAR(snap.onsets[0], 5.70, 1e-12);
    EXPECT_NEAR(snap.onsets[1], 9.99, 1e-12);
}

TEST(SyncSnapper, SnapsOnTheStemsAroundTheTap) {
    test::TemporaryFolder folder;
    test::writeMonoStem(folder / "guitar.caf", test::burstsAt(10, {0.5, 1.4, 3.6}));
    test::writeMonoStem(folder / "other.caf", test::burstsAt(10, {1.5, 6.2}, 48000, 2), 48000);
    test::writeMonoStem(folder / "vocals.caf", test::burstsAt(10, {1.8}));

    // At 2.0 s the stretch runs from 0 (clamped) to 3.5 s.
    const auto withGuitar = SyncSnapper::snapOnStems({{"guitar", folder / "guitar.caf"}}, 2.0, 1.0F);
    // The burst at 3.6 s lies past the end of the stretch and must not be listed.
    ASSERT_EQ(withGuitar.onsets.size(), 2U);
    EXPECT_NEAR(withGuitar.onsets[0], 0.5, 0.015);
    EXPECT_NEAR(withGuitar.onsets[1], 1.4, 0.015);
    // The expected onset is 1.75 s; the burst at 1.4 s is 0.35 s from it, the one at 0.5 s is 1.25
    // s away.
    EXPECT_NEAR(withGuitar.time, 1.4, 0.015);

    // Without a guitar, "other" leads; its 48 kHz envelope keeps 10 ms frames.
    const auto withOther =
        SyncSnapper::snapOnStems({{"other", folder / "other.caf"}, {"vocals", folder / "vocals.caf"}}, 6.4, 1.0F);
    ASSERT_FALSE(withOther.onsets.empty());
    // The expected onset is 6.4 − 0.25 = 6.15 s, close to the burst at 6.2 s.
    EXPECT_NEAR(withOther.time, 6.2, 0.015);
    EXPECT_TRUE(std::all_of(withOther.onsets.begin(), withOther.onsets.end(),
                            [](double t) { return std::fabs(t - 1.8) > 0.1; }))
        << "vocals are not read";

    // A stem that cannot be opened gives the plain fallback, 2.0 − 0.25 = 1.75 s, and no
    // exception.
    const auto unreadable = SyncSnapper::snapOnStems({{"guitar", folder / "missing.caf"}}, 2.0, 1.0F);
    EXPECT_EQ(unreadable, (SyncSnapper::Snap{1.75, {}}));
}

TEST(SyncSnapper, MixKeepsTheFirstStemsLength) {
    test::TemporaryFolder folder;
    // At 1,000 Hz the piano lasts 3 s and the other stem 2 s. Both levels are exact in binary, so
    // their sum can be compared without a tolerance.
    test::writeMonoStem(folder / "piano.caf", std::vector<float>(3000, 0.5F), 1000);
    test::writeMonoStem(folder / "other.caf", std::vector<float>(2000, 0.25F), 1000);
    double rate = 0;
    const auto keys = SyncSnapper::mix({"piano", "other"}, {{"piano", folder / "piano.caf"}, {"other", folder / "other.caf"}},
                                       rate, 130);
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->size(), 3000U);
    // Sample 1999 is the last one both stems cover, 0.5 + 0.25; from 2000 on the piano sounds
    // alone.
    EXPECT_EQ((*keys)[1999], 0.75F);
    EXPECT_EQ((*keys)[2000], 0.5F);
    EXPECT_EQ(rate, 1000);
    const auto shortFirst = SyncSnapper::mix({"other", "piano"}, {{"piano", folder / "piano.caf"}, {"other", folder / "other.caf"}},
                                             rate, 1.5);
    ASSERT_TRUE(shortFirst);
    // 1.5 s at 1,000 Hz is 1,500 samples, fewer than either stem holds.
    EXPECT_EQ(shortFirst->size(), 1500U) << "at most the seconds asked for";
    // None of the wanted names has a file, so there is no mix rather than an empty one.
    EXPECT_FALSE(SyncSnapper::mix({"piano"}, {{"other", folder / "other.caf"}}, rate, 130));
}

TEST(SyncSnapper, LineUpPairsPartsWithStems) {
    test::TemporaryFolder folder;
    const auto tabOnsets = test::irregularRiff(0.5, 59.5);
    // A 90 s recording with 5 s of silence before the tab's first bar.
    test::writeMonoStem(folder / "played.caf", test::burstsAt(90, shifted(tabOnsets, 5.0)));
    test::writeMonoStem(folder / "silence.caf", std::vector<float>(90 * 44100, 0.0F));
    // This file exists but cannot be decoded, which is a different failure from a missing file.
    test::writeFile(folder / "broken.caf", "not audio");
    const auto played = folder / "played.caf", silence = folder / "silence.caf", broken = folder / "broken.caf";
    // One onset fewer than the eight a part needs to be used.
    const std::vector<double> sevenDrums = {1, 2, 3, 4, 5, 6, 7};

    struct Case {
        const char* name;
        StemFiles stems;
        PartOnsets onsets;
        bool lined;
    };
    // Drums and bass parts are looked up on stems of their own name, guitar falls back to "other",
    // and keys use piano and "other". The silent stems are decoys: picking one of them would not
    // give the offset checked below.
    const std::vector<Case> cases = {
        {"drums", {{"drums", played}}, {{"drums", tabOnsets}}, true},
        {"guitar notes on other without a guitar stem", {{"other", played}, {"drums", silence}},
         {{"guitar", tabOnsets}}, true},
        {"guitar notes on the guitar stem", {{"guitar", played}, {"other", silence}}, {{"guitar", tabOnsets}}, true},
        {"keys on piano and other", {{"guitar", silence}, {"piano", played}, {"other", silence}}, {{"keys", tabOnsets}},
         true},
        {"keys without a readable piano or other", {{"guitar", silence}, {"piano", broken}, {"other", broken}},
         {{"keys", tabOnsets}}, false},
        {"only seven drum notes", {{"drums", played}}, {{"drums", sevenDrums}}, false},
        {"no stem for the part", {{"bass", played}}, {{"drums", tabOnsets}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = SyncSnapper::lineUp(c.stems, c.onsets);
        ASSERT_EQ(result.has_value(), c.lined);
        if (!result) continue;
        // The offset is added to recording time to get tab time, so a recording that starts the
        // tab 5 s late gives −5.
        EXPECT_NEAR(result->offset, -5.0, 0.015);
        EXPECT_GT(result->confidence, 0.5);
    }
}
