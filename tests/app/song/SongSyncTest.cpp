// The song screen's sync over a fake notation page, a temporary library and an alignment whose
// answers the test gives: time maps and their undo, the fill and the line-up runs, tap-the-note sync
// and its adjustment, the Sync control and the sync editor's host wiring, and runs that outlive the
// screen.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <QPromise>

#include "app/account/Analytics.h"
#include "app/alignment/SyncEditor.h"
#include "app/notation/TabController.h"
#include "app/playback/StemPlayer.h"
#include "app/song/sync/SongSync.h"
#include "app/song/sync/SyncLabels.h"
#include "app/web/YouTubeVideoController.h"
#include "core/WholeFile.h"
#include "tests/app/song/TransportScene.h"

namespace harmolade {
namespace {

// A future that the test completes by hand. The promise sits behind a shared_ptr because QPromise
// cannot be copied, and because the records holding it move about when their vector grows: the
// copy that resolves still completes the future the code under test is waiting on.
template <class T>
struct Pending {
    std::shared_ptr<QPromise<T>> promise = std::make_shared<QPromise<T>>();
    // The result has to go in between start and finish, since QPromise ignores a result added once
    // it is finished. One Pending therefore answers one call, and the tests settle the scene
    // afterwards before they look at the outcome.
    void resolve(T value) {
        promise->start();
        promise->addResult(std::move(value));
        promise->finish();
    }
};

// The alignment's three calls, held until the test answers them.
struct ScriptedAlignment {
    // Keeps the map the fill was started from, so a test can tell whether a refill worked on the
    // current map or on an older one.
    struct FillCall {
        TabTimeMap map;
        Pending<SongAlignment::Points> pending;
    };
    // Of the stems only their presence is kept. That is enough to tell a tap on a song with ready
    // stems from one without.
    struct SnapCall {
        bool withStems = false;
        double time = 0;
        float rate = 0;
        Pending<SyncSnapper::Snap> pending;
    };
    std::vector<FillCall> fills;
    std::vector<Pending<std::optional<TabAligner::Result>>> lineUps;
    std::vector<SnapCall> snaps;

    // The lambdas capture this, so the object must stay in place and outlive each screen that uses
    // the seam. A call appends its record and returns the future of its own promise, so calls
    // queue in the order they were made and the test may answer them in another order.
    SongAlignment seam() {
        SongAlignment alignment;
        // Beats, onsets and stems are taken but not recorded; what the page answered can be seen
        // only by a fill call turning up at all.
        alignment.fill = [this](const TabTimeMap& map, std::vector<double>, PartOnsets, StemFiles) {
            fills.push_back({map, {}});
            return fills.back().pending.promise->future();
        };
        alignment.lineUp = [this](StemFiles, PartOnsets) {
            lineUps.emplace_back();
            return lineUps.back().promise->future();
        };
        alignment.snap = [this](const std::optional<StemFiles>& stems, double time, float rate) {
            snaps.push_back({stems.has_value(), time, rate, {}});
            return snaps.back().pending.promise->future();
        };
        return alignment;
    }
};

SyncPoint userPoint(double audio, double tab) { return SyncPoint::make(audio, tab); }
// The third argument is the bar, left out here, and the fourth marks the point as automatic. The
// fill replaces such points with its new ones, while those from userPoint count as pins and stay.
SyncPoint autoPoint(double audio, double tab) { return SyncPoint::make(audio, tab, std::nullopt, true); }

// Members go in reverse order of declaration, so the screen is destroyed first and the alignment
// and the scene it uses outlive it. Keep `screen` last. Tests that check what goes on without a
// screen reset it themselves.
class SongSyncTest : public ::testing::Test {
protected:
    SongSyncTest() {
        scene.adjustEnv = [this](SongScreenEnv& env) { env.alignment = alignment.seam(); };
    }

