// The sync editor without a window: its handles, commands, sources, waveform loads, texts and keys,
// against a recording host, a notation controller on a fake page and a player on the offline output.

#include <climits>
#include <cmath>
#include <semaphore>

#include <gtest/gtest.h>

#include "app/alignment/SyncEditor.h"
#include "app/shell/LongWork.h"
#include "app/shell/Theme.h"
#include "tests/app/alignment/SyncEditorFixture.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

using Source = SyncEditor::Source;

// Bars count from 0, so bar n starts at tab time 2n: tab 4 is index 2, the bar the editor titles
// "Bar 3". With a count of 0 the list is empty.
std::vector<TabBar> barsEvery2s(int count) {
    std::vector<TabBar> bars;
    for (int bar = 0; bar < count; ++bar) bars.push_back(TabBar{2.0 * bar, bar});
    return bars;
}

// The recording time comes first and the tab time second, the reverse of how a handle is looked
// up, which goes by tab time alone. The bar is the zero-based index, so user(2.5, 2, 1) pins the
// bar at tab 2 to recording 2.5.
SyncPoint user(double audio, double tab, std::optional<int> bar = std::nullopt) {
    return SyncPoint::make(audio, tab, bar);
}
SyncPoint automatic(double audio, double tab) { return SyncPoint::make(audio, tab, std::nullopt, true); }

// A flat waveform at 100 levels per second, so the default 60 s gives 6000 equal levels. Only the
// attacks, in seconds of the recording, can then make a difference to a nudge.
Waveform waveformWithAttacks(std::vector<double> attacks, double seconds = 60) {
    Waveform waveform;
    waveform.levels.assign(static_cast<std::size_t>(seconds * 100), 0.5F);
    waveform.attacks = std::move(attacks);
    return waveform;
}

}  // namespace

// ---- handles ----

