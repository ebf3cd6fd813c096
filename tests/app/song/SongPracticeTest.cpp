// Practice on the song screen against the real tracker and player (offline output) and a fake page
// that answers the bar, beat and section questions: the hand-over into the song, loops with the
// speed trainer and listen-then-play, the clicks, tricky bars, the spans and the navigator.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/notation/TabController.h"
#include "app/playback/SpeedTrainer.h"
#include "app/practice/Instrument.h"
#include "app/shell/SongLibrary.h"
#include "app/song/SongSettings.h"
#include "app/song/practice/SectionSpan.h"
#include "app/song/practice/SongNavigatorSheet.h"
#include "app/song/practice/SongPractice.h"
#include "core/sync/TabTimeMap.h"
#include "tests/app/song/RecordingParts.h"
#include "tests/app/song/TransportScene.h"

namespace harmolade {
namespace {

using Loop = StemPlayer::LoopRange;

// Makes a section with its own random id and no name, loops or best rate. The range is stored
// unchecked, which the tests of damaged sections rely on.
TrickySection section(int first, int last, bool open = true) {
    TrickySection s{Uuid::random(), first, last, std::nullopt, Date{}, std::nullopt, 0, std::nullopt};
    if (!open) s.resolvedAt = Date{100};
    return s;
}

// Lays the bars end to end from time 0 in the order given. Numbers may repeat: bars({0, 1, 2, 0,
// 1}) plays bar 0 at 0 to 2 and again at 6 to 8.
std::vector<PlayedBar> bars(std::initializer_list<int> numbers, double length = 2) {
    std::vector<PlayedBar> list;
    double start = 0;
    for (const int n : numbers) {
        list.push_back({start, start + length, n});
        start += length;
    }
    return list;
}

// Holds one scene and the song and screen opened last, so a test can call openSong again for each
// case of a table.
class SongPracticeTest : public ::testing::Test {
protected:
    // With bars the screen starts with a ready list of repeated bars. Without them a test has to
    // load a tab and answer the page's questions itself. The previous screen is destroyed once the
    // new one has been opened and assigned.
    SongScreen& openSong(const std::function<void(Song&)>& adjust = {}, bool withBars = true) {
        song = scene.addLongSong(adjust);
        screen = withBars ? scene.openWithBars(song, test::TransportScene::repeatedBars()) : scene.open(song.id);
        return *screen;
    }
    SongPractice& practice() { return *screen->songPractice(); }
    PracticeTracker& tracker() { return screen->practice(); }
    StemPlayer& player() { return *screen->player(); }
    SongSettings& settings() { return screen->settings(); }
    QString note() { return screen->note().value_or(QString()); }
    // Reads the song back from the library, so a test sees what was saved and not what the screen
    // holds in memory.
    Song stored() { return scene.stored(song.id); }

    // The page loads a tab of one guitar track and `barCount` bars.
    void loadTab(int barCount = 8) {
        // The six tuning numbers are the strings of a guitar in standard tuning, from the highest
        // to the lowest.
        scene.page().post(R"({"type":"loaded","title":"T","barCount":)" + std::to_string(barCount) +
                          R"(,"tracks":[{"index":0,"name":"Gtr","tuning":[64,59,55,50,45,40]}]})");
        test::SongScreenScene::settle();
    }
    // Answers the open page question whose script holds `what`; false when there is none.
    bool answer(const QString& what, const std::string& json) {
        // Searches the questions the page has been asked and not yet answered, and takes the first
        // match, so two equal questions are answered in the order they were asked.
        auto& questions = scene.page().questions;
        const auto found = std::find_if(questions.begin(), questions.end(),
                                        [&](const auto& q) { return q.script.contains(what); });
        if (found == questions.end()) return false;
        // The question is moved out and erased before it is answered, because the answer can lead
        // to the next question being added to this same list, which would make the iterator
        // invalid.
        auto question = std::move(*found);
        questions.erase(found);
        question.answer(QString::fromStdString(json));
        test::SongScreenScene::settle();
        return true;
    }
    // Four bars of two seconds, so bar n starts at 2n. With one beat a second, the beats 0, 2, 4
    // and 6 fall on bar starts.
    static constexpr const char* kBars =
        R"([{"time":0,"end":2,"bar":0},{"time":2,"end":4,"bar":1},{"time":4,"end":6,"bar":2},{"time":6,"end":8,"bar":3}])";
    static constexpr const char* kBeats = R"([0,1,2,3,4,5,6,7])";
    // The sections are out of order on purpose, with the Verse before the Intro.
    static constexpr const char* kSections = R"([{"bar":2,"name":"Verse","time":4},{"bar":0,"name":"Intro","time":0}])";
    // The whole preparation: bars, beats, sections.
    void prepare() {
        // The order is that of the preparation, which asks for sections after the bar times are
        // in. A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(answer("barTimes", kBars));
        ASSERT_TRUE(answer("beatTimes", kBeats));
        ASSERT_TRUE(answer("sections", kSections));
    }