    // The song opened, its tab loaded in the page with one track unless `loadTab` is false.
    SongScreen& open(const std::function<void(Song&)>& adjust = {}, bool loadTab = true) {
        // A new song is added at each call, so a loop over cases starts from a fresh record. The
        // records in `alignment` are not cleared, and the earlier screen is destroyed only once
        // the new one has been opened.
        song = scene.addLongSong(adjust);
        screen = scene.open(song.id);
        if (loadTab) loadTrack();
        scene.settle();
        return *screen;
    }
    void loadTrack() {
        scene.page().post(R"({"type":"loaded","title":"T","barCount":1,"tracks":[{"index":0}]})");
        scene.page().post(R"({"type":"rendered","tracks":[0]})");
        scene.settle();
        // The practice part asks for the tab's bars as tracks arrive and are shown; a tab without
        // bars ends each of those preparations.
        auto& questions = scene.page().questions;
        // Erasing yields the next position, so the walk goes on while matching questions leave the
        // list. Questions with other scripts stay open for answer() to find.
        for (auto it = questions.begin(); it != questions.end();) {
            if (!it->script.contains(QStringLiteral("barTimes"))) {
                ++it;
                continue;
            }
            auto question = std::move(*it);
            it = questions.erase(it);
            question.answer(QVariant(QStringLiteral("[]")));
        }
        scene.settle();
    }
    SongSync& sync() { return *screen->sync(); }
    TabController& tab() { return *screen->tab(); }
    Song stored() { return scene.stored(song.id); }
    // A missing notice reads as an empty string here, so comparing with "" is how the tests check
    // that none is shown.
    QString note() { return screen->note().value_or(QString()); }
    // Answers the open page question whose script holds `part`.
    bool answer(const QString& part, const QString& value) {
        // Settling first lets work still waiting in the event loop put its question to the page.
        // The settle after the answer lets the asking code go on, so a follow-up question is open
        // by the next call.
        scene.settle();
        auto& questions = scene.page().questions;
        for (auto it = questions.begin(); it != questions.end(); ++it) {
            if (!it->script.contains(part)) continue;
            // Moved out and erased before it is answered, because the answer can set off another
            // question and change the list. The method returns straight after, so only the first
            // match is answered.
            auto question = std::move(*it);
            questions.erase(it);
            question.answer(QVariant(value));
            scene.settle();
            return true;
        }
        // Each question still open is reported as a failure of its own. With an empty list nothing
        // is reported and the result is just false, so EXPECT_FALSE(answer(...)) checks that the
        // page is being asked nothing at all, not merely that `part` is missing.
        for (const auto& question : questions) ADD_FAILURE() << "open: " << question.script.toStdString();
        return false;
    }
    // Answers the fill's two page questions: 12 beats and a few guitar onsets.
    void answerFillQuestions() {
        // The order matters, as the onsets are looked for only after the beats have been answered
        // and settled. The 100000 in the second pattern keeps it apart from the line-up's onset
        // question, which is matched by its 60.
        ASSERT_TRUE(answer("beatTimes", "[0,0.5,1,1.5,2,2.5,3,3.5,4,4.5,5,5.5]"));
        ASSERT_TRUE(answer("noteOnsets(100000", R"({"guitar":[1,2,3]})"));
    }
    void resolveFill(std::size_t index, SongAlignment::Points points) {
        // Stops this helper rather than indexing past the end when the expected fill was not
        // started. `points` may be nullopt, for a fill that came to nothing.
        ASSERT_LT(index, alignment.fills.size());
        alignment.fills[index].pending.resolve(std::move(points));
        scene.settle();
    }
    void lineUpAnswered(std::optional<TabAligner::Result> result) {
        ASSERT_TRUE(answer("noteOnsets(60", R"({"guitar":[1,2,3]})"));
        // Exactly one line-up may have been recorded by now, so a test that runs several has to
        // clear `lineUps` in between.
        ASSERT_EQ(alignment.lineUps.size(), 1u);
        alignment.lineUps.back().resolve(result);
        scene.settle();
    }
    // Counts over the page's whole life, so a test takes the number before a change and compares
    // it with the number after.
    int setTimeScripts() const { return int(scene.page().runs.filter(QStringLiteral("Melodrasco.setTime(")).size()); }

