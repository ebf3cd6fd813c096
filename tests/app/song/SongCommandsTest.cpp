// The song screen's commands on the real player (offline output) and a fake notation page: the key
// table, the foot pedals, the record the Song menu reads, the menu itself and the toolbar's items.

#include <memory>
#include <string>

#include <QStringList>
#include <gtest/gtest.h>

#include "app/notation/BarSelection.h"
#include "app/notation/TabController.h"
#include "app/playback/StemPlayer.h"
#include "app/song/SongMenu.h"
#include "app/song/SongSettings.h"
#include "app/song/commands/SongCommandsKey.h"
#include "app/song/commands/SongCommandsModel.h"
#include "app/song/layout/SongLayout.h"
#include "app/song/practice/SongPractice.h"
#include "app/song/sync/SongSync.h"
#include "app/song/tabs/SongTabs.h"
#include "app/song/transport/SongTransport.h"
#include "tests/app/song/TransportScene.h"

namespace harmolade {
namespace {

SongKey key(const QString& name, bool mod = false, bool shift = false, bool alt = false, bool repeat = false) {
    SongKey k;
    k.key = name;
    k.mod = mod;
    k.shift = shift;
    k.alt = alt;
    k.isRepeat = repeat;
    return k;
}

class SongCommandsTest : public ::testing::Test {
protected:
    SongCommandsTest() {
        scene.adjustEnv = [this](SongScreenEnv& env) { env.commandsKey = &commandsKey; };
    }
    SongScreen& openSong(const std::function<void(Song&)>& adjust = {},
                         const std::vector<std::string>& stems = {"bass", "drums", "other", "vocals"}) {
        song = scene.addLongSong(adjust, stems);
        screen = scene.open(song.id);
        return *screen;
    }
    // The page shows one guitar track; the tracker knows bars 0–7 with 4 and 5 played twice.
    void loadTracks(int count = 1) {
        std::string tracks;
        for (int i = 0; i < count; ++i)
            tracks += (i ? "," : "") + std::string(R"({"index":)") + std::to_string(i) + R"(,"name":"T)" +
                      std::to_string(i) + R"(","tuning":[64,59,55,50,45,40]})";
        scene.page().post(R"({"type":"loaded","barCount":8,"tracks":[)" + tracks + "]}");
        scene.settle();
        screen->practice().bars = test::TransportScene::repeatedBars();
    }
    SongCommandsModel& commands() { return *screen->commands(); }
    StemPlayer& player() { return *screen->player(); }
    SongLayout& layout() { return *screen->layout(); }
    bool press(const SongKey& k) { return commands().handleKey(k); }
    const SongCommands& record() { return *commandsKey.songCommands(); }

    test::TransportScene scene;
    SongCommandsKey commandsKey;
    Song song;
    std::unique_ptr<SongScreen> screen;
};

