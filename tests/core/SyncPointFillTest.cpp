/*
 * Tests the path from stem files and tab times to automatically placed sync points.
 * SyncPointFill::recording turns stems into one overall onset envelope and a flux per stem group,
 * and partOnsets sorts the tab's onsets under group names. fit takes these with the tab's beats
 * and the points already set, and returns new points, or nothing when it finds no anchor or too
 * few beats. Several tests skip the audio stage and hand fit a synthetic envelope, so the expected
 * times can be worked out by hand.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/alignment/SyncPointFill.h"
#include "core/alignment/TabAligner.h"
#include "core/dsp/BeatTracker.h"
#include "tests/support/TestStems.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;

namespace {

// A beat-tracker envelope with a pulse every half second from 1.0 s, 60 s long: the tracker finds a
// beat 46 ms after each pulse.
std::vector<float> pulseEnvelope() {
    // A frame is 10 ms, so frame 100 is 1.0 s. The last pulse is at frame 5950, which puts the
    // last detected beat at 59.546 s.
    std::vector<float> envelope(6000, 0.0F);
    for (std::size_t f = 100; f < envelope.size(); f += 50) envelope[f] = 5.0F;
    return envelope;
}

// Without the automatic flag the point counts as pinned: fit anchors on it and does not return it.
SyncPoint user(double audio, double tab) { return SyncPoint::make(audio, tab); }

}  // namespace

TEST(SyncPointFill, PartOnsetsFollowTheStemGroups) {
    const std::vector<double> eight = test::evenTimes(8, 0, 1), seven = test::evenTimes(7, 0.5, 1);
    struct Case {
        const char* name;
        PartOnsets onsets;
        bool hasGuitar;
        PartOnsets expected;
    };
    // A group needs eight onsets, counted after merging: guitar has two and keys six, too few
    // alone, but joined they make eight and come out sorted. In the third case drums fall from
    // eight to seven once NaN is removed, while bass falls from nine to eight and stays.
    const std::vector<Case> cases = {
        {"without a guitar stem guitar and keys join under other",
         {{"guitar", {3, 1}}, {"keys", {2, 0.5, 4, 5, 6, 7}}, {"drums", eight}, {"words", eight}},
         false,
         {{"drums", eight}, {"other", {0.5, 1, 2, 3, 4, 5, 6, 7}}}},
        {"with a guitar stem they stay apart; seven keys notes are dropped",
         {{"guitar", eight}, {"keys", seven}, {"bass", eight}, {"vocals", seven}},
         true,
         {{"guitar", eight}, {"bass", eight}}},
        {"times that are not finite are left out before counting",
         {{"drums", {0, 1, 2, 3, 4, 5, 6, NAN}}, {"bass", {0, 1, 2, INFINITY, 3, 4, 5, 6, 7}}},
         true,
         {{"bass", eight}}},
        {"nothing", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncPointFill::partOnsets(c.onsets, c.hasGuitar), c.expected);
    }
}

TEST(SyncPointFill, RecordingAnalysesEachStemGroup) {
    test::TemporaryFolder folder;
    const auto drums = test::burstsAt(6, {0.5, 1.0, 1.5, 2.0, 2.5, 3.0}, 44100, 1);
    const auto piano = test::burstsAt(5, {0.7, 1.7, 2.7}, 44100, 2);
    const auto other = test::burstsAt(4.5, {1.2, 2.2, 3.2}, 44100, 3);  // shorter than the piano
    const auto guitar = test::burstsAt(6, {0.3, 0.9, 3.9}, 44100, 4);
    test::writeMonoStem(folder / "drums.caf", drums);
    test::writeMonoStem(folder / "piano.caf", piano);
    test::writeMonoStem(folder / "other.caf", other);
    test::writeMonoStem(folder / "guitar.caf", guitar);
    test::writeFile(folder / "vocals.caf", "not audio");

    const StemFiles withGuitar = {{"drums", folder / "drums.caf"}, {"piano", folder / "piano.caf"},
                                  {"other", folder / "other.caf"}, {"guitar", folder / "guitar.caf"},
                                  {"vocals", folder / "vocals.caf"}, {"bass", folder / "missing.caf"}};
    const auto analysed = SyncPointFill::recording(withGuitar);
    ASSERT_TRUE(analysed);
    std::vector<std::string> groups;
    for (const auto& [name, flux] : analysed->flux) groups.push_back(name);
    EXPECT_EQ(groups, (std::vector<std::string>{"drums", "guitar", "keys"})) << "unreadable stems are skipped";

    // "keys" is piano and other mixed and cut to the shorter; the total is every group, cut likewise.
    std::vector<float> keys(piano.begin(), piano.begin() + static_cast<std::ptrdiff_t>(other.size()));
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] += other[i];
    EXPECT_EQ(analysed->flux.at("keys"), TabAligner::onsetEnvelope(keys, 44100));
    EXPECT_EQ(analysed->flux.at("guitar"), TabAligner::onsetEnvelope(guitar, 44100));
    std::vector<float> total = drums;  // drums, then guitar, then keys
    total.resize(keys.size());
    // Float addition rounds, so an exact comparison needs the same order of sums: keys is added as
    // the finished mix, not as two stems. The guitar is 6 s long but is read just up to the 4.5 s
    // that total was cut to.
    for (std::size_t i = 0; i < total.size(); ++i) total[i] += guitar[i];
    for (std::size_t i = 0; i < total.size(); ++i) total[i] += keys[i];
    EXPECT_EQ(analysed->envelope, BeatTracker::onsetEnvelope(total, 44100));

    // Without a guitar stem, "other" is its own group and the piano is not read.
    const StemFiles fourStems = {{"drums", folder / "drums.caf"}, {"bass", folder / "guitar.caf"},
                                 {"other", folder / "other.caf"}, {"piano", folder / "piano.caf"}};
    groups.clear();
    // The key decides the group, not the file: "bass" points at guitar.caf here and must not count
    // as a guitar stem.
    const auto withoutGuitar = SyncPointFill::recording(fourStems);
    ASSERT_TRUE(withoutGuitar);
    for (const auto& [name, flux] : withoutGuitar->flux) groups.push_back(name);
    EXPECT_EQ(groups, (std::vector<std::string>{"bass", "drums", "other"}));

    EXPECT_FALSE(SyncPointFill::recording({{"vocals", folder / "vocals.caf"}, {"drums", folder / "missing.caf"}}));
    EXPECT_FALSE(SyncPointFill::recording({{"piano", folder / "piano.caf"}})) << "a piano pairs only beside a guitar";
    EXPECT_FALSE(SyncPointFill::recording({}));
}

TEST(SyncPointFill, RecordingOfAStemAtATinyRate) {
    test::TemporaryFolder folder;
    test::writeMonoStem(folder / "drums.caf", std::vector<float>(500, 0.5F), 50);
    const auto analysed = SyncPointFill::recording({{"drums", folder / "drums.caf"}});
    // The stem was readable, so there is still a result with a drums entry, but its curves are
    // empty. fit then has no recording beats to work with and returns nothing, although tab beats
    // and onsets are present.
    ASSERT_TRUE(analysed);
    EXPECT_TRUE(analysed->envelope.empty());
    EXPECT_TRUE(analysed->flux.at("drums").empty());
    EXPECT_FALSE(SyncPointFill::fit({}, test::evenTimes(100, 0, 0.5), {{"drums", test::evenTimes(20, 0, 1)}}, analysed->envelope,
                                    analysed->flux, 0));
}

TEST(SyncPointFill, AutomaticAnchorWithoutPinnedPoints) {
    const auto tabBeats = test::evenTimes(120, 0, 0.5);
    struct Case {
        const char* name;
        PartOnsets onsets;
        double anchorTab;
    };
    // The target is the earliest usable onset plus 8 s, moved to the nearest tab beat. Drums from
    // 1.0 give 9.0; 1.25 gives 9.25, halfway between 9.0 and 9.5, and the lower wins; with NaN
    // passed over, 2.0 gives 10.0.
    const std::vector<Case> cases = {
        {"8 s after the earliest first onset", {{"guitar", {3.2, 4, 5}}, {"drums", {1.0, 2.0}}}, 9.0},
        {"a tie between two beats goes to the earlier", {{"drums", {1.25, 3}}}, 9.0},
        {"first times that are not numbers are passed over", {{"drums", {NAN, 2.0}}}, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two automatic points put the anchor where the current map has it (tab = recording − 2 there).
        const std::vector<SyncPoint> points = {SyncPoint::make(2, 0, std::nullopt, true),
                                               SyncPoint::make(32, 30, std::nullopt, true)};
        const auto result = SyncPointFill::fit(points, tabBeats, c.onsets, pulseEnvelope(), {}, 7.0);
        ASSERT_TRUE(result);
        ASSERT_FALSE(result->empty());
        // With no pin, the anchor itself is returned, and first. Tab time 9.0 must get the map's
        // 11.0 s, not the detected beat at 11.046 s, and the 7.0 passed as last argument must not
        // shift it.
        EXPECT_EQ(result->front(), SyncPoint::make(c.anchorTab + 2, c.anchorTab, std::nullopt, true));
    }
    EXPECT_FALSE(SyncPointFill::fit({}, tabBeats, {}, pulseEnvelope(), {}, 0)) << "no pin and no onsets";
    EXPECT_FALSE(SyncPointFill::fit({}, tabBeats, {{"drums", {NAN}}}, pulseEnvelope(), {}, 0));
    EXPECT_FALSE(SyncPointFill::fit({}, tabBeats, {{"drums", {1}}}, std::vector<float>(150, 1.0F), {}, 0))
        << "too few beats";
}

TEST(SyncPointFill, PinnedPointsSplitTheSongBetweenThem) {
    const auto tabBeats = test::evenTimes(160, 0, 0.5);
    // The tracker's beats fall at 1.046 + k / 2; the pins sit on them.
    const std::vector<SyncPoint> points = {user(51.046, 50), SyncPoint::make(20, 19, std::nullopt, true),
                                           user(11.046, 10)};
    // The pins are passed out of order, with an automatic point of another offset (1.0 s) between
    // them. The result must still follow the pins' 1.046 s.
    const auto result = SyncPointFill::fit(points, tabBeats, {{"drums", {1, 2}}}, pulseEnvelope(), {}, 0);
    ASSERT_TRUE(result);
    std::vector<double> tabTimes;
    for (const auto& p : *result) {
        tabTimes.push_back(p.tabTime);
        EXPECT_TRUE(p.isAutomatic());
        EXPECT_NEAR(p.audioTime, p.tabTime + 1.046, 1e-9) << p.tabTime;
    }
    // The border lies halfway between the pins, at (10 + 50) / 2 = 30. Steps of four half-second
    // beats reach it from 10 upwards and from 50 downwards, so it comes back twice.
    EXPECT_EQ(std::count(tabTimes.begin(), tabTimes.end(), 30.0), 2) << "fitted from both sides";
    EXPECT_EQ(std::count(tabTimes.begin(), tabTimes.end(), 10.0), 0) << "pins are not returned";
    EXPECT_EQ(std::count(tabTimes.begin(), tabTimes.end(), 50.0), 0);
    const auto split = std::find(tabTimes.begin(), tabTimes.end(), 30.0);
    EXPECT_TRUE(std::is_sorted(tabTimes.begin(), split + 1)) << "the first anchor's points up to 30 s";
    EXPECT_TRUE(std::is_sorted(split + 1, tabTimes.end()));
    EXPECT_EQ(tabTimes.front(), 0.0);
    // Tab time 58 plays at 59.046 s; the next step, 60, would need 61.046 s, although the tab
    // itself goes on to 79.5 s.
    EXPECT_EQ(tabTimes.back(), 58.0) << "the last detected beat is at 59.546 s";
}

TEST(SyncPointFill, TempoHint) {
    const auto halfSeconds = test::evenTimes(20, 0, 0.5);
    struct Case {
        const char* name;
        std::vector<double> tabBeats;
        std::vector<SyncPoint> anchors;
        double tempo;
    };
    // The hint is 60 over the median tab gap, scaled by tab span over recording span when the
    // anchors are far enough apart: 120 × 11 / 12 = 110. The 8 s pair would otherwise give 135.
    // One NaN beat spoils two gaps and leaves three of 0.5 s. The last case would scale to 1.2,
    // but the factor is held at one half.
    const std::vector<Case> cases = {
        {"median beat", halfSeconds, {user(3, 3)}, 120},
        {"anchors 8 s apart do not scale", halfSeconds, {user(10, 10), user(18, 19)}, 120},
        {"12 s apart with tab times 11 s apart scale by 11/12", halfSeconds, {user(10, 10), user(22, 21)}, 110},
        {"a median gap of 0.01 s is raised to 0.05 s", test::evenTimes(20, 0, 0.01), {user(0, 0)}, 1200},
        {"the upper of two middle gaps", {0, 1, 3, 6, 10}, {user(0, 0)}, 20},
        {"gaps that are not numbers are passed over", {0, 0.5, NAN, 1.5, 2.0, 2.5}, {user(0, 0)}, 120},
        {"no gap", {1}, {user(0, 0)}, 1200},
        {"a ratio beyond the map's slope limit", halfSeconds, {user(0, 0), user(100, 1)}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(SyncPointFill::tempoHint(c.tabBeats, c.anchors), c.tempo, 1e-9);
    }
}

TEST(SyncPointFill, BrokenListsFromThePageStayInBounds) {
    auto repeated = test::evenTimes(120, 0, 0.5);
    repeated.insert(repeated.begin() + 30, repeated.begin() + 20, repeated.begin() + 40);
    auto holes = test::evenTimes(120, 0, 0.5);
    holes[0] = holes[50] = holes[119] = NAN;
    holes[60] = INFINITY;
    auto shuffled = test::evenTimes(120, 0, 0.5);
    std::reverse(shuffled.begin() + 10, shuffled.begin() + 70);
    const std::vector<float> flux(6000, 1.0F);
    for (const auto& tabBeats : {repeated, holes, shuffled, std::vector<double>(120, 3.0), std::vector<double>(120, NAN)}) {
        // The second list has a pin without a recording time beside a usable one. In the third the
        // pins cross: the later one in the recording is the earlier one in the tab.
        for (const auto& points : {std::vector<SyncPoint>{}, std::vector<SyncPoint>{user(20, 19), user(NAN, 30)},
                                   std::vector<SyncPoint>{user(5, 60), user(50, 2)}}) {
            const auto result = SyncPointFill::fit(points, tabBeats, {{"drums", {NAN, 3, 2, 2, INFINITY, -1}}},
                                                   pulseEnvelope(), {{"drums", flux}}, 0);
            // Returning nothing is an accepted answer to such input; points that do come back must
            // be finite.
            if (!result) continue;
            for (const auto& p : *result) {
                EXPECT_TRUE(std::isfinite(p.audioTime));
                EXPECT_TRUE(std::isfinite(p.tabTime));
            }
        }
    }
}