    test::TransportScene scene;
    ScriptedAlignment alignment;
    Song song;
    std::unique_ptr<SongScreen> screen;
};

// ---- the time map ----

TEST_F(SongSyncTest, UndoKeepsThirtyMapsAndAnUnchangedApplyStillSavesAndMovesTheCursor) {
    open();
    // Each apply stores the map it replaces. Offsets 1 to 31 therefore push 0.5, 1, 2 and so on up
    // to 30, which is 31 entries; the limit of 30 drops 0.5 and leaves 1 to 30, with 31 as the map
    // in effect.
    for (int i = 1; i <= 31; ++i) sync().applyTimeMap(TabTimeMap({}, double(i)), true);
    ASSERT_EQ(sync().syncUndo().size(), 30u);
    EXPECT_EQ(sync().syncUndo().front().offset(), 1.0) << "the oldest, the fixture's 0.5, went";
    EXPECT_EQ(sync().syncUndo().back().offset(), 30.0);

    const int scripts = setTimeScripts();
    // The same map once more adds no undo entry, as undoing it would change nothing, yet the page
    // gets one more setTime script and the song still holds 31.
    sync().applyTimeMap(TabTimeMap({}, 31.0), true);
    EXPECT_EQ(sync().syncUndo().size(), 30u);
    EXPECT_EQ(setTimeScripts(), scripts + 1);
    EXPECT_EQ(stored().tabOffset, 31.0);

    // Takes the newest entry, 30, off the list, puts it into effect and stores it. The undone 31
    // is not pushed in its place, so 29 entries are left.
    sync().undoSyncChange();
    EXPECT_EQ(tab().timeMap().offset(), 30.0);
    EXPECT_EQ(stored().tabOffset, 30.0);
    EXPECT_EQ(note(), "Sync change undone.");
    EXPECT_EQ(sync().syncUndo().size(), 29u);
}

// Works on a bare Song, without a screen. The source stays automatic only if it was automatic
// before and the new map holds no user point; the other rows end as manual. A map without points
// leaves syncPoints unset instead of holding an empty list.
TEST(SongSetTimeMap, OffsetSourceAndPointsFollowTheRule) {
    using Source = Song::OffsetSource;
    struct Case {
        const char* name;
        std::optional<Source> before;
        std::vector<SyncPoint> points;
        std::optional<Source> after;
    };
    const std::vector<Case> cases = {
        {"automatic points over automatic", Source::automatic, {autoPoint(1, 2), autoPoint(5, 6)}, Source::automatic},
        {"a user point over automatic", Source::automatic, {autoPoint(1, 2), userPoint(5, 6)}, Source::manual},
        {"automatic points without a source", std::nullopt, {autoPoint(1, 2)}, Source::manual},
        {"automatic points over notFound", Source::notFound, {autoPoint(1, 2)}, Source::manual},
        {"an offset alone over automatic", Source::automatic, {}, Source::automatic},
    };
    for (const auto& c : cases) {
        Song song;
        song.offsetSource = c.before;
        song.setTimeMap(TabTimeMap(c.points, 1.25));
        EXPECT_EQ(song.offsetSource, c.after) << c.name;
        EXPECT_EQ(song.tabOffset, 1.25) << c.name;
        EXPECT_EQ(song.syncPoints.has_value(), !c.points.empty()) << c.name;
    }
}

TEST_F(SongSyncTest, AMapWithoutPointsLeavesNoSyncPointsInSongJson) {
    open([](Song& s) { s.syncPoints = std::vector<SyncPoint>{userPoint(1, 1.5)}; });
    sync().applyTimeMap(TabTimeMap({}, 2.0), true);
    // The raw text is searched, so the key itself must be gone from the file and an empty list
    // under it would fail.
    const std::string text = readWholeFile(scene.folderOf(song) / "song.json").value();
    EXPECT_EQ(text.find("\"syncPoints\""), std::string::npos);
    EXPECT_EQ(stored().offsetSource, Song::OffsetSource::manual);
}

TEST_F(SongSyncTest, AMapTheSongFileCannotHoldStaysInEffect) {
    open();
    // JSON has no infinity, so a point at an infinite audio time cannot be written. The map must
    // still drive the cursor, while the stored song goes on having no points.
    const TabTimeMap broken({userPoint(std::numeric_limits<double>::infinity(), 1)}, 0.5);
    sync().applyTimeMap(broken, true);
    EXPECT_EQ(tab().timeMap(), broken);
    EXPECT_EQ(stored().syncPoints, std::nullopt);
}

// ---- the fill ----

TEST_F(SongSyncTest, FillNeedsReadyStemsAndATab) {
    // Each round takes away one thing the fill needs, first the ready stems and then the tab file.
    // The request must end at once, without marking a run as started and without a question to the
    // page.
    for (const auto& adjust : std::vector<std::function<void(Song&)>>{
             [](Song& s) { s.stemsReady = false; }, [](Song& s) { s.tabFileName.reset(); }}) {
        open(adjust);
        sync().fillSyncPoints(true);
        EXPECT_FALSE(sync().fillingSyncPoints());
        scene.settle();
        EXPECT_FALSE(answer("beatTimes", "[]"));
    }
}

TEST_F(SongSyncTest, RequestsDuringAFillRunOneQuietRefill) {
    open([](Song& s) { s.syncPoints = std::vector<SyncPoint>{userPoint(10, 10.5)}; });
    sync().fillSyncPoints(true);
    // The first request started the run. This one and the two after it only set the pending flag,
    // so together they lead to one more run and not to three.
    sync().fillSyncPoints(true);
    sync().fillSyncPoints(true);
    sync().fillSyncPoints(true);
    EXPECT_TRUE(sync().refillPending());
    answerFillQuestions();
    ASSERT_EQ(alignment.fills.size(), 1u);
    resolveFill(0, std::vector<SyncPoint>{autoPoint(10.9, 11.4), autoPoint(20, 20.6)});

    EXPECT_EQ(note(), "Synced through the rest of the song");
    // Merged with a gap of 1 s: the point 0.9 s from the pin goes; the pin stays.
    const auto& points = tab().timeMap().points();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], userPoint(10, 10.5));
    EXPECT_EQ(points[1], autoPoint(20, 20.6));
    EXPECT_EQ(stored().syncPoints, points);
    // The fill changed the map without an undo entry. Undo therefore steps back over changes
    // applied with undo and takes the fill's points along with them.
    EXPECT_TRUE(sync().syncUndo().empty());