TEST_F(SongCommandsTest, KeysInEachStateAreUsedOrPassedOnAsTheTableSays) {
    openSong();
    loadTracks();
    ASSERT_GT(player().duration(), 0);

    // The sync editor open: only the space bar is the screen's.
    screen->sync()->setShowingSyncEditor(true);
    EXPECT_FALSE(press(key("m")));
    EXPECT_TRUE(player().muted().empty());
    EXPECT_TRUE(press(key(" ")));
    EXPECT_TRUE(player().isPlaying());
    EXPECT_TRUE(press(key(" ")));
    EXPECT_FALSE(player().isPlaying());
    screen->sync()->setShowingSyncEditor(false);

    // Repeats: a held "m" mutes once; arrows and Ctrl+"=" repeat; Ctrl+"b" repeats nothing.
    EXPECT_TRUE(press(key("m")));
    EXPECT_TRUE(press(key("m", false, false, false, true)));
    EXPECT_EQ(player().muted().count(screen->partStemName()), 1u);
    const double size = screen->settings().tabSize();
    EXPECT_TRUE(press(key("=", true, false, false, true)));
    EXPECT_GT(screen->settings().tabSize(), size);
    int sidebar = 0;
    QObject::connect(&commandsKey, &SongCommandsKey::sidebarToggleRequested, [&] { ++sidebar; });
    EXPECT_FALSE(press(key("b", true, false, false, true)));
    EXPECT_TRUE(press(key("b", true)));
    EXPECT_EQ(sidebar, 1);

    // "P" with shift is "p"; "s" replaces the practice panel by the navigator.
    EXPECT_TRUE(press(key("P", false, true)));
    EXPECT_TRUE(layout().showingPractice());
    EXPECT_TRUE(press(key("F6")));
    EXPECT_FALSE(layout().showingPractice());
    EXPECT_TRUE(layout().showingNavigator());

    // Four stems: "4" is drums in mix order, "5" is none, Alt+"4" solos and unsolos.
    EXPECT_TRUE(press(key("4")));
    EXPECT_EQ(player().muted().count("drums"), 1u);
    EXPECT_FALSE(press(key("5")));
    EXPECT_TRUE(press(key("4", false, false, true)));
    EXPECT_EQ(player().soloed(), std::optional<std::string>("drums"));
    EXPECT_TRUE(press(key("4", false, false, true)));
    EXPECT_EQ(player().soloed(), std::nullopt);

    // Unknown keys pass on.
    EXPECT_FALSE(press(key("q")));
    EXPECT_FALSE(press(key("j", true)));
}

TEST_F(SongCommandsTest, RestartBarsTracksAndTheEscapeLadder) {
    openSong();
    loadTracks(2);
    player().seek(7.0);  // tab 7.5: bar 3
    EXPECT_TRUE(press(key(" ", false, true)));
    EXPECT_TRUE(player().isPlaying() || player().isCountingIn());
    EXPECT_NEAR(player().currentTime(), 0.0, 0.05);
    player().pause();

    player().seek(7.0);
    EXPECT_TRUE(press(key("End", true)));  // the start of the last bar, not the end of the song
    EXPECT_NEAR(player().currentTime(), 18.0 - 0.5, 1e-6);
    EXPECT_TRUE(press(key("Home", true)));
    EXPECT_NEAR(player().currentTime(), 0.0, 1e-6);
    player().seek(3.0);  // tab 3.5 → the next bar starts at 4
    EXPECT_TRUE(press(key("ArrowRight", true)));
    EXPECT_NEAR(player().currentTime(), 3.5, 1e-6);

    screen->setShownTrack(1);
    scene.settle();
    EXPECT_TRUE(press(key("ArrowDown", true)));  // the last track: nothing changes
    scene.settle();
    EXPECT_EQ(screen->shownTrack(), 1);
    EXPECT_FALSE(press(key("ArrowDown", true, true)));
    EXPECT_TRUE(press(key("ArrowUp", true)));
    scene.settle();
    EXPECT_EQ(screen->shownTrack(), 0);

    // Escape: full screen, then the loop, then the panel, then nothing.
    EXPECT_TRUE(press(key("l")));
    ASSERT_TRUE(player().loop());
    layout().setShowingPractice(true);
    layout().setFullScreen(true);
    EXPECT_TRUE(press(key("Escape")));
    EXPECT_FALSE(layout().fullScreen());
    EXPECT_TRUE(player().loop());
    EXPECT_TRUE(press(key("Escape")));
    EXPECT_FALSE(player().loop());
    EXPECT_TRUE(press(key("Escape")));
    EXPECT_FALSE(layout().showingPractice());
    EXPECT_FALSE(press(key("Escape")));

    // A waiting tap sync goes before a loop.
    EXPECT_TRUE(press(key("l")));
    screen->tab()->setSyncAudioTime(3.0);
    EXPECT_TRUE(press(key("Escape")));
    EXPECT_FALSE(screen->tab()->syncAudioTime());
    EXPECT_TRUE(player().loop());
}

