// Alignment against known truth: a MIDI song rendered into stems after 5.37 s of silence, whose tab
// onsets and beats are the MIDI file's own times.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "app/alignment/SyncPointFillAsync.h"
#include "app/alignment/SyncSnapperAsync.h"
#include "tests/app/alignment/AwaitFuture.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/RenderedSong.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// The tab's onsets of its first 60 s, as the notation page hands them to the line-up.
PartOnsets firstMinute(const PartOnsets& onsets) {
    // A part gets its entry with its first onset under 60 s, so a part that enters later is absent
    // from the result, not present with an empty list.
    PartOnsets limited;
    for (const auto& [part, times] : onsets)
        for (const double t : times)
            if (t < 60) limited[part].push_back(t);
    return limited;
}

// Used only for the printed figures; the tests check each point on its own. Gives 0 when there are
// no points.
double worstError(const std::vector<SyncPoint>& points, const RenderedSong& song) {
    double worst = 0;
    for (const auto& p : points) worst = std::max(worst, std::fabs(p.audioTime - song.audioTime(p.tabTime)));
    return worst;
}

// The check sits in SetUp so that it comes before each test body, where the song is first asked
// for.
struct RenderedSongAlignment : ::testing::Test {
    void SetUp() override {
        if (!canRenderSongs()) HARMOLADE_SKIP_WITHOUT_TOOL("fluidsynth and timgm6mb-soundfont are not installed");
    }
};

}  // namespace

TEST_F(RenderedSongAlignment, LineUpFindsTheSilenceBeforeTheFirstBar) {
    const RenderedSong& song = renderedSong();
    const auto result = SyncSnapper::lineUp(song.stems, firstMinute(song.onsets));
    ASSERT_TRUE(result);
    std::printf("line-up: offset %.3f s (truth -5.370), confidence %.3f\n", result->offset, result->confidence);
    // The offset is tab time minus recording time: tab 0 sounds at 5.37 s, so 0 - 5.37 = -5.37.
    EXPECT_NEAR(result->offset, -5.37, 0.03);
    EXPECT_GE(result->confidence, 0.3);
}

TEST_F(RenderedSongAlignment, GuitarNotesScoredOnOtherWithoutAGuitarStem) {
    const RenderedSong& song = renderedSong();
    // The guitar's audio is passed under the name "other" and no "guitar" stem is given, so the
    // guitar onsets have no stem of their own name to be scored on. The bass stem is there without
    // any bass onsets.
    const StemFiles stems{{"other", song.stems.at("guitar")}, {"bass", song.stems.at("bass")}};
    const auto result = SyncSnapper::lineUp(stems, firstMinute({{"guitar", song.onsets.at("guitar")}}));
    ASSERT_TRUE(result);
    std::printf("line-up on other: offset %.3f s, confidence %.3f\n", result->offset, result->confidence);
    EXPECT_NEAR(result->offset, -5.37, 0.03);
    EXPECT_GE(result->confidence, 0.3);
}

TEST_F(RenderedSongAlignment, FilledPointsLieOnTheBeats) {
    const RenderedSong& song = renderedSong();
    SyncPointFill::Cache cache;
    // No sync points, only the true offset: the fill starts from a map that is already right and
    // has to place points without pulling it off.
    const TabTimeMap lined({}, -5.37);
    const auto points = awaitResult(SyncPointFill::fill(cache, lined, song.beats, song.onsets, song.stems));
    ASSERT_TRUE(points);
    EXPECT_GE(points->size(), 35U) << "a point every 4 beats over most of 160 beats";
    std::printf("fill at tempo: %zu points, worst error %.4f s\n", points->size(), worstError(*points, song));
    for (const auto& p : *points) EXPECT_NEAR(p.audioTime, song.audioTime(p.tabTime), 0.03) << p.tabTime;
}

TEST_F(RenderedSongAlignment, FilledPointsFollowASlowerRecordingAroundAPin) {
    const RenderedSong& song = renderedSong({.lead = 5.37, .stretch = 1.02});
    SyncPointFill::Cache cache;
    // At 2 % slower, 40 s of tab take 40.8 s, so the pin lies 0.8 s later than the offset alone
    // would put it. The fill must follow the pin's evidence of drift on both sides of it.
    const SyncPoint pin = SyncPoint::make(song.audioTime(40.0), 40.0);
    const TabTimeMap map({pin}, -5.37);
    const auto points = awaitResult(SyncPointFill::fill(cache, map, song.beats, song.onsets, song.stems));
    ASSERT_TRUE(points);
    EXPECT_GE(points->size(), 35U);
    // The fill returns only the points it adds; a pin that was already in the map must not come
    // back as one of them.
    EXPECT_TRUE(std::none_of(points->begin(), points->end(), [&](const SyncPoint& p) { return p == pin; }));
    std::printf("fill 2 %% slower, one pin: %zu points, worst error %.4f s\n", points->size(), worstError(*points, song));
    for (const auto& p : *points) EXPECT_NEAR(p.audioTime, song.audioTime(p.tabTime), 0.03) << p.tabTime;
}

TEST_F(RenderedSongAlignment, ATapAfterAGuitarNoteSnapsBackOntoIt) {
    const RenderedSong& song = renderedSong();
    // Collected from all parts because a snap that misses the guitar note may land on another
    // instrument's note, which still counts as landing on a note.
    std::vector<double> everyNote;  // recording times of every part's notes
    for (const auto& [part, times] : song.onsets)
        for (const double t : times) everyNote.push_back(song.audioTime(t));

    // The guitar's entry after two bars' rest.
    const double first = song.audioTime(4.0);
    // The tap comes 0.3 s after the note, and the result must be within 0.02 s of it.
    EXPECT_NEAR(awaitResult(SyncSnapper::snap(song.stems, first + 0.3, 1.0F)).time, first, 0.02);

    // Every guitar note between 10 s and 70 s of tab time. A few strums that follow another strum
    // closely rise too little above its ringing and lose to the neighbouring eighth note (0.25 s
    // away), which the snap then lands on exactly.
    int count = 0, onTheNote = 0;
    for (const double tab : song.onsets.at("guitar")) {
        if (tab < 10 || tab > 70) continue;
        const double note = song.audioTime(tab);
        const auto snap = awaitResult(SyncSnapper::snap(song.stems, note + 0.3, 1.0F));
        EXPECT_TRUE(std::is_sorted(snap.onsets.begin(), snap.onsets.end()));
        const bool hit = std::fabs(snap.time - note) <= 0.02;
        // The note closest to where the snap landed, not to the tap. A snap that went to a
        // neighbour 0.25 s away is no hit, yet passes the check below because that neighbour is
        // then the nearest note.
        const double nearest = *std::min_element(everyNote.begin(), everyNote.end(), [&](double a, double b) {
            return std::fabs(a - snap.time) < std::fabs(b - snap.time);
        });
        EXPECT_NEAR(snap.time, nearest, 0.02) << "lands on a note: guitar note at tab " << tab;
        // A miss is printed and does not fail the test by itself; only the share of hits at the
        // end decides. The sign tells the direction, negative for a landing before the note.
        if (!hit) std::printf("snap: guitar note at tab %.2f landed %.3f s away\n", tab, snap.time - note);
        onTheNote += hit ? 1 : 0;
        ++count;
    }
    std::printf("snap: %d of %d guitar notes within 0.02 s\n", onTheNote, count);
    // Whole-number division rounds the bar down: of 50 notes 4750 / 100 = 47 must be hit, which
    // leaves room for three misses.
    EXPECT_GE(onTheNote, count * 95 / 100);
}