    // One more run, announce false: its points come back without a notice.
    EXPECT_TRUE(sync().fillingSyncPoints());
    EXPECT_FALSE(sync().refillPending());
    // Puts up an unrelated notice, so that the quiet run can be recognised by leaving it in place.
    screen->showNote("other");
    answerFillQuestions();
    ASSERT_EQ(alignment.fills.size(), 2u);
    resolveFill(1, std::vector<SyncPoint>{autoPoint(30, 30.6)});
    EXPECT_EQ(note(), "other");
    EXPECT_EQ(tab().timeMap(), TabTimeMap({userPoint(10, 10.5), autoPoint(30, 30.6)}, 0.5))
        << "the new automatic points replace the old";
    EXPECT_FALSE(sync().fillingSyncPoints());
    EXPECT_EQ(alignment.fills.size(), 2u);
}

TEST_F(SongSyncTest, AFillWhoseMapChangedMeanwhileIsDroppedButTheRefillRuns) {
    open();
    sync().fillSyncPoints(false);
    answerFillQuestions();
    // Asked for while the first run waits for its answer, so a refill is due whatever becomes of
    // that answer.
    sync().fillSyncPoints(false);
    const TabTimeMap tapped({userPoint(5, 5.2)}, 0.5);
    sync().applyTimeMap(tapped, true);
    // This run started from offset 0.5 without points, but `tapped` is in effect by now. Merging
    // the answer would mix points worked out for another map into it, so it is dropped.
    resolveFill(0, std::vector<SyncPoint>{autoPoint(20, 20.6)});
    EXPECT_EQ(tab().timeMap(), tapped);
    answerFillQuestions();
    ASSERT_EQ(alignment.fills.size(), 2u);
    // The refill takes the map at its own start, which is why it sees the pin at 5 that the first
    // run missed.
    EXPECT_EQ(alignment.fills[1].map, tapped);
}

TEST_F(SongSyncTest, AnAnnouncedFillWithNothingOrAnEmptyListShowsNoNotice) {
    open();
    sync().fillSyncPoints(true);
    answerFillQuestions();
    // nullopt and the empty list further down end alike: the run is over, the map stays at offset
    // 0.5 without points, and the requested announcement is left out.
    resolveFill(0, std::nullopt);
    EXPECT_EQ(note(), "");
    EXPECT_FALSE(sync().fillingSyncPoints());

    sync().fillSyncPoints(true);
    answerFillQuestions();
    resolveFill(1, std::vector<SyncPoint>{});
    EXPECT_EQ(note(), "");
    EXPECT_EQ(tab().timeMap(), TabTimeMap({}, 0.5));
}

// ---- the line-up ----

TEST_F(SongSyncTest, ALineUpAtTheThresholdStoresItsOffsetAndFillsQuietly) {
    open();
    sync().lineUpAutomatically(false);
    EXPECT_TRUE(sync().autoSyncing());
    // The second value decides. 0.3 is accepted here and 0.29 is refused in the next test, so the
    // limit itself still counts as sure.
    lineUpAnswered(TabAligner::Result{2.25, 0.3});
    EXPECT_EQ(tab().timeMap(), TabTimeMap({}, 2.25));
    EXPECT_EQ(stored().tabOffset, 2.25);
    EXPECT_EQ(stored().offsetSource, Song::OffsetSource::automatic);
    EXPECT_EQ(note(), "Tab synced to the recording");
    EXPECT_FALSE(sync().autoSyncing());
    EXPECT_TRUE(sync().syncUndo().empty());
    // The line-up starts this fill itself and unannounced, so the line-up's notice is still
    // showing once the fill's points have arrived.
    EXPECT_TRUE(sync().fillingSyncPoints());
    answerFillQuestions();
    resolveFill(0, std::vector<SyncPoint>{autoPoint(20, 22)});
    EXPECT_EQ(note(), "Tab synced to the recording");
}