TEST_F(SongCommandsTest, RefusedActionsStillUseTheirKeys) {
    openSong([](Song& s) { s.tabFileName.reset(); });
    EXPECT_TRUE(press(key("w")));
    EXPECT_TRUE(press(key("y")));
    EXPECT_FALSE(screen->sync()->showingSyncEditor());
    EXPECT_FALSE(screen->tab()->syncAudioTime());
    player().setMuted({});
    screen->transport()->setPreferOriginal(true);  // the recording alone: no part to mute
    EXPECT_TRUE(press(key("m")));
    EXPECT_TRUE(player().muted().empty());
}

TEST_F(SongCommandsTest, WhileFixingNotesTheEditorSeesKeysFirst) {
    openSong();
    loadTracks();
    screen->tab()->setEditingNotes(true);
    auto& questions = scene.page().questions;
    questions.clear();

    EXPECT_TRUE(press(key("z", true)));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions.front().script.contains("HarmoladeEditor.key('z', true, false, false, false)"))
        << questions.front().script.toStdString();
    scene.page().answer(false);  // refused: Ctrl+z is nothing of the screen's while fixing
    scene.settle();

    // Keys arrive as typed, escaped for the script.
    questions.clear();
    EXPECT_TRUE(press(key("'")));
    EXPECT_TRUE(press(key("\\")));
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_TRUE(questions[0].script.contains("HarmoladeEditor.key('\\'', false")) << questions[0].script.toStdString();
    EXPECT_TRUE(questions[1].script.contains("HarmoladeEditor.key('\\\\', false")) << questions[1].script.toStdString();
    questions.clear();

    // Ctrl+"l" is not the editor's: the table has nothing for it while fixing.
    EXPECT_FALSE(press(key("l", true)));
    EXPECT_TRUE(questions.empty());

    // A refused "[" runs the table as pressed.
    EXPECT_TRUE(press(key("[")));
    ASSERT_EQ(questions.size(), 1u);
    scene.page().answer(false);
    scene.settle();
    EXPECT_FLOAT_EQ(player().rate(), 0.95f);
    // A taken key does nothing more.
    EXPECT_TRUE(press(key("[")));
    scene.page().answer(true);
    scene.settle();
    EXPECT_FLOAT_EQ(player().rate(), 0.95f);
}

TEST_F(SongCommandsTest, PedalBackAndTricky) {
    openSong();
    loadTracks();
    auto& bars = screen->practice().bars;
    bars.clear();
    for (int bar = 0; bar < 16; ++bar) bars.push_back(PlayedBar{bar * 2.0, bar * 2.0 + 2, bar});

    struct Case {
        const char* what;
        double tabTime;
        double expectedAudio;
    };
    // Tab time = recording time + 0.5; bar 12 starts at tab 24.
    for (const Case& c : {Case{"first quarter of bar 12 → bar 11", 24.3, 22.0 - 0.5},
                          Case{"second quarter of bar 12 → bar 12", 24.7, 24.0 - 0.5},
                          Case{"first quarter of bar 0 → bar 0", 0.6, 0.0}}) {
        player().seek(c.tabTime - 0.5);
        commands().pedal("back");
        EXPECT_NEAR(player().currentTime(), c.expectedAudio, 1e-6) << c.what;
    }
    bars.clear();
    player().seek(10);
    commands().pedal("back");
    EXPECT_NEAR(player().currentTime(), 0.0, 1e-6) << "no bars";

    bars = test::TransportScene::repeatedBars();
    screen->transport()->loopBars(2, 3);
    const double loopStart = player().loop()->lower;
    player().seek(player().loop()->upper - 0.2);
    commands().pedal("back");
    EXPECT_NEAR(player().currentTime(), loopStart, 1e-6);
    screen->transport()->clearLoop();

    // "tricky" over the bar at the play position.
    player().seek(2.7);  // tab 3.2: bar 1
    commands().pedal("tricky");
    scene.settle();
    const auto tricky = scene.stored(song.id).trickySections.value_or(std::vector<TrickySection>{});
    EXPECT_FALSE(tricky.empty());

    // Nothing while fixing or in the sync editor.
    player().pause();
    player().seek(10);
    screen->sync()->setShowingSyncEditor(true);
    commands().pedal("back");
    commands().pedal("playPause");
    EXPECT_NEAR(player().currentTime(), 10, 1e-6);
    EXPECT_FALSE(player().isPlaying());
    screen->sync()->setShowingSyncEditor(false);
    screen->tab()->setEditingNotes(true);
    commands().pedal("back");
    EXPECT_NEAR(player().currentTime(), 10, 1e-6);
}