    // Declared before the screen, so the screen is destroyed first and the scene's library, page
    // and player parts outlive it.
    test::TransportScene scene;
    Song song;
    std::unique_ptr<SongScreen> screen;
};

// ---- the hand-over ----

TEST_F(SongPracticeTest, ARunCountsAsCleanOnlyFromTheTop) {
    struct Case {
        double start;
        bool withBars;
        bool clean;
    };
    // A start at 0.8 still counts as the top and a start at 12 does not, and the answer is the
    // same with the bars loaded or absent.
    for (const Case c : {Case{0.8, true, true}, Case{12, true, false}, Case{12, false, false}, Case{0.8, false, true}}) {
        SCOPED_TRACE(c.start);
        openSong({}, c.withBars);
        // The seek comes first because the run is judged by where the player stands when playing
        // begins; lastAudio takes the same position.
        player().seek(c.start);
        practice().playingDidChange(true);
        EXPECT_EQ(tracker().runIsClean, c.clean);
        EXPECT_EQ(tracker().lastAudio, c.start);
        practice().playingDidChange(false);
        // Stopping ends the run, so the clean mark must not carry over to the next start.
        EXPECT_FALSE(tracker().runIsClean);
    }
}

TEST_F(SongPracticeTest, AStopSavesWhatWasPlayedOnceAndAFailedSaveKeepsItForTheNext) {
    openSong();
    // Stores a section that already has five loops and a best rate of 0.9, and reads its id back,
    // as the tracker keys its loops by section id.
    const Uuid open = [&] {
        scene.save([&] {
            Song s = stored();
            s.trickySections = std::vector<TrickySection>{section(2, 3)};
            s.trickySections->front().loops = 5;
            s.trickySections->front().bestRate = 0.9F;
            return s;
        }());
        return stored().trickySections->front().id;
    }();
    test::SongScreenScene::settle();

    // The tracker is filled by hand here, standing for bars heard since the last save.
    tracker().newlyPlayed = {1, 2};
    practice().playingDidChange(false);
    EXPECT_EQ(stored().playedBars, (std::set<std::int64_t>{1, 2}));
    EXPECT_TRUE(tracker().newlyPlayed.empty());

    // The spy is created after the first save, so its count covers just the second stop.
    QSignalSpy saves(scene.library.get(), &SongLibrary::songsChanged);
    practice().playingDidChange(false);
    EXPECT_EQ(saves.count(), 0) << "nothing new, nothing saved";

    // The song's record cannot be replaced: the batch stays in the tracker.
    const auto record = scene.folderOf(song) / "song.json";
    const auto kept = scene.folderOf(song) / "kept.json";
    std::filesystem::rename(record, kept);
    // A directory in the place of song.json makes the save fail, while the real record waits under
    // another name to be put back.
    std::filesystem::create_directory(record);
    tracker().newlyPlayed = {4};
    // Two more loops of the section with a best rate of 0.8, which is below the stored 0.9.
    tracker().sectionLoops[open] = {2, 0.8F};
    practice().playingDidChange(false);
    // A batch leaves the tracker only after a save that worked; clearing it here would lose the
    // practice.
    EXPECT_EQ(tracker().newlyPlayed, (std::set<int>{4}));
    EXPECT_EQ(tracker().sectionLoops.size(), 1U);

    // Writable again: the next stop stores the kept batch with what came since.
    std::filesystem::remove(record);
    std::filesystem::rename(kept, record);
    tracker().newlyPlayed.insert(5);
    // The kept batch goes on growing: the two loops from the failed save become three.
    tracker().sectionLoops[open].count += 1;
    practice().playingDidChange(false);
    EXPECT_EQ(stored().playedBars, (std::set<std::int64_t>{1, 2, 4, 5}));
    // Five stored loops plus the three from the tracker make eight, which also proves that the
    // failed save added nothing. The best rate stays at 0.9 because the batch reached only 0.8.
    EXPECT_EQ(stored().trickySections->front().loops, 8);
    EXPECT_EQ(stored().trickySections->front().bestRate, 0.9F);
    EXPECT_TRUE(tracker().newlyPlayed.empty());
    EXPECT_TRUE(tracker().sectionLoops.empty());
}

// Unlike a failed save, a removed song has no record a later stop could write to, so the batch is
// dropped instead of kept.
TEST_F(SongPracticeTest, ASongGoneFromTheLibraryDropsTheBatch) {
    openSong();
    ASSERT_TRUE(scene.library->remove(stored()));
    tracker().newlyPlayed = {1};
    practice().savePractice();
    EXPECT_TRUE(tracker().newlyPlayed.empty());
}

// ---- loops ----

TEST_F(SongPracticeTest, TheTrainerStartsAFreshLoopAndAMovedLoopKeepsItsRate) {
    openSong();
    settings().setTrainerOn(true);
    player().setLoop(Loop{1, 5});
    // With the trainer on, a loop that starts where there was none sets the rate to the trainer's
    // start, 0.6.
    EXPECT_FLOAT_EQ(player().rate(), 0.6F);
    player().setRate(0.8F);
    // Going from one loop straight to another is a move and not a fresh start, so the 0.8 set by
    // hand stays and is not put back to 0.6.
    player().setLoop(Loop{5, 9});
    EXPECT_FLOAT_EQ(player().rate(), 0.8F);
    EXPECT_EQ(practice().loopPass(), 0);
}

TEST_F(SongPracticeTest, ListenThenPlayUnmutesTheMutedPartForALoopAndMutesItAgainAfter) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        openSong();
        const std::string part = screen->partStemName();
        settings().setListenThenPlay(on);
        // The part is muted before the loop is set, because starting the loop is what remembers
        // the mute and lifts it.
        player().setMuted({part});
        player().setLoop(Loop{1, 5});
        // With the switch on, the first pass is for listening, so the part is heard. With it off,
        // the mute is left as it was.
        EXPECT_EQ(player().muted().count(part), on ? 0U : 1U);
        player().setLoop(std::nullopt);
        EXPECT_EQ(player().muted().count(part), 1U);
        // The remembered mute must be gone after the loop, or the next loop could restore a state
        // that no longer holds.
        EXPECT_FALSE(practice().guitarMutedBeforeLoop().has_value());
    }
}