TEST_F(SongSyncTest, AnUnsureLineUpMarksTheSongNotFound) {
    open();
    sync().lineUpAutomatically(true);
    // The offset 2.25 is thrown away with the unsure result: the map keeps 0.5, no fill follows,
    // and only the source changes.
    lineUpAnswered(TabAligner::Result{2.25, 0.29});
    EXPECT_EQ(tab().timeMap(), TabTimeMap({}, 0.5));
    EXPECT_EQ(stored().offsetSource, Song::OffsetSource::notFound);
    EXPECT_EQ(note(), "Couldn't sync automatically. Use Sync to line it up.");
    EXPECT_FALSE(sync().autoSyncing());
    EXPECT_FALSE(sync().fillingSyncPoints());
}

TEST_F(SongSyncTest, AnAnnouncedLineUpDropsThePinsAndTheSilentOneKeepsThem) {
    const std::vector<SyncPoint> pins{userPoint(4, 4.5), userPoint(8, 8.5), userPoint(12, 12.5)};
    for (const bool announce : {true, false}) {
        open([&](Song& s) { s.syncPoints = pins; });
        sync().lineUpAutomatically(announce);
        lineUpAnswered(TabAligner::Result{1.0, 0.8});
        EXPECT_EQ(tab().timeMap().points().size(), announce ? 0u : 3u) << announce;
        EXPECT_EQ(stored().syncPoints.has_value(), !announce) << announce;
        // lineUpAnswered expects a single recorded line-up, and the records survive the opening of
        // the next screen.
        alignment.lineUps.clear();
    }
}

TEST_F(SongSyncTest, ALineUpWithoutOnsetsEndsSilentlyAndASecondRequestIsDropped) {
    open();
    sync().lineUpAutomatically(true);
    sync().lineUpAutomatically(true);
    // With no onsets there is nothing to line up, so the aligner is not called. The source stays
    // unset, unlike after an unsure result, which marks the song notFound.
    ASSERT_TRUE(answer("noteOnsets(60", R"({"guitar":[]})"));
    EXPECT_FALSE(answer("noteOnsets(60", "{}"));
    EXPECT_TRUE(alignment.lineUps.empty());
    EXPECT_FALSE(sync().autoSyncing());
    EXPECT_EQ(note(), "");
    EXPECT_EQ(stored().offsetSource, std::nullopt);
}

TEST_F(SongSyncTest, TheSilentLineUpRunsOnlyForANeverAlignedSongWithTracks) {
    struct Case {
        const char* name;
        std::function<void(Song&)> adjust;
        bool runs;
    };
    // Never aligned means offset 0, no source and no points, all at once. The next three rows each
    // break one of these conditions, and the last one takes away the stems.
    const std::vector<Case> cases = {
        {"never aligned", [](Song& s) { s.tabOffset = 0; }, true},
        {"offset 0 set by hand", [](Song& s) { s.tabOffset = 0, s.offsetSource = Song::OffsetSource::manual; }, false},
        {"an offset", [](Song& s) { s.tabOffset = 0.5; }, false},
        {"sync points", [](Song& s) { s.tabOffset = 0, s.syncPoints = std::vector<SyncPoint>{userPoint(1, 1)}; }, false},
        {"stems not ready", [](Song& s) { s.tabOffset = 0, s.stemsReady = false; }, false},
    };
    for (const auto& c : cases) {
        open(c.adjust, false);
        // Asked before the page has reported tracks, so nothing may start yet. The test does not
        // ask again: in the first row the arrival of the tracks alone starts the run.
        sync().lineUpIfNeverSynced();
        EXPECT_FALSE(sync().autoSyncing()) << c.name << ": no tracks yet";
        loadTrack();
        EXPECT_EQ(sync().autoSyncing(), c.runs) << c.name;
    }
}

// ---- tap the note ----

class TapSyncTest : public SongSyncTest {
protected:
    // Armed at 10.3 s; the page reports the note at tab 23.45 s in bar 7; the snap answers 10.03 s.
    void tap(std::optional<int> bar = 7) {
        open();
        // The player has to stand at 10.3 before arming, because arming takes the player's time as
        // the moment to be matched with the tapped note.
        screen->player()->seek(10.3);
        sync().startTapSync();
        ASSERT_EQ(tab().syncAudioTime(), 10.3);
        // Copied before the tap, as the map that undo must restore and that nudges start from.
        before = tab().timeMap();
        sync().handleSyncTap(10.3, 23.45, bar);
        ASSERT_EQ(alignment.snaps.size(), 1u);
        EXPECT_TRUE(alignment.snaps[0].withStems);
        alignment.snaps[0].pending.resolve({10.03, {10.00, 10.02, 10.40}});
        scene.settle();
    }
    TabTimeMap before;
};