TEST_F(SongCommandsTest, PedalsDoNothingForAVideoSong) {
    openSong([](Song& s) {
        s.audioFileName.clear();
        s.youtubeID = "dQw4w9WgXcQ";
        s.stemsReady = false;
    });
    loadTracks();
    screen->video()->pageReportedTime(30);
    const QStringList scripts = screen->video()->scripts();
    const double videoTime = screen->playPosition();
    for (const char* action : {"playPause", "back", "tricky"}) {
        commands().pedal(action);
        scene.settle();
        EXPECT_EQ(screen->video()->scripts(), scripts) << action << ": the video was driven";
        EXPECT_EQ(screen->playPosition(), videoTime) << action;
        EXPECT_FALSE(player().isPlaying()) << action;
    }
    EXPECT_FALSE(scene.stored(song.id).trickySections.has_value());
}

TEST_F(SongCommandsTest, TheRecordFollowsTheScreenAndGoesWithIt) {
    openSong();
    ASSERT_TRUE(commandsKey.songCommands());
    for (const auto& [rate, percent] : {std::pair{0.7f, 70}, {0.675f, 68}, {0.55f, 55}}) {
        player().setRate(rate);
        EXPECT_EQ(record().speed, percent) << rate;
    }
    EXPECT_EQ(SongCommands::partName("keys"), "Keys");
    EXPECT_EQ(SongCommands::partName("banjo"), "Guitar");
    EXPECT_EQ(SongCommands::partName(""), "Guitar");

    // A tab whose tracks have not loaded: sync, line-up and change-tab, no track commands.
    EXPECT_TRUE(record().startSync && record().lineUpOnWaveform && record().changeTab);
    EXPECT_FALSE(record().showSections || record().showPractice || record().fixNotes);
    loadTracks();
    EXPECT_TRUE(record().showSections && record().showPractice && record().fixNotes && record().toggleFullScreen);

    // Actions act on the screen when they run.
    (*record().showPractice)();
    EXPECT_TRUE(layout().showingPractice());
    record().toggleLoop();
    EXPECT_TRUE(record().isLooping);

    screen->songDisappeared();
    EXPECT_FALSE(commandsKey.songCommands());
}

// An opening changes many of the record's inputs in one step (stems, duration, tab, chords…): the menu
// hears of it once, not at every change, while reads in between always get the record of then.
// Before, every change published the record anew and the menu was rebuilt each time.
TEST_F(SongCommandsTest, TheMenuHearsOfAnOpeningOnceAndReadsAreNeverStale) {
    int announced = 0;
    QObject::connect(&commandsKey, &SongCommandsKey::songCommandsChanged, [&] { ++announced; });
    openSong();
    test::TransportScene::settle();
    EXPECT_EQ(announced, 1);

    announced = 0;
    player().setRate(0.7F);
    player().setSemitones(2);
    player().setLoop(StemPlayer::LoopRange{1, 2});
    EXPECT_EQ(record().speed, 70);  // current before anything was announced
    EXPECT_TRUE(record().isLooping);
    EXPECT_EQ(announced, 0);
    test::TransportScene::settle();
    EXPECT_EQ(announced, 1);

    // Closing takes the record back at once; the menu hears of it on the next turn, as of an opening.
    screen->songDisappeared();
    EXPECT_FALSE(commandsKey.songCommands());
    EXPECT_EQ(announced, 1);
    test::TransportScene::settle();
    EXPECT_EQ(announced, 2);
    EXPECT_FALSE(commandsKey.songCommands());
}