TEST(SyncHandles, UserPointsPinTheirBarOrStandAlone) {
    // A handle reads as tab time, bar index, pinned. In the first case the handle keeps the bar's
    // own time 2 and not the point's 2.019, so a bar doesn't shift along the tab when it is
    // pinned. In the second case the bar's handle stays unpinned beside the new one.
    const struct {
        const char* name;
        std::vector<TabBar> bars;
        std::vector<SyncPoint> points;
        std::vector<Handle> handles;
    } cases[] = {
        {"a user point 0.019 s from a bar pins it",
         barsEvery2s(3),
         {user(5, 2.019)},
         {{0, 0, false}, {2, 1, true}, {4, 2, false}}},
        {"at 0.02 s it is its own handle, on no bar",
         barsEvery2s(3),
         {user(5, 2.02)},
         {{0, 0, false}, {2, 1, false}, {2.02, std::nullopt, true}, {4, 2, false}}},
        {"no bars and two user points: two pinned handles",
         {},
         {user(9, 5), user(7, 3)},
         {{3, std::nullopt, true}, {5, std::nullopt, true}}},
        {"an automatic point pins nothing and adds nothing",
         barsEvery2s(2),
         {automatic(1, 2), automatic(2, 3)},
         {{0, 0, false}, {2, 1, false}}},
        {"bars out of order come out sorted",
         {{4, 2}, {0, 0}, {2, 1}},
         {user(3, 1)},
         {{0, 0, false}, {1, std::nullopt, true}, {2, 1, false}, {4, 2, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The map's offset is 0 throughout and plays no part here: handles are placed in tab time,
        // so the points' recording times (5, 9, 7) leave no trace in the result.
        EXPECT_EQ(syncHandles::of(c.bars, TabTimeMap(c.points, 0)), c.handles);
    }
}

TEST(SyncHandles, TheSelectedHandleLiesWithinAMillisecond) {
    // The selection is kept as a tab time, not as an index or a handle, and is matched against the
    // current handles each time. 2.0009 is 0.9 ms from the handle at 2 and finds it; 2.0011 is 1.1
    // ms away and finds none.
    const std::vector<Handle> handles = {{0, 0, false}, {2, 1, true}};
    EXPECT_EQ(syncHandles::selected(handles, 2.0009), (Handle{2, 1, true}));
    EXPECT_EQ(syncHandles::selected(handles, 2.0011), std::nullopt);
    EXPECT_EQ(syncHandles::selected(handles, std::nullopt), std::nullopt);
}

// ---- opening ----

using SyncEditorTest = SyncEditorFixture;

TEST_F(SyncEditorTest, OpeningAsksForBarsAndBeatsTogetherThenLoadsTheWholeSong) {
    loadPlayer();
    // The player must be loaded and moved before the editor appears, because the first view is
    // taken from the play position. It begins 2 s earlier: 12.5 - 2 = 10.5.
    player->seek(12.5);
    makeEditor({}, true, waveformWithAttacks({1.0}));
    editor->appear();
    // Both questions are out before either is answered; the waveform waits for them.
    ASSERT_EQ(page->questions.size(), 2u);
    EXPECT_EQ(page->questions[0].script, "JSON.stringify(Melodrasco.barTimes())");
    EXPECT_EQ(page->questions[1].script, "JSON.stringify(Melodrasco.beatTimes())");
    EXPECT_TRUE(editor->showsProgress());
    EXPECT_EQ(*loads, 0);

    // The answers come in the order of the questions, bars and then beats. After the first alone
    // the load count must still be 0, which shows that the load waits for both.
    page->answer(pageBars(3));
    EXPECT_EQ(*loads, 0);
    page->answer(pageBeats(4));
    EXPECT_EQ(editor->bars(), barsEvery2s(3));
    EXPECT_EQ(editor->beats(), (std::vector<double>{0, 0.5, 1, 1.5}));
    EXPECT_DOUBLE_EQ(editor->viewStart(), 10.5);
    EXPECT_EQ(editor->pointsPerSecond(), 120);
    EXPECT_EQ(editor->source(), Source::mix);
    // The load runs on a worker and its answer comes back through the event loop, so the test has
    // to wait here. The load count and the progress state are settled only after that.
    ASSERT_TRUE(waitUntil([&] { return editor->hasWaveform(); }));
    EXPECT_EQ(*loads, 1);
    EXPECT_FALSE(editor->showsProgress());
    EXPECT_TRUE(editor->undo().empty());
}

TEST_F(SyncEditorTest, BarsThePageCannotGiveLeaveTheUserPointsAlone) {
    makeEditor();
    setMap({user(3, 5), automatic(4, 6)});
    // The first bar entry is well formed, yet one bad entry rejects the whole list, and so does
    // the string among the beats. Half a list of bars would put handles in some places and leave
    // gaps in others. The automatic point at tab 6 gives no handle either, so only the user point
    // is left.
    open(QStringLiteral(R"([{"time":0,"end":2,"bar":0}, "garbage"])"), QStringLiteral("[0, \"1\"]"));
    EXPECT_TRUE(editor->bars().empty());
    EXPECT_TRUE(editor->beats().empty());
    EXPECT_EQ(editor->handles(), (std::vector<Handle>{{5, std::nullopt, true}}));

    // A page that never answers: the questions are dropped, and the editor still opens.
    editor->appear();
    // One drop for each of the two questions that appearing asks.
    page->drop();
    page->drop();
    EXPECT_EQ(editor->handles(), (std::vector<Handle>{{5, std::nullopt, true}}));
}

TEST_F(SyncEditorTest, ACommittedMapShowsAtOnce) {
    makeEditor();
    open(pageBars(3));
    int changes = 0;
    // Connected only after opening, so that the signals of the opening itself aren't counted. The
    // test asks for at least one signal, since the exact number is no part of the rule.
    QObject::connect(editor.get(), &SyncEditor::changed, [&] { ++changes; });
    setMap({user(5, 2)});
    EXPECT_GT(changes, 0);
    EXPECT_EQ(editor->handles()[1], (Handle{2, 1, true}));
}

// ---- pinning, unpinning, nudging ----

TEST_F(SyncEditorTest, PinningStoresAUserPointAndSelectsIt) {
    makeEditor();
    open(pageBars(4));
    // Setting the map this way does not pass through the host's commits, so the count below starts
    // from the editor's own first edit.
    setMap({automatic(1, 2), automatic(4, 4)}, 1.0);

    editor->pin(handleAt(2), 2.5);
    ASSERT_EQ(host.commits.size(), 1u);
    EXPECT_TRUE(host.commits[0].refill);
    // The new point clears the automatic one within 0.2 s in tab time; the offset stays.
    EXPECT_EQ(tab->timeMap(), TabTimeMap({user(2.5, 2, 1), automatic(4, 4)}, 1.0));
    EXPECT_EQ(editor->selected(), 2.0);
    EXPECT_EQ(handleAt(2), (Handle{2, 1, true}));

    // Pinning the same bar again replaces its point.
    editor->pin(handleAt(2), 2.4);
    EXPECT_EQ(tab->timeMap().points(), (std::vector<SyncPoint>{user(2.4, 2, 1), automatic(4, 4)}));

    // A negative time stores 0.
    editor->pin(handleAt(4), -0.7);
    EXPECT_EQ(tab->timeMap().points().front(), user(0, 4, 2));
}

TEST_F(SyncEditorTest, PinHereAndUnpinCommitWithRefill) {
    makeEditor();
    open(pageBars(4));
    setMap({automatic(1, 2), automatic(3, 4)});

    // The automatic point at recording 3 becomes a user point at the same place, so the alignment
    // doesn't move. What changes is that the bar now counts as pinned and carries its index.
    editor->pinHere(handleAt(4));  // where the map puts it: recording 3
    ASSERT_EQ(host.commits.size(), 1u);
    EXPECT_TRUE(host.commits.back().refill);
    EXPECT_EQ(tab->timeMap().points(), (std::vector<SyncPoint>{automatic(1, 2), user(3, 4, 2)}));

    // Unpinning takes the user point out and does not bring back the automatic one that pinning
    // replaced. The handle at tab 4 survives because the bar itself provides it, which is why the
    // selection can stay.
    editor->unpin(handleAt(4));
    ASSERT_EQ(host.commits.size(), 2u);
    EXPECT_TRUE(host.commits.back().refill);
    EXPECT_EQ(tab->timeMap().points(), (std::vector<SyncPoint>{automatic(1, 2)}));
    EXPECT_EQ(editor->selected(), 4.0) << "unpinning keeps the selection";

    // Nothing to remove: no commit.
    editor->unpin(handleAt(2));
    EXPECT_EQ(host.commits.size(), 2u);
}

TEST(SyncEditorNudge, TargetsTheNearestAttackBetween15And600Ms) {
    const double a = 20;
    // An attack counts only if it lies on the side of the nudge and strictly between 15 and 600 ms
    // away; otherwise the target is 10 ms from a. In the third case 19.986 is 14 ms away and too
    // near, 20.1 is on the wrong side, and 19.8 is nearer than 19.5, so 19.8 wins.
    const struct {
        const char* name;
        int direction;
        std::vector<double> attacks;
        double target;
    } cases[] = {
        {"earlier: the nearer of two attacks past 15 ms", -1, {a - 0.300, a - 0.010}, a - 0.300},
        {"earlier: one too near, one too far: a 10 ms step", -1, {a - 0.700, a - 0.010}, a - 0.01},
        {"earlier: the latest attack before a - 15 ms", -1, {a - 0.5, a - 0.2, a - 0.014, a + 0.1}, a - 0.2},
        {"earlier: exactly 15 ms away is too near", -1, {a - 0.015}, a - 0.01},
        {"later: no attacks: a 10 ms step", 1, {}, a + 0.01},
        {"later: the first attack past 15 ms", 1, {a - 0.1, a + 0.010, a + 0.2, a + 0.4}, a + 0.2},
        {"later: exactly 600 ms away is too far", 1, {a + 0.6}, a + 0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(SyncEditor::nudgeTarget(a, c.direction, c.attacks), c.target);
    }
}

TEST_F(SyncEditorTest, NudgingPinsAtTheShownWaveformsAttackOrStepsWithoutOne) {
    // Bar 2 (tab 4) sits at recording 3.
    makeEditor({}, true, waveformWithAttacks({2.5, 2.99, 3.3}));
    // Without points the map is the offset alone: recording time = tab time - offset, here 4 - 1 =
    // 3.
    setMap({}, 1.0);
    open(pageBars(4));
    editor->nudge(handleAt(4), 1);  // the waveform is still on its way: a 10 ms step
    EXPECT_DOUBLE_EQ(tab->timeMap().points().at(0).audioTime, 3.01);
    ASSERT_TRUE(waitUntil([&] { return editor->hasWaveform(); }));

    // Each nudge starts from where the last one left the bar. From 3.01 the next attack is 3.3,
    // 290 ms on. Back from 3.3, 2.99 is 310 ms away and is taken before the farther 2.5.
    editor->nudge(handleAt(4), 1);
    EXPECT_DOUBLE_EQ(tab->timeMap().points().at(0).audioTime, 3.3);
    editor->nudge(handleAt(4), -1);
    EXPECT_DOUBLE_EQ(tab->timeMap().points().at(0).audioTime, 2.99);
    EXPECT_EQ(tab->timeMap().points().size(), 1u) << "each nudge replaces the bar's point";
    EXPECT_TRUE(host.commits.back().refill);
}

// ---- undo, clear all ----

TEST_F(SyncEditorTest, UndoKeepsTheLast50MapsAndRestoresNewestFirst) {
    makeEditor();
    open(pageBars(60));
    std::vector<TabTimeMap> before;
    // One edit more than the undo list holds. before[k] is the map as it was just before edit k,
    // and edit k pins the bar at tab 2k to recording 2k + 0.5, so no two maps are alike.
    for (int edit = 0; edit < 51; ++edit) {
        before.push_back(tab->timeMap());
        editor->pin(handleAt(2.0 * edit), 2.0 * edit + 0.5);
    }
    EXPECT_EQ(editor->undo().size(), 50u);
    // Cleared so that the commits counted below are those of the undo steps alone.
    host.commits.clear();

    // Step 0 restores before[50] and step 49 restores before[1]. before[0], the map without
    // points, was pushed out by the 51st edit, so the first pin stays for good. Undo commits
    // without refill, since it must bring back exactly the stored map.
    for (int step = 0; step < 50; ++step) {
        editor->undoLast();
        ASSERT_EQ(host.commits.size(), static_cast<std::size_t>(step + 1));
        EXPECT_FALSE(host.commits.back().refill);
        EXPECT_EQ(tab->timeMap(), before[static_cast<std::size_t>(50 - step)]);
    }
    // The first edit can no longer be undone.
    editor->undoLast();
    EXPECT_EQ(host.commits.size(), 50u);
    EXPECT_EQ(tab->timeMap().points(), (std::vector<SyncPoint>{user(0.5, 0, 0)}));
    EXPECT_FALSE(editor->canUndo());
}

TEST_F(SyncEditorTest, ClearAllKeepsTheOffsetAndDropsTheSelection) {
    makeEditor();
    open(pageBars(4));
    // Both points lie on the line tab = recording + 3.2, the same as the offset, so the alignment
    // is unchanged once they are gone. Tab 4.2 is too far from the bar at tab 4 to pin it; the
    // selection below is the bar's own handle.
    setMap({user(1, 4.2), automatic(3, 6.2)}, 3.2);
    editor->select(handleAt(4));
    ASSERT_TRUE(editor->selected());

    editor->clearAll();
    ASSERT_EQ(host.commits.size(), 1u);
    EXPECT_FALSE(host.commits[0].refill);
    EXPECT_EQ(tab->timeMap(), TabTimeMap({}, 3.2));
    EXPECT_EQ(editor->selected(), std::nullopt);
    EXPECT_FALSE(editor->canClearAll()) << "an offset alone leaves nothing to clear";
}

// ---- selecting, seeking, playing ----

TEST_F(SyncEditorTest, SelectingPlaysFromJustBeforeTheHandleAndSeekingDeselects) {
    loadPlayer();
    makeEditor();
    open(pageBars(8));
    setMap({}, 1.0);  // tab 2 is recording 1, tab 12 recording 11

    // Moved away from the start first, so that a time of 0 afterwards can only come from
    // selecting. Playback is placed 1.5 s before the handle: tab 2 is heard at 1, and 1 - 1.5 is
    // held at 0; tab 12 is heard at 11, which gives 9.5.
    player->seek(5);
    editor->select(handleAt(2));
    EXPECT_EQ(editor->selected(), 2.0);
    EXPECT_EQ(player->currentTime(), 0) << "never before the start";
    editor->select(handleAt(12));
    EXPECT_DOUBLE_EQ(player->currentTime(), 9.5);

    editor->seek(20);
    EXPECT_EQ(editor->selected(), std::nullopt);
    EXPECT_EQ(player->currentTime(), 20);
}

TEST_F(SyncEditorTest, PlayPauseDoneAndAutoSyncReachTheirTargets) {
    loadPlayer();
    makeEditor();
    open();
    editor->playPause();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(editor->isPlaying());
    EXPECT_EQ(editor->playName(), "Pause");
    EXPECT_EQ(editor->playSymbol(), "pause.circle.fill");
    editor->playPause();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(editor->playName(), "Play");

    editor->autoSync();
    EXPECT_EQ(host.autoSyncs, 1);
    editor->done();
    EXPECT_EQ(host.dones, 1);
    EXPECT_EQ(host.dismissals, 0);

    // The second argument leaves out the onDone callback. The host is shared by both editors and
    // its counters carry on, so the dismissal counted here is the first one.
    makeEditor({}, false);
    editor->done();
    EXPECT_EQ(host.dismissals, 1) << "without onDone, Done dismisses";
}

// ---- sources and waveforms ----

TEST_F(SyncEditorTest, SourcesFollowTheStemsThatExist) {
    const auto stem = [&](const char* name) { return folder / (std::string(name) + ".caf"); };
    // The guitar source falls back to the "other" stem when there is no "guitar" stem, and vocals
    // have no source of their own. The sources come in a fixed order, not in the order in which
    // the stems are given.
    makeEditor({{"other", stem("other")}, {"drums", stem("drums")}, {"vocals", stem("vocals")}});
    EXPECT_EQ(editor->availableSources(), (std::vector<Source>{Source::mix, Source::guitar, Source::drums}));
    EXPECT_EQ(editor->files(Source::guitar), (std::vector<std::filesystem::path>{stem("other")}));
    EXPECT_EQ(editor->files(Source::mix), (std::vector<std::filesystem::path>{folder / "song.m4a"}));
    const Theme& theme = Theme::current();
    EXPECT_EQ(SyncEditor::color(Source::guitar), theme.stems.at("guitar")) << "the guitar colour, from \"other\"";
    EXPECT_EQ(SyncEditor::color(Source::mix), theme.muted);

    // With both stems present, "guitar" is used alone; "other" is a substitute and is not mixed
    // in.
    makeEditor({{"guitar", stem("guitar")}, {"other", stem("other")}, {"bass", stem("bass")}});
    EXPECT_EQ(editor->files(Source::guitar), (std::vector<std::filesystem::path>{stem("guitar")}));

    makeEditor({{"vocals", stem("vocals")}, {"piano", stem("piano")}});
    EXPECT_EQ(editor->availableSources(), (std::vector<Source>{Source::mix}));
    ASSERT_EQ(editor->sourceEntries().size(), 1);
    EXPECT_EQ(editor->sourceEntries()[0].toMap().value("title"), "Whole song");
}

TEST_F(SyncEditorTest, AWaveformIsComputedOncePerSource) {
    makeEditor({{"bass", folder / "bass.caf"}}, true, waveformWithAttacks({}));
    open();
    ASSERT_TRUE(waitUntil([&] { return editor->hasWaveform(); }));
    EXPECT_EQ(*loads, 1);

    // hasWaveform and showsProgress speak of the source now shown, not of all of them. They change
    // at once on switching, though the whole song's waveform is still kept.
    editor->setSourceValue("bass");
    EXPECT_EQ(editor->source(), Source::bass);
    EXPECT_EQ(editor->stripColor(), Theme::current().stems.at("bass"));
    EXPECT_FALSE(editor->hasWaveform());
    EXPECT_TRUE(editor->showsProgress());
    editor->setSourceValue("mix");  // back while bass still loads
    EXPECT_TRUE(editor->hasWaveform()) << "the whole song is still there";
    editor->setSourceValue("bass");
    ASSERT_TRUE(waitUntil([&] { return editor->hasWaveform(); }));
    editor->setSourceValue("mix");
    editor->setSourceValue("bass");
    // Gives a surplus load the chance to come in before the count is checked. The bass was chosen
    // three times, once while its load was still running, and must add just one to the whole
    // song's load.
    spinEvents();
    EXPECT_EQ(*loads, 2) << "each source computed once, none twice while on its way";
    EXPECT_EQ(editor->waveforms().size(), 2u);

    editor->setSourceValue("piano");  // no such source
    EXPECT_EQ(editor->source(), Source::bass);
}

TEST_F(SyncEditorTest, ASourceWithoutAWaveformShowsAnEmptyStripAndKeepsWorking) {
    makeEditor({}, true, std::nullopt);  // the files give no waveform
    setMap({}, 1.0);
    open(pageBars(4));
    EXPECT_TRUE(editor->showsProgress());
    ASSERT_TRUE(waitUntil([&] { return !editor->showsProgress(); }));
    EXPECT_FALSE(editor->hasWaveform());
    EXPECT_EQ(*loads, 1);

    // Keys and commands still work on the map; nudges step by 10 ms.
    EXPECT_TRUE(editor->handleKey(key(".")));
    EXPECT_EQ(editor->selected(), 0.0);
    EXPECT_TRUE(editor->handleKey(key("ArrowRight")));
    ASSERT_EQ(host.commits.size(), 1u);
    EXPECT_EQ(tab->timeMap().points(), (std::vector<SyncPoint>{user(0, 0, 0)})) << "bar 1 at -1 s, -0.99 stores 0";

    // A song whose recording file is missing: nothing to load, nothing to wait for.
    auto in = host.inputs(player.player.get(), {}, {});
    editor = std::make_unique<SyncEditor>(std::move(in));
    open();
    EXPECT_FALSE(editor->showsProgress());
    EXPECT_FALSE(editor->hasWaveform());
}

TEST_F(SyncEditorTest, AClosedEditorReceivesNothing) {
    // The two semaphores fix the order: the worker reports that it is inside the load, the editor
    // goes, and only then may the load finish. Without them the load might end before the editor
    // does, and the test would prove nothing.
    std::binary_semaphore started(0), release(0);
    auto in = host.inputs(player.player.get(), {}, folder / "song.m4a");
    // The loader refers to the semaphores on this test's stack, so it must have ended before the
    // test returns; waiting for the pool below sees to that.
    in.loadWaveform = [&](const std::vector<std::filesystem::path>&) {
        started.release();
        release.acquire();
        return std::optional<Waveform>(waveformWithAttacks({}));
    };
    editor = std::make_unique<SyncEditor>(std::move(in));
    open();
    started.acquire();
    const double time = player.player->currentTime();
    // The loader is still blocked here, so the destructor has to return without waiting for it. An
    // editor that waited for its load would hang at this line.
    editor.reset();
    release.release();
    // Once the pool is idle the worker has queued whatever it had to send, so the marker below is
    // sure to come after it.
    longWorkPool().waitForDone();
    // The answer is queued on the application object; a marker queued after it runs after it.
    bool answered = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&answered] { answered = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_TRUE(host.commits.empty());
    EXPECT_EQ(player.player->currentTime(), time);

    // A new editor on the same song starts without the old answer and loads its own.
    makeEditor({}, true, waveformWithAttacks({}));
    EXPECT_FALSE(editor->hasWaveform());
    open();
    ASSERT_TRUE(waitUntil([&] { return editor->hasWaveform(); }));
    EXPECT_EQ(*loads, 1);
}

TEST_F(SyncEditorTest, ReopeningStartsAfresh) {
    makeEditor({{"drums", folder / "drums.caf"}}, true, waveformWithAttacks({}));
    open(pageBars(3));
    ASSERT_TRUE(waitUntil([&] { return editor->hasWaveform(); }));
    editor->setSourceValue("drums");
    editor->pin(handleAt(2), 1.5);
    editor->setViewStart(40);
    editor->setPointsPerSecond(300);
    ASSERT_TRUE(editor->canUndo());

    // The same editor is opened again while the drums may still be loading. The three loads are
    // the first whole song, the drums, and the whole song once more.
    open(pageBars(3));
    EXPECT_TRUE(editor->undo().empty());
    EXPECT_EQ(editor->source(), Source::mix);
    EXPECT_EQ(editor->selected(), std::nullopt);
    EXPECT_EQ(editor->pointsPerSecond(), 120);
    ASSERT_TRUE(waitUntil([&] { return editor->hasWaveform(); }));
    // Lets a late drums answer come in, if it would. The single waveform checked below shows that
    // an answer asked for before the reopening is not stored.
    spinEvents();
    EXPECT_EQ(*loads, 3) << "the waveform is loaded afresh; the earlier drums load is dropped";
    EXPECT_EQ(editor->waveforms().size(), 1u);
}

// ---- texts ----

TEST(SyncEditorTexts, HandleTitlesAndRecordingTimes) {
    EXPECT_EQ(SyncEditor::titleOf(Handle{0, 11, false}), "Bar 12");
    EXPECT_EQ(SyncEditor::titleOf(Handle{0, 0, false}), "Bar 1");
    EXPECT_EQ(SyncEditor::titleOf(Handle{0, std::nullopt, true}), "Your sync point");
    // The number shown is the index plus 1. For the largest int that sum no longer fits an int, so
    // it has to be done in a wider type.
    EXPECT_EQ(SyncEditor::titleOf(Handle{0, INT_MAX, false}), "Bar 2147483648");

    // Times are rounded to hundredths before they are split into minutes and seconds: 59.999
    // becomes 60.00 and so 1:00.00, never 0:60.00. The sign is taken off first and put in front,
    // and minutes run past 60 since there are no hours. 6e21 s is 1e20 minutes, more than 64 bits
    // can count.
    const struct {
        double seconds;
        const char* text;
    } times[] = {
        {75.5, "1:15.50"},
        {5.25, "0:05.25"},
        {0, "0:00.00"},
        {59.999, "1:00.00"},
        {3600.004, "60:00.00"},
        {-5.25, "-0:05.25"},
        {-75.5, "-1:15.50"},
        // Far outside any integer's range, from another person's song file.
        {6e21, "100000000000000000000:00.00"},
    };
    for (const auto& t : times) {
        SCOPED_TRACE(t.seconds);
        EXPECT_EQ(SyncEditor::recordingTimeText(t.seconds), t.text);
    }
    // A double carries only about 16 significant digits, so just the leading ones of 1e300 / 60
    // are compared.
    EXPECT_TRUE(SyncEditor::recordingTimeText(1e300).startsWith("1666666666666666"));
}

TEST_F(SyncEditorTest, TheDetailRowFollowsTheSelection) {
    makeEditor();
    open(pageBars(20));
    // Tab 22 is bar index 11 and gets that bar's title. Tab 30.5 falls between the bars at 30 and
    // 32, so its point forms a handle without a bar.
    setMap({user(75.5, 22), user(84, 30.5)}, 0);
    EXPECT_FALSE(editor->hasSelectedHandle());
    EXPECT_EQ(editor->handleTitle(), "");

    editor->select(handleAt(22));
    EXPECT_EQ(editor->handleTitle(), "Bar 12");
    EXPECT_EQ(editor->handleSubtitle(), "Pinned at 1:15.50");
    EXPECT_TRUE(editor->selectedHandlePinned());

    editor->select(handleAt(30.5));
    EXPECT_EQ(editor->handleTitle(), "Your sync point");
    EXPECT_EQ(editor->handleSubtitle(), "Pinned at 1:24.00");

    editor->select(handleAt(24));
    EXPECT_EQ(editor->handleTitle(), "Bar 13");
    EXPECT_EQ(editor->handleSubtitle(), "Placed automatically");
    EXPECT_FALSE(editor->selectedHandlePinned());

    // The only point of a bar-less handle goes: the help returns.
    editor->select(handleAt(30.5));
    // Here the point is all there is to the handle. Removing it removes the handle, and the
    // remembered tab time matches nothing, unlike a bar, which stays selected when unpinned.
    editor->unpin(handleAt(30.5));
    EXPECT_FALSE(editor->hasSelectedHandle());

    // Pinned times from other people's files: before the start, and far out of range.
    setMap({user(-12.25, 2), user(1e300, 40)}, 0);
    editor->select(handleAt(2));
    EXPECT_EQ(editor->handleSubtitle(), "Pinned at -0:12.25");
    setMap({user(1e300, 40)}, 0);
    editor->select(handleAt(40));
    EXPECT_TRUE(editor->handleSubtitle().startsWith("Pinned at 1666666666666666")) << editor->handleSubtitle().toStdString();
}

TEST_F(SyncEditorTest, UndoAndClearAllAreOfferedOnlyWhenTheyCanAct) {
    makeEditor();
    setMap({}, 2.5);
    open(pageBars(3));
    EXPECT_FALSE(editor->canUndo());
    EXPECT_FALSE(editor->canClearAll());
    // A single pin turns both on: it leaves a point to clear and the earlier map to go back to.
    editor->pinHere(handleAt(2));
    EXPECT_TRUE(editor->canUndo());
    EXPECT_TRUE(editor->canClearAll());
    EXPECT_EQ(editor->sourceAccessibleName(), "Waveform: Whole song");
}

// ---- keys ----

TEST_F(SyncEditorTest, CommaAndPeriodWalkThroughTheHandles) {
    loadPlayer();
    makeEditor();
    open(pageBars(3));
    setMap({user(9, 9)}, 0);  // handles at tab 0, 2, 4 and 9

    EXPECT_TRUE(editor->handleKey(key(".")));
    EXPECT_EQ(editor->selected(), 0.0) << "nothing selected: '.' takes the first";
    EXPECT_TRUE(editor->handleKey(key(",")));
    EXPECT_EQ(editor->selected(), 0.0) << "at the first, ',' does nothing";

    // Seeking drops the selection, so the next key again starts with nothing selected, and ','
    // begins from the other end.
    editor->seek(3);
    EXPECT_TRUE(editor->handleKey(key(",")));
    EXPECT_EQ(editor->selected(), 9.0) << "nothing selected: ',' takes the last";
    EXPECT_DOUBLE_EQ(player->currentTime(), 7.5);
    EXPECT_TRUE(editor->handleKey(key(".")));
    EXPECT_EQ(editor->selected(), 9.0) << "at the last, '.' does nothing";
    EXPECT_DOUBLE_EQ(player->currentTime(), 7.5);
    EXPECT_TRUE(editor->handleKey(key(",")));
    EXPECT_EQ(editor->selected(), 4.0);

    // No handles at all: consumed, nothing happens.
    setMap({}, 0);
    makeEditor();
    open();
    EXPECT_TRUE(editor->handleKey(key(".")));
    EXPECT_TRUE(editor->handleKey(key(",")));
    EXPECT_EQ(editor->selected(), std::nullopt);
}

TEST_F(SyncEditorTest, KeysThatNeedASelectionAreConsumedAndInertWithoutOne) {
    makeEditor();
    open(pageBars(3));
    // One bar is pinned on purpose: there is something to remove, so the empty commit list shows
    // that the keys held back and not that they had nothing to act on.
    setMap({user(2, 2)}, 0);
    for (const char* name : {"ArrowLeft", "ArrowRight", "p", "Delete", "Backspace"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(editor->handleKey(key(name)));
        EXPECT_TRUE(editor->handleKey(key(name, true)));
    }
    EXPECT_TRUE(host.commits.empty());
    EXPECT_EQ(editor->selected(), std::nullopt);
}

TEST_F(SyncEditorTest, KeysActOnTheSelectedHandle) {
    makeEditor();
    open(pageBars(3));
    setMap({}, 1.995);  // bar 1 (tab 2) is heard at 0.005 s

    editor->select(handleAt(2));
    // 0.005 - 0.01 is below 0, so 0 is stored. The next step therefore starts from 0 and not from
    // -0.005, and lands on 0.01.
    EXPECT_TRUE(editor->handleKey(key("ArrowLeft", true)));
    EXPECT_EQ(tab->timeMap().points(), (std::vector<SyncPoint>{user(0, 2, 1)})) << "Shift-Left at 0.005 s pins 0";
    EXPECT_TRUE(editor->handleKey(key("ArrowRight", true)));
    EXPECT_EQ(tab->timeMap().points(), (std::vector<SyncPoint>{user(0.01, 2, 1)}));
    EXPECT_TRUE(editor->handleKey(key("arrowright")));  // a nudge without a waveform: 10 ms
    EXPECT_DOUBLE_EQ(tab->timeMap().points().at(0).audioTime, 0.02);

    EXPECT_TRUE(editor->handleKey(key("p")));  // pinned: unpin
    EXPECT_TRUE(tab->timeMap().points().empty());
    EXPECT_TRUE(editor->handleKey(key("Delete")));  // not pinned: nothing
    EXPECT_TRUE(tab->timeMap().points().empty());
    // With the point gone, the offset alone places the bar again, at 0.005 s and not at the 0.02
    // it was nudged to. The expected time is written as 2 - 1.995 because in doubles that
    // difference is not quite equal to 0.005.
    EXPECT_TRUE(editor->handleKey(key("P", true)));  // not pinned: pinned where it is
    EXPECT_EQ(tab->timeMap().points(), (std::vector<SyncPoint>{user(2 - 1.995, 2, 1)}));
    EXPECT_TRUE(editor->handleKey(key("Backspace")));  // pinned: unpin
    EXPECT_TRUE(tab->timeMap().points().empty());
    // Three arrow steps, two unpins and one pin. Delete on the unpinned bar was consumed without a
    // commit.
    EXPECT_EQ(host.commits.size(), 6u);
}

TEST_F(SyncEditorTest, UndoDoneAndOtherKeys) {
    makeEditor();
    open(pageBars(3));
    editor->pinHere(handleAt(2));
    ASSERT_EQ(host.commits.size(), 1u);

    EXPECT_FALSE(editor->handleKey(key("z"))) << "plain z goes on";
    EXPECT_EQ(host.commits.size(), 1u);
    EXPECT_TRUE(editor->handleKey(key("z", false, true)));
    EXPECT_EQ(host.commits.size(), 2u);
    EXPECT_TRUE(editor->handleKey(key("Z", true, true)));  // nothing left to undo, still the editor's
    EXPECT_EQ(host.commits.size(), 2u);

    EXPECT_TRUE(editor->handleKey(key("Escape")));
    EXPECT_TRUE(editor->handleKey(key("Enter")));
    EXPECT_EQ(host.dones, 2);
    // A false result means the key was not consumed and is left to others, such as the space bar
    // here.
    for (const char* other : {" ", "k", "ArrowUp", "F5", "["}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(editor->handleKey(key(other)));
    }

    // Without onDone, Escape and Enter are consumed and do nothing.
    makeEditor({}, false);
    EXPECT_TRUE(editor->handleKey(key("Escape")));
    EXPECT_TRUE(editor->handleKey(key("Enter")));
    EXPECT_EQ(host.dones, 2);
    EXPECT_EQ(host.dismissals, 0);
}