TEST_F(TapSyncTest, ATapPinsTheSnappedTimeAndOpensTheAdjustment) {
    tap();
    // Pinning the same point into a copy of the earlier map gives the expected result, so the test
    // follows TabTimeMap's own rules for pinning.
    const SyncPoint point{10.03, 23.45, 7, std::nullopt};
    TabTimeMap expected = before;
    expected.pin(point, 1.5);
    EXPECT_EQ(tab().timeMap(), expected);
    EXPECT_EQ(stored().syncPoints, expected.points());
    EXPECT_EQ(stored().offsetSource, Song::OffsetSource::manual);
    ASSERT_TRUE(sync().adjusting());
    EXPECT_EQ(sync().adjusting()->mapBefore, before);
    // The point counts bars from 0 and the text from 1, so bar 7 reads as "Bar 8".
    EXPECT_EQ(sync().adjustmentText(), "Bar 8 synced. Does the cursor land on it?");
    EXPECT_EQ(sync().syncUndo().size(), 1u);
    EXPECT_TRUE(screen->player()->isPlaying() || screen->player()->isCountingIn()) << "replays with its count-in";
}

TEST_F(TapSyncTest, EarlierAndLaterMoveToTheNeighbouringOnsets) {
    tap();
    sync().nudgeSync(-1);
    // 10.03 less the plain step of 0.05 s gives 9.98. The onsets at 10.02 and 10.00 lie only 0.01
    // and 0.03 s away and are passed over as too close to move to.
    EXPECT_DOUBLE_EQ(sync().adjusting()->point.audioTime, 9.98) << "no onset lies before 10.00";
    EXPECT_DOUBLE_EQ(tab().timeMap().points().front().audioTime, 9.98);
    EXPECT_EQ(SongSync::nudgeTarget(10.03, +1, sync().adjusting()->onsets), 10.40);
    sync().nudgeSync(+1);
    sync().nudgeSync(+1);
    EXPECT_DOUBLE_EQ(sync().adjusting()->point.audioTime, 10.40);
    EXPECT_EQ(tab().timeMap().points().size(), 1u) << "each nudge starts again from the map before the tap";
    EXPECT_EQ(sync().syncUndo().size(), 1u) << "nudges make no undo entry";
    // Without onsets the step is 0.05 s either way, held at the start of the recording: 0.02 -
    // 0.05 would be negative and becomes 0.
    EXPECT_EQ(SongSync::nudgeTarget(0.02, -1, {}), 0.0);
    EXPECT_NEAR(SongSync::nudgeTarget(10.05, -1, {}), 10.0, 1e-12);
    EXPECT_NEAR(SongSync::nudgeTarget(10.05, +1, {}), 10.10, 1e-12);
}

TEST_F(TapSyncTest, UndoRestoresTheMapBeforeAndDoneFillsWithAnnounce) {
    tap();
    // Undoing from the adjustment also removes the tap's undo entry. Left in the list, it would
    // offer to restore the map that is already in effect.
    sync().undoSyncTap();
    EXPECT_EQ(tab().timeMap(), before);
    EXPECT_TRUE(sync().syncUndo().empty());
    EXPECT_FALSE(sync().adjusting());

    alignment.snaps.clear();
    // Without a bar the question speaks of the note instead of naming a bar.
    sync().handleSyncTap(10.3, 23.45, std::nullopt);
    alignment.snaps[0].pending.resolve({10.03, {}});
    scene.settle();
    EXPECT_EQ(sync().adjustmentText(), "Synced. Does the cursor land on the note?");
    sync().finishSyncChange();
    EXPECT_FALSE(sync().adjusting());
    answerFillQuestions();
    resolveFill(0, std::vector<SyncPoint>{autoPoint(30, 43.4)});
    EXPECT_EQ(note(), "Synced through the rest of the song");

    // One undo takes back the tap and the fill together: the fill made no entry of its own, so the
    // newest entry is the map before the tap.
    sync().undoSyncChange();
    EXPECT_EQ(tab().timeMap(), before);
    EXPECT_EQ(note(), "Sync change undone.");
}

TEST_F(SongSyncTest, ReplayStartsOneAndAHalfSecondsTimesTheRateBeforeThePoint) {
    open();
    screen->player()->setRate(0.5F);
    // The lead is 1.5 s times the rate of 0.5, so 0.75 s. Starting at 0.5 - 0.75 would be before
    // the recording, so playback starts at 0.
    sync().replaySync(0.5);
    EXPECT_EQ(screen->player()->currentTime(), 0.0);
    EXPECT_TRUE(screen->player()->isCountingIn() || screen->player()->isPlaying());
}