// A select closes the screen in front as the next one opens, in one step: the menu hears of both once,
// and reads in between see the close, then the new screen's record. Before, the close was said at once
// and the menu rebuilt for it, then again for the opening.
TEST_F(SongCommandsTest, ACloseFollowedByAnOpeningIsSaidOnce) {
    openSong();
    test::TransportScene::settle();
    int announced = 0;
    QObject::connect(&commandsKey, &SongCommandsKey::songCommandsChanged, [&] { ++announced; });

    const std::uint64_t before = commandsKey.revision();
    screen->songDisappeared();
    EXPECT_FALSE(commandsKey.songCommands());
    EXPECT_GT(commandsKey.revision(), before);  // the menu's own reads see the change at once
    QObject next;
    commandsKey.publishSoon(&next, [] { return SongCommands{}; });
    EXPECT_TRUE(commandsKey.songCommands());
    EXPECT_EQ(announced, 0);
    test::TransportScene::settle();
    EXPECT_EQ(announced, 1);

    // An older screen closing later takes nothing back and says nothing.
    screen->songDisappeared();
    test::TransportScene::settle();
    EXPECT_TRUE(commandsKey.songCommands());
    EXPECT_EQ(announced, 1);
}

// Every item of the menu bar's Song menu reads its entry again when the menu says its entries changed:
// it says so only when one did. A speed change changes no entry (only the speed submenu's checks), and
// a song opening in place of another says only the steps of its opening that change an entry.
TEST_F(SongCommandsTest, TheSongMenuSaysOnlyWhatChanged) {
    SongMenu menu(scene.settings, &commandsKey);
    openSong();
    test::TransportScene::settle();
    int entriesSaid = 0;
    int saidUnchanged = 0;
    int speedsSaid = 0;
    QVariantList last = menu.entries();
    QObject::connect(&menu, &SongMenu::entriesChanged, [&] {
        ++entriesSaid;
        if (menu.entries() == last) ++saidUnchanged;
        last = menu.entries();
    });
    QObject::connect(&menu, &SongMenu::speedEntriesChanged, [&] { ++speedsSaid; });

    player().setRate(0.7F);
    test::TransportScene::settle();
    EXPECT_EQ(entriesSaid, 0);
    EXPECT_EQ(speedsSaid, 1);

    const QVariantList before = menu.entries();
    screen->songDisappeared();
    EXPECT_FALSE(menu.entry("changeTab")["enabled"].toBool());  // reads in between see the close
    openSong();
    test::TransportScene::settle();
    EXPECT_EQ(menu.entries(), before);
    EXPECT_EQ(saidUnchanged, 0);
    EXPECT_EQ(speedsSaid, 2);  // back to 100%

    entriesSaid = 0;
    record().playPause();
    test::TransportScene::settle();
    EXPECT_EQ(menu.entry("playPause")["title"], "Pause");
    EXPECT_EQ(entriesSaid, 1);
    scene.settings.setValue(keys::practiceCountIn, true);
    EXPECT_TRUE(menu.entry("countIn")["checked"].toBool());
    EXPECT_EQ(entriesSaid, 2);
    EXPECT_EQ(saidUnchanged, 0);
}