TEST_F(SongPracticeTest, TheTrainerStepsOnRestartsByItsPlan) {
    // A plan for the trainer: the rate to begin from, the number of restarts between steps, and
    // the size of a step.
    struct Case {
        const char* name;
        double from;
        int every;
        double step;
        std::vector<std::pair<float, QString>> afterEachRestart;  // rate, note shown (empty: unchanged)
    };
    // Steps land on multiples of the step size. From 0.72 the next is 0.75 and not 0.77. 0.6495 is
    // close enough to count as 0.65, so it goes on to 0.70. An interval of 0 acts like 1. With the
    // tiny step, a rate below the start of 0.6 goes up to 0.6, and one above it goes to 1.0. At
    // 1.0 a further restart changes nothing and shows no note.
    const std::vector<Case> cases = {
        {"defaults", 0.6, 2, 0.05, {{0.6F, ""}, {0.65F, "Speed 65%"}, {0.65F, ""}, {0.7F, "Speed 70%"}}},
        {"by hand between steps", 0.72, 2, 0.05, {{0.72F, ""}, {0.75F, "Speed 75%"}}},
        {"within a hair of a step", 0.6495, 2, 0.05, {{0.6495F, ""}, {0.7F, "Speed 70%"}}},
        {"every 0 steps each time", 0.6, 0, 0.05, {{0.65F, "Speed 65%"}, {0.7F, "Speed 70%"}}},
        {"tiny step, below the start", 0.5, 1, 0.001, {{0.6F, "Speed 60%"}}},
        {"tiny step, above the start", 0.7, 1, 0.001, {{1.0F, "Speed 100%, the top of the plan"}}},
        {"the top, then nothing", 0.95, 1, 0.05,
         {{1.0F, "Speed 100%, the top of the plan"}, {1.0F, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openSong();
        settings().setTrainerOn(true);
        settings().setTrainerEvery(c.every);
        settings().setTrainerStep(c.step);
        player().setLoop(Loop{1, 5});
        // Set after the loop, since starting the loop with the trainer on puts the rate to 0.6 and
        // would overwrite it.
        player().setRate(static_cast<float>(c.from));
        for (const auto& [rate, shown] : c.afterEachRestart) {
            // The note is cleared before each restart, so an empty expected text means that this
            // restart showed nothing.
            screen->showNote({});
            practice().loopRestarted();
            // The rate is a float, so values such as 0.65 are compared with a small tolerance.
            EXPECT_NEAR(player().rate(), rate, 1e-4);
            EXPECT_EQ(note(), shown);
        }
    }
}

TEST_F(SongPracticeTest, ListenThenPlayAlternatesThePartOverThePasses) {
    openSong();
    const std::string part = screen->partStemName();
    settings().setListenThenPlay(true);
    player().setMuted({part});
    // Setting the loop begins pass 0. Even passes have the part in and odd passes mute it, so each
    // restart flips the mute.
    player().setLoop(Loop{1, 5});
    const auto muted = [&] { return player().muted().count(part) == 1; };
    EXPECT_FALSE(muted()) << "pass 0 listens";
    practice().loopRestarted();
    EXPECT_TRUE(muted()) << "pass 1 plays";
    practice().loopRestarted();
    EXPECT_FALSE(muted()) << "pass 2 listens";
    // The loop ends during a listening pass, when the part is audible, and still the mute from
    // before the loop comes back.
    player().setLoop(std::nullopt);
    EXPECT_TRUE(muted());
}

TEST_F(SongPracticeTest, TheListenThenPlaySwitchNamesThePart) {
    struct Case {
        QString instrument;
        QString note;
    };
    // The keys and the vocals are named as they are, while "banjo" gets the wording of the guitar.
    for (const Case& c : {Case{"keys", "Listen, then play: every other loop has the keys in."},
                          Case{"banjo", "Listen, then play: every other loop has the guitar in."},
                          Case{"vocals", "Listen, then play: every other loop has the vocals in."}}) {
        openSong();
        // The setting is put to off first, so the toggle is known to switch it on.
        settings().setListenThenPlay(false);
        settings().setInstrumentRaw(c.instrument);
        practice().toggleListenThenPlay();
        EXPECT_EQ(note(), c.note);
        EXPECT_TRUE(player().muted().empty()) << "no loop, no mute changed";
    }
    openSong();
    settings().setListenThenPlay(true);
    // A mute on another stem belongs to the user, so switching the feature off without a loop must
    // leave it alone.
    player().setMuted({"drums"});
    practice().toggleListenThenPlay();
    EXPECT_EQ(note(), "Listen, then play is off.");
    EXPECT_EQ(player().muted(), (std::set<std::string>{"drums"}));
}

// ---- the clicks ----

TEST(SongPracticeClicks, BeatsOnBarStartsAreAccentedAndBeatsBeforeTheRecordingDropped) {
    const TabTimeMap map({}, 0.5);  // recording = tab − 0.5
    const std::vector<PlayedBar> barList = {{0, 10, 0}, {10.0, 20, 1}};
    // In recording time 0.2 becomes -0.3 and is dropped, which leaves four of the five beats. 0.6
    // becomes 0.1 and lies inside bar 0, so it has no accent.
    const auto clicks = SongPractice::metronomeClicks({0.2, 0.6, 10.004, 10.02, 12}, barList, map);
    ASSERT_EQ(clicks.size(), 4U);
    // The expected time is written as the same subtraction the map does, so the two doubles
    // compare equal; a literal 0.1 might differ in the last bits.
    EXPECT_EQ(clicks[0], (StemPlayer::MetronomeBeat{0.6 - 0.5, false}));
    // 10.004 lies 4 ms after the bar start at 10.0 and is accented, while 10.02 is 20 ms away and
    // is not. The click keeps the beat's own time, 9.504, and is not moved to the bar start.
    EXPECT_TRUE(clicks[1].accent);
    EXPECT_NEAR(clicks[1].time, 9.504, 1e-9);
    EXPECT_FALSE(clicks[2].accent);
    EXPECT_FALSE(clicks[3].accent);
    EXPECT_TRUE(SongPractice::metronomeClicks({1, 2}, {}, map)[0].time == 0.5) << "no bars: no accents";
}

TEST_F(SongPracticeTest, TheClicksFollowTheMetronomeSwitchAndTheBeats) {
    openSong();
    // The beats are in the tracker before the switch is turned, as turning it on makes the clicks
    // from them at once.
    tracker().beats = {1, 2, 3};
    settings().setMetronome(true);
    EXPECT_EQ(player().metronomeBeats().size(), 3U);
    settings().setMetronome(false);
    EXPECT_TRUE(player().metronomeBeats().empty());
    settings().setMetronome(true);
    tracker().beats.clear();
    // The beats were changed directly in the tracker, so the clicks are rebuilt by an explicit
    // call. An empty beat list gives no clicks even with the metronome on.
    practice().updateMetronomeClicks();
    EXPECT_TRUE(player().metronomeBeats().empty());
}

// ---- tricky bars ----

TEST_F(SongPracticeTest, MarkingNamesTheSectionSendsTheEventAndShowsTheNotice) {
    openSong({}, false);
    // The tab needs 24 bars so that the Chorus at bar 16 and the range 3 to 20 lie inside it.
    loadTab(24);
    ASSERT_TRUE(answer("barTimes", kBars));
    ASSERT_TRUE(answer("beatTimes", kBeats));
    ASSERT_TRUE(answer("sections", R"([{"bar":0,"name":"Intro","time":0},{"bar":8,"name":"Verse","time":16},)"
                                   R"({"bar":16,"name":"Chorus","time":32}])"));
    struct Case {
        int first, last;
        std::optional<std::string> name;
    };
    // The name is that of the section holding the first bar. Bars 8 to 11 begin in the Verse; bars
    // 3 to 20 reach across three sections and still take the Intro's name.
    for (const Case& c : {Case{8, 11, "Verse"}, Case{3, 20, "Intro"}}) {
        // The sections are cleared before each case, so the front one is the section just marked.
        scene.save([&] {
            Song s = stored();
            s.trickySections.reset();
            return s;
        }());
        practice().markTricky(c.first, c.last);
        ASSERT_TRUE(stored().trickySections);
        EXPECT_EQ(stored().trickySections->front().name, c.name);
        // Both ends of the range count: 8 to 11 is 4 bars, and 3 to 20 is 18.
        EXPECT_EQ(std::get<std::int64_t>(scene.analytics.lastProperties("tricky_marked")->at("bars")),
                  c.last - c.first + 1);
        EXPECT_EQ(note(), "Marked as tricky. Find it under Practice.");
    }

    // Once the song has gone from the library there is nothing to store the section in, but the
    // event and the notice still go out.
    ASSERT_TRUE(scene.library->remove(stored()));
    screen->showNote({});
    practice().markTricky(4, 4);
    EXPECT_EQ(std::get<std::int64_t>(scene.analytics.lastProperties("tricky_marked")->at("bars")), 1);
    EXPECT_EQ(note(), "Marked as tricky. Find it under Practice.");
}

TEST_F(SongPracticeTest, GotItResolvesTheSectionAndDeselectsButKeepsTheLoop) {
    openSong();
    loadTab();
    scene.save([&] {
        Song s = stored();
        s.trickySections = std::vector<TrickySection>{section(2, 3)};
        return s;
    }());
    test::SongScreenScene::settle();

    screen->tab()->select(BarSelection(2, 4));
    // The section covers bars 2 to 3, and the selection must lie wholly inside it. Reaching one
    // bar further is enough to fail.
    EXPECT_FALSE(practice().selectionIsInOpenTrickySection()) << "one bar past";
    screen->tab()->select(BarSelection(2, 3));
    ASSERT_TRUE(practice().selectionIsInOpenTrickySection());
    // Selecting bars on the tab also starts a loop over them, and the lines below compare against
    // it.
    ASSERT_TRUE(player().loop());
    const auto loop = player().loop();
    // Reading the scripts here discards those sent so far, so the next read holds just what
    // gotItForSelection caused.
    scene.newScripts();

    practice().gotItForSelection();
    EXPECT_TRUE(scene.newScripts().contains("Melodrasco.select(null)"));
    EXPECT_FALSE(screen->tab()->selection());
    // The selection is dropped on the page and in the controller, but the loop goes on, so the
    // player is not interrupted.
    EXPECT_EQ(player().loop(), loop);
    EXPECT_TRUE(stored().trickySections->front().resolvedAt);

    screen->tab()->select(BarSelection(2, 3));
    // The counterpart of the step above: this call ends the loop together with the selection.
    practice().stopLoopingBars();
    EXPECT_FALSE(screen->tab()->selection());
    EXPECT_FALSE(player().loop());
}

TEST_F(SongPracticeTest, TheSuggestionIsMarkedOrDismissed) {
    openSong();
    practice().suggestTricky(BarRange{4, 5});
    // Bars are counted from 0 in the code and from 1 in the text, so the range 4 to 5 reads as 5
    // to 6.
    EXPECT_EQ(practice().property("trickySuggestionTitle").toString(), "Mark bars 5\u20136 as tricky?");
    practice().dismissTrickySuggestion();
    // Dismissing forgets the suggestion and writes nothing to the song. Accepting forgets it too,
    // but stores the section.
    EXPECT_FALSE(practice().trickySuggestion());
    EXPECT_FALSE(stored().trickySections);
    practice().suggestTricky(BarRange{4, 5});
    practice().acceptTrickySuggestion();
    EXPECT_FALSE(practice().trickySuggestion());
    ASSERT_TRUE(stored().trickySections);
    EXPECT_EQ(stored().trickySections->front().firstBar, 4);
}

TEST_F(SongPracticeTest, DamagedTrickySectionsNeverReachThePage) {
    openSong();
    scene.save([&] {
        Song s = stored();
        // The four are a reversed range, a negative one, a sound one, and one with huge numbers
        // that are still in order.
        s.trickySections = std::vector<TrickySection>{section(5, 2), section(-4, -1), section(1, 2),
                                                      section(2'000'000'000, 2'147'483'647)};
        return s;
    }());
    scene.newScripts();
    test::SongScreenScene::settle();
    const QStringList scripts = scene.newScripts().filter("setTricky");
    ASSERT_FALSE(scripts.isEmpty());
    // The reversed and the negative range are left out. The huge one is in order, so it is passed
    // on as it is.
    EXPECT_EQ(scripts.last(), "Melodrasco.setTricky([[1, 2], [2000000000, 2147483647]])");
    screen->tab()->select(BarSelection(3, 4));
    EXPECT_FALSE(practice().selectionIsInOpenTrickySection());
    // The huge range passes the check but matches no bar that is played, so bars 1 to 2 give the
    // single span.
    EXPECT_EQ(practice().trickyTimeSpans().size(), 1U);
}

TEST_F(SongPracticeTest, TheLearnedQuestionIsAskedOnceAndGotItResolvesTheOpenSections) {
    openSong([](Song& s) { s.title = "Wonderwall"; });
    // A date well before the scheduler's time, used to tell an earlier resolving from the one made
    // below.
    const Date lastWeek{12345};
    scene.save([&] {
        Song s = stored();
        s.trickySections = std::vector<TrickySection>{section(0, 1), section(2, 3), section(4, 5)};
        s.trickySections->back().resolvedAt = lastWeek;
        return s;
    }());
    practice().playedThrough();
    EXPECT_TRUE(practice().askingGotIt());
    EXPECT_EQ(practice().property("gotItMessage").toString(),
              "You played all of Wonderwall at full speed without stopping.");
    // The time of asking is stored with the song, and this is what keeps the question from being
    // asked again.
    EXPECT_EQ(stored().gotItAskedAt, scene.scheduler.now());

    // Closes the question as the dialog would, without an answer, so the next play-through starts
    // with it closed.
    practice().setAskingGotIt(false);
    practice().playedThrough();
    EXPECT_FALSE(practice().askingGotIt()) << "asked once";

    practice().markLearned();
    const Song learned = stored();
    EXPECT_EQ(learned.learnedAt, scene.scheduler.now());
    EXPECT_EQ((*learned.trickySections)[0].resolvedAt, scene.scheduler.now());
    EXPECT_EQ((*learned.trickySections)[1].resolvedAt, scene.scheduler.now());
    // Learning the song resolves the two open sections at the current time, while the one already
    // resolved keeps its older date.
    EXPECT_EQ((*learned.trickySections)[2].resolvedAt, lastWeek);
    EXPECT_EQ(scene.analytics.events().back(), "song_learned");
    EXPECT_EQ(note(), "Nice. Wonderwall is learned.");

    // A song that is already learned is not asked about, even though the question was never put
    // for it.
    openSong([](Song& s) { s.learnedAt = Date{1}; });
    practice().playedThrough();
    EXPECT_FALSE(practice().askingGotIt());
}

TEST_F(SongPracticeTest, DeletingAndLoopingATrickySection) {
    openSong();
    scene.save([&] {
        Song s = stored();
        s.trickySections = std::vector<TrickySection>{section(2, 3), section(6, 7)};
        return s;
    }());
    test::SongScreenScene::settle();
    // Looping a section goes through the tab's selection, which sets the player's loop as well.
    practice().loopTrickySection(screen->song().trickySections->at(1));
    EXPECT_EQ(screen->tab()->selection(), BarSelection(6, 7));
    EXPECT_TRUE(player().loop());
    // Section 0 is deleted while section 1 is looping. The one left is recognised by its first
    // bar, 6.
    practice().deleteTrickySection(screen->song().trickySections->at(0));
    ASSERT_EQ(stored().trickySections->size(), 1U);
    EXPECT_EQ(stored().trickySections->front().firstBar, 6);
}

// ---- spans ----

TEST(SongPracticeSpans, OpenSectionsGiveSpansInPlayingOrder) {
    // With an offset of 0 tab time equals recording time, so the spans can be read straight from
    // the bars: bar n runs from 2n to 2n + 2.
    const TabTimeMap map({}, 0);
    const auto played = bars({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    struct Case {
        const char* name;
        std::vector<TrickySection> open;
        std::vector<SongPractice::TimeSpan> spans;
    };
    // Bars 4 to 5 run from 8 to 12 and bars 6 to 7 from 12 to 16, so they join into 8 to 16.
    // Without bar 6 the second span starts at 14. The section from 9 to the largest int is cut to
    // the one played bar 9, from 18 to 20, and the reversed and negative sections give nothing.
    const std::vector<Case> cases = {
        {"touching sections join", {section(4, 5), section(6, 7)}, {{8, 16}}},
        {"a gap splits", {section(4, 5), section(7, 8)}, {{8, 12}, {14, 18}}},
        {"no sections", {}, {}},
        {"damaged and absurd", {section(5, 2), section(9, 2'147'483'647), section(-3, -1)}, {{18, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SongPractice::trickyTimeSpans(c.open, played, map), c.spans);
    }
    // Without played bars there are no times to place a section at, so the result is empty.
    EXPECT_TRUE(SongPractice::trickyTimeSpans({section(0, 3)}, {}, map).empty());
    // A repeat gives a section one span for each time it is played: bars 0 and 1 sound at 0 to 4
    // and, after bar 2, again at 6 to 10.
    EXPECT_EQ(SongPractice::trickyTimeSpans({section(0, 1)}, bars({0, 1, 2, 0, 1}), map),
              (std::vector<SongPractice::TimeSpan>{{0, 4}, {6, 10}}));
}

TEST(SongPracticeSpans, SectionSpansFollowThePlayingOrder) {
    const TabTimeMap map({}, 0.5);
    const std::vector<TabSection> intro = {{0, "Intro", 0}};
    // The list holds one section, but its bars are played twice, so it appears twice, and the jump
    // back to bar 0 begins the second span.
    const auto twice = SectionSpan::spans(bars({0, 1, 2, 3, 0, 1, 2, 3}), intro, map);
    ASSERT_EQ(twice.size(), 2U);
    // The span starts at tab time 0, which is -0.5 in the recording. Unlike a click before the
    // recording, it is neither dropped nor cut to 0.
    EXPECT_EQ(twice[0], (SectionSpan{0, "Intro", {0, 3}, -0.5, 7.5}));
    EXPECT_EQ(twice[1], (SectionSpan{1, "Intro", {0, 3}, 7.5, 15.5}));

    // The Chorus is listed first, but the spans come out in playing order. The Verse from bar 2
    // ends at bar 3, just before the Chorus, and starts at 4 seconds.
    const std::vector<TabSection> later = {{4, "Chorus", 8}, {2, "Verse", 4}};
    const auto spans = SectionSpan::spans(bars({0, 1, 2, 3, 4, 5}), later, TabTimeMap({}, 0));
    ASSERT_EQ(spans.size(), 2U);
    EXPECT_EQ(spans[0].name, "Verse");
    EXPECT_EQ(spans[0].bars, (BarRange{2, 3}));
    EXPECT_EQ(spans[0].start, 4);
    EXPECT_EQ(spans[1].name, "Chorus");
    EXPECT_TRUE(SectionSpan::spans(bars({0, 1}), {}, map).empty());
}

// ---- preparing from the tab ----

TEST_F(SongPracticeTest, PreparingFillsTheTrackerSectionsClicksBarCountAndTrickyBars) {
    openSong(
        [](Song& s) {
            s.playedBars = std::set<std::int64_t>{1, 9};
            s.trickySections = std::vector<TrickySection>{section(1, 2)};
        },
        false);
    // The metronome is on before the tab arrives, so the clicks have to appear as part of the
    // preparation.
    settings().setMetronome(true);
    loadTab(8);
    scene.newScripts();
    prepare();
    EXPECT_EQ(tracker().bars.size(), 4U);
    // The played bars come from the song's record. Bar 9 is kept although the page answered with
    // only four bars.
    EXPECT_EQ(tracker().played, (std::set<int>{1, 9}));
    EXPECT_EQ(tracker().beats.size(), 8U);
    // Tab time 0 lies before the recording (tabOffset 0.5); beats 2, 4 and 6 start bars.
    ASSERT_EQ(player().metronomeBeats().size(), 7U);
    // Beat 0 is dropped, so the first click is beat 1, in the middle of bar 0. Beat 2 follows at
    // 1.5 and starts bar 1, hence the accent.
    EXPECT_FALSE(player().metronomeBeats()[0].accent);
    EXPECT_EQ(player().metronomeBeats()[1], (StemPlayer::MetronomeBeat{1.5, true}));
    ASSERT_EQ(practice().tabSections().size(), 2U);
    EXPECT_EQ(practice().sectionSpans().size(), 2U);
    // The count is the one in the page's loaded message, 8, and not the number of bar times
    // answered, 4.
    EXPECT_EQ(stored().barCount, 8);
    EXPECT_EQ(tracker().openSections.size(), 1U);
    EXPECT_TRUE(scene.newScripts().contains("Melodrasco.setTricky([[1, 2]])"));
    EXPECT_EQ(practice().trickyTimeSpans().size(), 1U);

    // A second preparation finding the tracker filled changes nothing.
    practice().resetForNewTab();
    // The reset empties the sections, the tracker's bars and the spans, so the next tab does not
    // start with those of this one.
    EXPECT_TRUE(practice().tabSections().empty());
    EXPECT_TRUE(tracker().bars.empty());
    EXPECT_TRUE(practice().sectionSpans().empty());
}

TEST_F(SongPracticeTest, ARacingSecondPreparationChangesNothing) {
    openSong({}, false);
    loadTab(8);
    practice().loadPracticeBarsIfNeeded();  // a second one, before the first is answered
    prepare();
    const auto sections = practice().tabSections();
    // The second preparation's question is still open after the first has finished. Its answer of
    // one bar arrives late and must not replace the four bars in the tracker.
    ASSERT_TRUE(answer("barTimes", R"([{"time":0,"end":1,"bar":0}])"));
    EXPECT_EQ(tracker().bars.size(), 4U);
    EXPECT_FALSE(answer("sections", R"([{"bar":0,"name":"Other","time":0}])")) << "stopped before asking";
    // The sections read before the late answer are still in place, so the first preparation to
    // finish wins.
    EXPECT_EQ(practice().tabSections(), sections);
}

TEST_F(SongPracticeTest, ThePageBarCountIsStoredOnlyWhenItIsNew) {
    struct Case {
        std::optional<int> stored;
        int page;
        std::optional<int> expected;
        bool saved;
    };
    // A page count of 0 is not stored, an equal count causes no save, and 3 is replaced by 8.
    for (const Case& c : {Case{std::nullopt, 0, std::nullopt, false}, Case{8, 8, 8, false}, Case{3, 8, 8, true}}) {
        openSong([&](Song& s) { s.barCount = c.stored; }, false);
        loadTab(c.page);
        // Created after the tab is loaded and before the preparation, so only saves made by the
        // preparation are counted.
        QSignalSpy saves(scene.library.get(), &SongLibrary::songsChanged);
        prepare();
        EXPECT_EQ(stored().barCount, c.expected);
        EXPECT_EQ(saves.count() > 0, c.saved);
    }
}

TEST_F(SongPracticeTest, TheFillIsAskedOnlyWhenEverySyncPointIsTheUsers) {
    struct Case {
        std::vector<SyncPoint> points;
        bool stemsReady;
        bool fills;
    };
    const SyncPoint user = SyncPoint::make(1, 1.5, 0);
    // The last argument makes this an automatic point, in contrast to the user's point above.
    const SyncPoint automatic = SyncPoint::make(2, 2.5, 1, true);
    // The fill needs at least one point, no automatic point among them, and stems that are ready.
    // The last three cases each break one of these.
    for (const Case& c : {Case{{user}, true, true}, Case{{user, automatic}, true, false}, Case{{}, true, false},
                          Case{{user}, false, false}}) {
        test::SeamLog log;
        // The recording part has to be in place before openSong, because the screen is built with
        // it.
        scene.parts.sync = [&log](SongScreen& s) { return new test::RecordingSync(s, log); };
        openSong(
            [&](Song& s) {
                s.syncPoints = c.points;
                s.stemsReady = c.stemsReady;
            },
            false);
        loadTab();
        prepare();
        EXPECT_EQ(std::count(log.begin(), log.end(), "sync.fillSyncPoints(false)"), c.fills ? 1 : 0);
        // The sync part holds a reference to the log, which ends with this pass of the loop, so
        // the screen is closed first.
        screen.reset();
    }
}

// ---- the song's record ----

TEST(SongPracticeRecord, RecordingPracticeMergesBarsAndLoops) {
    Song song;
    song.playedBars = std::set<std::int64_t>{1, 3};
    TrickySection kept = section(0, 1);
    kept.loops = 5;
    kept.bestRate = 0.9F;
    const TrickySection fresh = section(4, 5);
    song.trickySections = std::vector<TrickySection>{kept, fresh};
    // The kept section goes from 5 to 7 loops and keeps its 0.9, as 0.8 is lower. The fresh
    // section had no best rate, so it takes 0.8. Bar 3 is in both sets and stays single.
    song.recordPractice({3, 4}, {{kept.id, {2, 0.8F}}, {fresh.id, {1, 0.8F}}});
    EXPECT_EQ(song.playedBars, (std::set<std::int64_t>{1, 3, 4}));
    EXPECT_EQ((*song.trickySections)[0].loops, 7);
    EXPECT_EQ((*song.trickySections)[0].bestRate, 0.9F);
    EXPECT_EQ((*song.trickySections)[1].bestRate, 0.8F);

    const Song before = song;
    // A section can be deleted while its loops are still waiting in the tracker, so an id the song
    // does not have is passed over.
    song.recordPractice({}, {{Uuid::random(), {3, 1.0F}}});
    EXPECT_EQ(song, before) << "an unknown id changes nothing";

    Song empty;
    empty.recordPractice({}, {});
    EXPECT_EQ(empty.playedBars, std::set<std::int64_t>{});
}

// ---- the navigator ----

TEST(SongNavigatorSheetRows, SectionsCoverTheirBarsAndCountWhatWasPlayed) {
    const std::vector<TabSection> sections = {{4, "Verse", 8}, {0, "Intro", 0}};
    // Rows are sorted by bar, and a section ends just before the next one starts: the Intro covers
    // 0 to 3 and the Verse 4 to 11, the last of 12 bars. The current bar 5 lies in the Verse.
    const auto rows = SongNavigatorSheet::sectionRows(sections, 12, {}, 5);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].section.name, "Intro");
    EXPECT_EQ(rows[0].barText(), "Bars 1\u20134");
    EXPECT_FALSE(rows[0].current);
    EXPECT_EQ(rows[1].barText(), "Bars 5\u201312");
    EXPECT_TRUE(rows[1].current);

    // Both sections start at bar 3, so the first would end before it began. A section covers at
    // least its own bar, shown as 4.
    const auto same = SongNavigatorSheet::sectionRows({{3, "A", 0}, {3, "B", 0}}, 0, {}, std::nullopt);
    EXPECT_EQ(same[0].barText(), "Bar 4");
    EXPECT_EQ(same[1].barText(), "Bar 4") << "the last covers its own bar when barCount is 0";

    // A covers bars 2 to 5, and two of those four were played, which makes one half. Bar 9 lies
    // past the last bar and counts for neither section.
    const auto half = SongNavigatorSheet::sectionRows({{2, "A", 0}, {6, "B", 0}}, 8, {2, 3, 9}, std::nullopt);
    EXPECT_EQ(half[0].percent(), 50);
    EXPECT_DOUBLE_EQ(half[0].fraction, 0.5);
    EXPECT_EQ(half[1].percent(), 0);

    // The last bar is the bar count less one, even at the largest int, so the sum must not
    // overflow. Going through the bars one at a time is avoidable here too, as the section has few
    // of them.
    const auto absurd = SongNavigatorSheet::sectionRows({{2'147'483'600, "Far", 0}}, 2'147'483'647, {}, std::nullopt);
    EXPECT_EQ(absurd[0].bars.upper, 2'147'483'646);
}

TEST(SongNavigatorSheetRows, ThePagePickerAndTracks) {
    SongNavigatorSheet sheet;
    // Without sections there is nothing to choose between, so the sheet shows the tracks and no
    // picker. Setting sections moves it to their page.
    EXPECT_EQ(sheet.page(), SongNavigatorSheet::Page::tracks);
    EXPECT_FALSE(sheet.showsPicker());
    sheet.setSections({{0, "Intro", 0}});
    EXPECT_EQ(sheet.page(), SongNavigatorSheet::Page::sections);
    EXPECT_TRUE(sheet.showsPicker());
    EXPECT_EQ(sheet.footer(), "Click a section to go there. The loop button repeats it.");

    TrackInfo guitar{0, "Gtr", false, {64, 59, 55, 50, 45, 40}, 25};
    TrackInfo drums{1, "Drums", true, {64, 59}, std::nullopt};
    EXPECT_EQ(SongNavigatorSheet::tuningText(guitar), "Standard tuning");
    // A drum track gives no tuning text, although its list of tuning numbers is not empty.
    EXPECT_EQ(SongNavigatorSheet::tuningText(drums), "");
    sheet.setTracks({guitar, drums});
    // The shown track is matched by index, so exactly the row of track 1 is marked.
    sheet.setShownTrack(1);
    const QVariantList rows = sheet.property("trackRows").toList();
    EXPECT_FALSE(rows[0].toMap()["shown"].toBool());
    EXPECT_TRUE(rows[1].toMap()["shown"].toBool());

    // Both stay empty until a callback runs, so the checks at the end also prove that the
    // callbacks were called.
    std::optional<BarRange> looped;
    std::optional<double> went;
    sheet.onLoop = [&](BarRange b) { looped = b; };
    sheet.onGo = [&](double t) { went = t; };
    // The only section starts at bar 0 and there are six bars, so its loop covers bars 0 to 5.
    sheet.setBarCount(6);
    sheet.loop(0);
    sheet.go(0);
    // There is no row 7, so the call does nothing, and looped still holds the range from the first
    // call.
    sheet.loop(7);
    EXPECT_EQ(looped, (BarRange{0, 5}));
    EXPECT_EQ(went, 0.0);
}

}  // namespace
}  // namespace harmolade