TEST_F(SongSyncTest, WithoutStemsATapMovesBackAQuarterSecondAndNudgesStepByAHundredthTimesFive) {
    open([](Song& s) { s.stemsReady = false; });
    // The open screen already has its alignment, so this does not reach it and the tap below is
    // still recorded by the script.
    scene.adjustEnv = {};
    // The application's snap answers at once without stems.
    const SongAlignment real = SongAlignment::real();
    const auto snap = real.snap(std::nullopt, 10.3, 1.0F);
    EXPECT_NEAR(snap.result().time, 10.05, 1e-12);
    EXPECT_TRUE(snap.result().onsets.empty());

    sync().handleSyncTap(10.3, 23.45, 7);
    ASSERT_EQ(alignment.snaps.size(), 1u);
    EXPECT_FALSE(alignment.snaps[0].withStems);
    // Feeds the real answer, 10.05 without onsets, into the scripted call. One nudge earlier then
    // takes the plain 0.05 s step to 10.0.
    alignment.snaps[0].pending.resolve(snap.result());
    scene.settle();
    sync().nudgeSync(-1);
    EXPECT_NEAR(sync().adjusting()->point.audioTime, 10.0, 1e-12);
}

TEST_F(SongSyncTest, BadTapsFromThePageArePinnedNowhere) {
    open();
    // A NaN audio time and an infinite tab time are refused before the snap is asked, so nothing
    // is left waiting.
    sync().handleSyncTap(std::nan(""), 3, 1);
    sync().handleSyncTap(3, std::numeric_limits<double>::infinity(), 1);
    EXPECT_TRUE(alignment.snaps.empty());
    // Both times are usable here, so only the impossible bar is dropped and the point is pinned
    // without one.
    sync().handleSyncTap(3, 4, -5);
    alignment.snaps[0].pending.resolve({2.8, {}});
    scene.settle();
    EXPECT_EQ(sync().adjusting()->point.bar, std::nullopt);
}

// ---- the control ----

TEST_F(SongSyncTest, TheControlArmsOpensTheEditorAndOffersUndo) {
    open();
    screen->player()->play();
    // Arming stops the playback, so the player stands still at the time that the note is matched
    // with.
    sync().syncButtonTapped();
    EXPECT_FALSE(screen->player()->isPlaying());
    EXPECT_TRUE(sync().isArmed());
    sync().cancelTapSync();

    sync().syncButtonLongPressed();
    EXPECT_TRUE(sync().showingSyncEditor());
    EXPECT_FALSE(sync().isArmed());
    ASSERT_FALSE(scene.analytics.events().empty());
    EXPECT_EQ(scene.analytics.events().back(), "sync_editor_opened");
    sync().syncButtonTapped();  // the release that ends the long press
    EXPECT_FALSE(sync().isArmed());
    sync().editor()->done();
    EXPECT_FALSE(sync().showingSyncEditor());
    sync().syncButtonTapped();
    EXPECT_TRUE(sync().isArmed());

    // Arming, cancelling and an editor closed without a change leave nothing to undo; the entry
    // comes only with the map applied next.
    EXPECT_FALSE(sync().canUndoSyncChange());
    sync().applyTimeMap(TabTimeMap({}, 3), true);
    EXPECT_TRUE(sync().canUndoSyncChange());
    EXPECT_EQ(lineUpOnWaveformLabel().title, "Line up on the waveform");
    EXPECT_EQ(undoSyncChangeLabel(), (MenuLabel{"Undo sync change", "arrow.uturn.backward"}));
    EXPECT_EQ(SongSync::texts().value("tapTheNote").toString(), "Click the note you just heard");
}

TEST_F(SongSyncTest, TheWaveformNeedsARecordingAndReadyStems) {
    // The recording is there and only the stems are missing, so the notice asks for patience. A
    // song with only a video gets another one, checked in the next test.
    open([](Song& s) { s.stemsReady = false; });
    sync().lineUpOnWaveform();
    EXPECT_EQ(note(), "The waveform is ready once the song is.");
    EXPECT_FALSE(sync().showingSyncEditor());
}

TEST_F(SongSyncTest, AVideoOnlyTapSyncPausesTheVideoAndTakesItsTime) {
    // Without an audio file the video is the only clock, so pausing, the tap's time and the replay
    // all have to go to it and not to the stem player.
    open([](Song& s) {
        s.audioFileName.clear();
        s.youtubeID = "dQw4w9WgXcQ";
        s.stemsReady = false;
    });
    sync().lineUpOnWaveform();
    EXPECT_EQ(note(), "Lining up on the waveform works on your own copy of the song.");
    screen->video()->setCurrentTime(42.5);
    sync().startTapSync();
    EXPECT_EQ(screen->video()->scripts().last(), "pause()");
    EXPECT_EQ(tab().syncAudioTime(), 42.5);
    // 44.0 less the lead of 1.5 s at normal rate is 42.5, which the video gets as a seek.
    sync().replaySync(44.0);
    EXPECT_EQ(screen->video()->currentTime(), 42.5);
    EXPECT_TRUE(screen->video()->scripts().last().startsWith("seek(42.5"));
}