TEST_F(SongCommandsTest, RecordWithoutTabAndForAVideoSong) {
    openSong([](Song& s) { s.tabFileName.reset(); });
    EXPECT_FALSE(record().startSync || record().lineUpOnWaveform || record().changeTab);
    EXPECT_FALSE(record().showSections || record().showPractice || record().fixNotes);
    // A chord chart alone still offers full screen.
    EXPECT_EQ(record().toggleFullScreen.has_value(), screen->hasChordChart());
    screen.reset();

    openSong([](Song& s) {
        s.audioFileName.clear();
        s.youtubeID = "dQw4w9WgXcQ";
        s.stemsReady = false;
    });
    loadTracks();
    EXPECT_TRUE(record().startSync && record().changeTab);
    EXPECT_FALSE(record().lineUpOnWaveform);
    EXPECT_FALSE(record().toggleFullScreen);
}

TEST_F(SongCommandsTest, TheSongMenuFollowsTheRecord) {
    SongMenu menu(scene.settings, &commandsKey);
    // No screen: only the two settings.
    for (const QVariant& e : menu.entries()) {
        const QVariantMap entry = e.toMap();
        if (entry["kind"] == "separator") continue;
        const QString id = entry["id"].toString();
        EXPECT_EQ(entry["enabled"].toBool(), id == "metronome" || id == "countIn") << id.toStdString();
    }
    EXPECT_EQ(menu.entry("playPause")["title"], "Play");
    EXPECT_EQ(menu.entry("mutePart")["title"], "Mute My Part");
    EXPECT_EQ(menu.entry("loop")["title"], "Loop This Bar");
    EXPECT_EQ(menu.entry("fullScreen")["title"], "Full Screen");
    EXPECT_EQ(menu.entry("fixNotes")["title"], "Fix Notes");
    EXPECT_EQ(menu.entry("tuner")["title"].toString(), QString::fromUtf8("Tuner\u2026"));
    for (const QVariant& e : menu.speedEntries()) EXPECT_FALSE(e.toMap()["checked"].toBool());
    menu.trigger("metronome");
    EXPECT_TRUE(scene.settings.value(keys::practiceMetronome));
    EXPECT_EQ(menu.entries().size(), 35 + 5);  // and five dividers

    openSong();
    EXPECT_EQ(menu.entry("barBack")["shortcut"], "Ctrl+Left");
    EXPECT_FALSE(menu.entry("showSections")["enabled"].toBool());
    EXPECT_FALSE(menu.entry("fixNotes")["enabled"].toBool());
    EXPECT_TRUE(menu.entry("changeTab")["enabled"].toBool());

    menu.chooseSpeed(75);
    auto checkedSpeeds = [&] {
        QList<int> on;
        for (const QVariant& e : menu.speedEntries())
            if (e.toMap()["checked"].toBool()) on << e.toMap()["value"].toInt();
        return on;
    };
    EXPECT_EQ(checkedSpeeds(), QList<int>{75});
    menu.chooseSpeed(75);
    EXPECT_EQ(checkedSpeeds(), QList<int>{75});
    player().setRate(0.62f);
    EXPECT_TRUE(checkedSpeeds().isEmpty());

    EXPECT_TRUE(menu.pitchEntries()[6].toMap()["checked"].toBool());
    EXPECT_EQ(menu.pitchEntries()[6].toMap()["title"], "Original Pitch");
    menu.chooseSemitones(2);
    EXPECT_TRUE(menu.pitchEntries()[4].toMap()["checked"].toBool());
    EXPECT_EQ(menu.pitchEntries()[4].toMap()["title"], "+2");
    EXPECT_EQ(menu.pitchEntries()[12].toMap()["title"], "-6");

    scene.settings.setValue(SongSettings::instrument, QStringLiteral("bass"));
    menu.trigger("mutePart");
    EXPECT_EQ(menu.entry("mutePart")["title"], "Unmute Bass");

    loadTracks();
    menu.trigger("loop");
    EXPECT_TRUE(player().loop());
    EXPECT_EQ(menu.entry("loop")["title"], "Stop Looping");
    menu.trigger("loop");
    EXPECT_FALSE(player().loop());

    menu.trigger("fixNotes");
    EXPECT_EQ(menu.entry("fixNotes")["title"], "Done Fixing Notes");
    menu.trigger("fixNotes");
    EXPECT_FALSE(screen->tab()->isEditingNotes());

    menu.trigger("playPause");
    EXPECT_EQ(menu.entry("playPause")["title"], "Pause");
}

TEST_F(SongCommandsTest, ToolbarItemsAndTheMoreMenu) {
    auto ids = [this] {
        QStringList list;
        for (const QVariant& e : commands().moreMenuItems())
            if (e.toMap()["kind"] == "item") list << e.toMap()["id"].toString();
        return list;
    };
    // A tab not loaded yet: More only (the mode item only with chords).
    openSong([](Song& s) { s.originalTabFileName.reset(); });
    EXPECT_FALSE(commands().trackButtonsShown());
    EXPECT_TRUE(commands().moreMenuShown());
    EXPECT_EQ(commands().contentModeItemShown(), screen->hasChords());
    EXPECT_FALSE(ids().contains("fixNotes"));
    EXPECT_EQ(ids().contains("fullScreen"), screen->hasChordChart());
    EXPECT_FALSE(ids().contains("undoAllFixes"));
    EXPECT_FALSE(ids().contains("undoSyncChange"));
    EXPECT_TRUE(ids().contains("lineUpOnWaveform"));

    loadTracks();
    EXPECT_TRUE(commands().trackButtonsShown());
    EXPECT_EQ(commands().sectionsTitle(), "Tracks");
    EXPECT_EQ(SongCommandsModel::texts()["sectionsHelp"], "Sections and tracks  S");
    EXPECT_TRUE(ids().contains("fixNotes"));
    EXPECT_TRUE(ids().contains("fullScreen"));

    commands().togglePractice();
    EXPECT_TRUE(layout().showingPractice());
    commands().toggleNavigator();
    EXPECT_FALSE(layout().showingPractice());
    EXPECT_TRUE(layout().showingNavigator());

    commands().runMoreMenuItem("changeTab");
    EXPECT_TRUE(screen->tabs()->changingTab());
    screen.reset();

    // "Undo all fixes" once the tab was fixed, and it only asks.
    openSong([](Song& s) { s.originalTabFileName = "original-tab.gp5"; });
    EXPECT_TRUE(ids().contains("undoAllFixes"));
    commands().runMoreMenuItem("undoAllFixes");
    EXPECT_TRUE(screen->tabs()->confirmingRevert());
    screen.reset();

    // No tab and no chords: nothing at all.
    openSong([](Song& s) { s.tabFileName.reset(); });
    if (!screen->hasChords()) {
        EXPECT_FALSE(commands().moreMenuShown());
        EXPECT_FALSE(commands().contentModeItemShown());
    }
    EXPECT_FALSE(commands().trackButtonsShown());
}

TEST_F(SongCommandsTest, TheMoreMenuCarriesTheChordsSection) {
    song = scene.addSong();  // the fixture song has an analysis with chords
    screen = scene.open(song.id);
    scene.releaseAnalysis();
    scene.settle();
    ASSERT_TRUE(screen->hasChords());
    QStringList titles, chordIds;
    for (const QVariant& e : commands().moreMenuItems()) {
        titles << e.toMap()["title"].toString();
        if (e.toMap()["id"].toString().startsWith("chords:")) chordIds << e.toMap()["id"].toString();
    }
    EXPECT_TRUE(titles.contains("Chords"));
    EXPECT_FALSE(chordIds.isEmpty());
    EXPECT_LT(titles.indexOf("Chords"), titles.indexOf("Change tab"));
    EXPECT_TRUE(commands().contentModeItemShown());
}

TEST_F(SongCommandsTest, KeyboardComesAndGoes) {
    openSong();
    EXPECT_TRUE(commands().keyboardConnected());
    scene.keyboard.unplug();
    EXPECT_FALSE(commands().keyboardConnected());
    scene.keyboard.plugIn();
    EXPECT_TRUE(commands().keyboardConnected());
}

}  // namespace
}  // namespace harmolade