// ---- the editor's host ----

TEST_F(SongSyncTest, TheEditorCommitsWithUndoRefillsQuietlyAndStartsAfreshEachShowing) {
    open();
    sync().lineUpOnWaveform();
    SyncEditor* editor = sync().editor();
    ASSERT_NE(editor, nullptr);
    // The editor hands its points to the host, which applies them with an undo entry and starts a
    // fill without an announcement.
    editor->apply({userPoint(6, 6.5)}, true, 0.5);
    EXPECT_EQ(tab().timeMap(), TabTimeMap({userPoint(6, 6.5)}, 0.5));
    EXPECT_EQ(sync().syncUndo().size(), 1u);
    EXPECT_TRUE(sync().fillingSyncPoints());
    answerFillQuestions();
    resolveFill(0, std::vector<SyncPoint>{autoPoint(20, 20.5)});
    EXPECT_EQ(note(), "");

    editor->autoSync();
    EXPECT_TRUE(sync().autoSyncing());
    lineUpAnswered(TabAligner::Result{0.75, 0.9});
    EXPECT_EQ(tab().timeMap(), TabTimeMap({}, 0.75)) << "announced: the points went";

    // Closing gives up the editor, so the raw pointer taken above must not be used from here on.
    editor->done();
    EXPECT_FALSE(sync().showingSyncEditor());
    EXPECT_EQ(sync().editor(), nullptr);
    sync().lineUpOnWaveform();
    ASSERT_NE(sync().editor(), nullptr);
    // The editor's undo list is its own, apart from syncUndo(), and begins empty with the new
    // editor.
    EXPECT_TRUE(sync().editor()->undo().empty());
}

TEST_F(SongSyncTest, AttachingAnotherTabForgetsTheOldTabsMaps) {
    open();
    // Sets up both things the reset has to clear: an undo entry here and an open adjustment from
    // the tap below. Both hold maps in the old tab's times, which mean nothing on another tab.
    sync().applyTimeMap(TabTimeMap({}, 3), true);
    sync().handleSyncTap(3, 4, 1);
    alignment.snaps[0].pending.resolve({2.8, {}});
    scene.settle();
    sync().resetForNewTab();
    EXPECT_TRUE(sync().syncUndo().empty());
    EXPECT_FALSE(sync().adjusting());
    // With the list empty this does nothing, and no notice claims that a change was undone.
    sync().undoSyncChange();
    EXPECT_EQ(note(), "");
}

// ---- runs that outlive the screen ----

TEST_F(SongSyncTest, ClosingTheScreenDuringTheRunsLeavesOnlyTheLineUpsResult) {
    open();
    sync().handleSyncTap(3, 4, 1);
    sync().fillSyncPoints(true);
    answerFillQuestions();
    sync().lineUpAutomatically(true);
    ASSERT_TRUE(answer("noteOnsets(60", R"({"guitar":[1,2,3]})"));
    // Three runs are waiting at this point, the tap's snap, the fill and the line-up, and none of
    // them has a screen to report to any more.
    screen.reset();
    scene.settle();

    // The order of the answers is the point. The line-up stores offset 1.75 first, so the fill,
    // which began from 0.5, finds another map in the song and is dropped. The snap's answer pins
    // nothing.
    alignment.snaps[0].pending.resolve({2.8, {}});
    alignment.lineUps[0].resolve(TabAligner::Result{1.75, 0.9});
    alignment.fills[0].pending.resolve(std::vector<SyncPoint>{autoPoint(20, 21.75)});
    scene.settle();
    const Song after = stored();
    EXPECT_EQ(after.tabOffset, 1.75);
    EXPECT_EQ(after.offsetSource, Song::OffsetSource::automatic);
    EXPECT_EQ(after.syncPoints, std::nullopt) << "the fill's map was no longer the stored one";
}

TEST_F(SongSyncTest, AFillThatOutlivesTheScreenStoresItsPointsOverAnUnchangedMap) {
    open();
    sync().fillSyncPoints(false);
    answerFillQuestions();
    screen.reset();
    // Here the stored map is still the one the fill began from, so its points go into the library
    // although no screen is open.
    alignment.fills[0].pending.resolve(std::vector<SyncPoint>{autoPoint(20, 20.5)});
    scene.settle();
    EXPECT_EQ(stored().syncPoints, (std::vector<SyncPoint>{autoPoint(20, 20.5)}));
}

}  // namespace
}  // namespace harmolade
