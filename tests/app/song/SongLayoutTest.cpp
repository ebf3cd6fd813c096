// The song screen's layout as the views read it: where the side panel stands, what the controls
// area and the content stack show, the panel over the tab, the content modes with the view the user
// chose, the text size buttons and full screen.

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/notation/FixPanelModel.h"
#include "app/notation/TabController.h"
#include "app/playback/PlaybackClock.h"
#include "app/playback/StemPlayer.h"
#include "app/practice/PracticeSheet.h"
#include "app/song/SongSettings.h"
#include "app/song/chordswords/SongChordsWords.h"
#include "app/song/layout/SongLayout.h"
#include "app/song/tabs/SongTabs.h"
#include "app/song/practice/SongNavigatorSheet.h"
#include "app/song/practice/SongPractice.h"
#include "app/song/sync/SongSync.h"
#include "core/WholeFile.h"
#include "shared/SongFileNames.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

using test::SongScreenScene;
using Layout = SongLayout;

// Turns the fixture song into one with a video id but no audio file and no stems. It goes to
// addSong as the adjusting callback, so the song is already in this state when the screen first
// reads it.
void videoOnly(Song& s) {
    s.audioFileName.clear();
    s.youtubeID = "v";
    s.stemsReady = false;
}

// Speaks for the notation page: posts the message that reports a loaded tab of eight bars with one
// six-string track. The tests call it after the screen is open, so that there is a listener for
// the message.
void loadTrack(SongScreenScene& scene) {
    scene.page().post(R"({"type":"loaded","barCount":8,"tracks":[{"index":0,"name":"Guitar","tuning":[64,59,55,50,45,40]}]})");
}

// Each case builds a fresh scene, so no state leaks from one row to the next. A case shapes the
// song before the screen opens and then acts on the open screen; either step may be empty.
TEST(SongLayout, PlacesTheSidePanelAndTheControlsArea) {
    struct Case {
        const char* name;
        std::function<void(Song&)> adjust;
        std::function<void(SongScreen&, SongScreenScene&)> act;
        Layout::SidePanel sidePanel;
        Layout::ControlsArea controls;
        double videoColumn;
    };
    // Opens the panel first and sets the width second, so a case passes only if the layout places
    // an open panel again when the width changes. The boundary is sharp: 999 floats over the tab,
    // 1000 stands beside it.
    const auto practiceAt = [](double width) {
        return [width](SongScreen& s, SongScreenScene&) {
            s.layout()->setShowingPractice(true);
            s.layout()->setScreenWidth(width);
        };
    };
    // The rows also fix what wins over what. Full screen empties both the side panel and the
    // controls area, and fixing notes replaces even the video controls while the video column
    // keeps its 480. A layout that has not been given a width yet is treated as wide, so its panel
    // stands beside.
    const std::vector<Case> cases{
        {"nothing open", {}, {}, Layout::SidePanel::none, Layout::ControlsArea::playerPanel, 0},
        {"practice at 999", {}, practiceAt(999), Layout::SidePanel::floating, Layout::ControlsArea::playerPanel, 0},
        {"practice at 1000", {}, practiceAt(1000), Layout::SidePanel::beside, Layout::ControlsArea::playerPanel, 0},
        {"practice, unmeasured", {}, [](SongScreen& s, SongScreenScene&) { s.layout()->setShowingPractice(true); },
         Layout::SidePanel::beside, Layout::ControlsArea::playerPanel, 0},
        {"full screen with the navigator",
         {},
         [](SongScreen& s, SongScreenScene&) {
             // The navigator is left open on purpose: with full screen on, the side panel must
             // still read none, so the open flag alone does not decide.
             s.layout()->setShowingNavigator(true);
             s.layout()->setFullScreen(true);
         },
         Layout::SidePanel::none, Layout::ControlsArea::none, 0},
        {"a video-only song", videoOnly, {}, Layout::SidePanel::none, Layout::ControlsArea::videoControls, 480},
        {"a video-only song in full screen", videoOnly,
         [](SongScreen& s, SongScreenScene&) { s.layout()->setFullScreen(true); }, Layout::SidePanel::none,
         Layout::ControlsArea::none, 0},
        {"fixing notes", {}, [](SongScreen& s, SongScreenScene&) { s.tab()->setEditingNotes(true); },
         Layout::SidePanel::none, Layout::ControlsArea::fixPanel, 0},
        {"fixing notes of a video-only song", videoOnly,
         [](SongScreen& s, SongScreenScene&) { s.tab()->setEditingNotes(true); }, Layout::SidePanel::none,
         Layout::ControlsArea::fixPanel, 480},
        {"the sync editor", {}, [](SongScreen& s, SongScreenScene&) { s.sync()->setShowingSyncEditor(true); },
         Layout::SidePanel::none, Layout::ControlsArea::syncEditor, 0},
        {"no recording to load",
         [](Song& s) {
             // With neither audio nor stems, and no video id set here, there is nothing to play,
             // so the controls area stays on the preparation status even after the screen has
             // opened.
             s.audioFileName.clear();
             s.stemsReady = false;
         },
         {}, Layout::SidePanel::none, Layout::ControlsArea::preparationStatus, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongScreenScene scene;
        // Both adjusting callbacks in this table set stemsReady to false, so their songs get an
        // empty stem list and the others get four stems. The vector types are spelled out because
        // both arms of the conditional need one common type.
        const Song song = scene.addSong(c.adjust, c.adjust ? std::vector<std::string>{} : std::vector<std::string>{"bass", "drums", "other", "vocals"});
        auto screen = scene.open(song.id);
        SongScreenScene::settle();
        // The check matters: calling an empty std::function throws std::bad_function_call.
        if (c.act) c.act(*screen, scene);
        const SongLayout& layout = *screen->layout();
        EXPECT_EQ(layout.sidePanel(), c.sidePanel);
        EXPECT_EQ(layout.controlsArea(), c.controls);
        // No video case here sets a screen width, so the column has its full 480 unless full
        // screen brings it to 0.
        EXPECT_EQ(layout.videoColumnWidth(), c.videoColumn);
        // The shown flag follows the kind of song and not the width: in full screen the column's
        // width is 0 while the flag still equals isVideoOnly().
        EXPECT_EQ(layout.videoColumnShown(), screen->isVideoOnly());
    }
}

// At the window's narrowest the video takes half the song screen instead of leaving the tab a sliver.
TEST(SongLayout, TheVideoColumnTakesAtMostHalfOfANarrowScreen) {
    SongScreenScene scene;
    auto screen = scene.open(scene.addSong(videoOnly, {}).id);
    SongScreenScene::settle();
    SongLayout& layout = *screen->layout();
    // The width is the smaller of 480 and half the screen. At 1100 half would be 550, so 480
    // holds; 960 is the crossing point, where both give 480; below it half wins, as in 900 to 450.
    const struct {
        double screenWidth;
        double videoColumn;
    } cases[] = {{1100, 480}, {960, 480}, {900, 450}, {600, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenWidth);
        // The same layout is narrowed step by step, so the column must be worked out again from
        // each new width.
        layout.setScreenWidth(c.screenWidth);
        EXPECT_EQ(layout.videoColumnWidth(), c.videoColumn);
    }
}

TEST(SongLayout, ShowsThePreparationStatusUntilThePlayerKnowsTheLength) {
    SongScreenScene scene;
    // makeScreen leaves songAppeared() to the test, which makes the state before loading visible.
    // With open() the player would already know the length.
    auto screen = scene.makeScreen(scene.addSong().id);
    QSignalSpy changed(screen->layout(), &SongLayout::decisionsChanged);
    EXPECT_EQ(screen->layout()->controlsArea(), Layout::ControlsArea::preparationStatus);
    screen->songAppeared();  // loads the stems
    EXPECT_GT(screen->player()->duration(), 0);
    EXPECT_EQ(screen->layout()->controlsArea(), Layout::ControlsArea::playerPanel);
    // Only a lower bound: loading may announce several changes, but the views need at least one to
    // read controlsArea again.
    EXPECT_GE(changed.count(), 1);
}

// The lane needs three things at once: tab mode, the setting switched on, and a chart. Each row
// takes one thing away or, for the video song, adds the chart that was lacking.
TEST(SongLayout, ShowsTheChordLaneOnlyUnderATabWithAChart) {
    struct Case {
        const char* name;
        std::function<void(Song&)> adjust;
        std::function<void(SongScreen&, SongScreenScene&)> act;
        bool lane;
    };
    const std::vector<Case> cases{
        {"tab mode", {}, {}, true},
        {"chords mode", {}, [](SongScreen& s, SongScreenScene&) { s.setContentMode(SongContentMode::chords); }, false},
        {"words mode", {}, [](SongScreen& s, SongScreenScene&) { s.setContentMode(SongContentMode::words); }, false},
        {"the setting off", {}, [](SongScreen& s, SongScreenScene&) { s.settings().setChordLaneShown(false); }, false},
        {"no tab file", [](Song& s) { s.tabFileName.reset(); }, {}, false},
        {"a video-only song without a chart", videoOnly, {}, false},
        {"a video-only song with a chart", videoOnly,
         [](SongScreen&, SongScreenScene& scene) {
             // The video song starts without a chart, so this writes an analysis file for it and
             // reloads the library. It works on a copy of the scene's one song, because the id is
             // still needed after load().
             Song song = scene.library->songs().front();
             scene.writeAnalysis(song, SongScreenScene::fourBeats());
             scene.library->load();
             // The analysis arrives later than load() returns, hence the wait. A failed assertion
             // here leaves only this callback; the loop then goes on to its own expectation.
             ASSERT_TRUE(test::waitUntil([&] { return scene.analyzer->analysis(song.id) != nullptr; }));
             SongScreenScene::settle();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongScreenScene scene;
        const Song song = scene.addSong(c.adjust);
        auto screen = scene.open(song.id);
        SongScreenScene::settle();
        if (c.act) c.act(*screen, scene);
        EXPECT_EQ(screen->layout()->chordLaneShown(), c.lane);
    }
}

// In every row the tab is accessible exactly when neither layer lies over it. A song without
// chords keeps its tab uncovered even when chords or words mode is asked for, so the reader is not
// left with an empty layer.
TEST(SongLayout, LaysTheChordsAndWordsOverTheTabOnlyWithChords) {
    struct Case {
        const char* name;
        std::function<void(Song&)> adjust;
        SongContentMode mode;
        bool chords, words, tabAccessible;
    };
    const std::vector<Case> cases{
        {"tab", {}, SongContentMode::tab, false, false, true},
        {"chords", {}, SongContentMode::chords, true, false, false},
        {"words", {}, SongContentMode::words, false, true, false},
        {"a video song without chords, chords", videoOnly, SongContentMode::chords, false, false, true},
        {"a video song without chords, words", videoOnly, SongContentMode::words, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongScreenScene scene;
        auto screen = scene.open(scene.addSong(c.adjust).id);
        SongScreenScene::settle();
        screen->setContentMode(c.mode);
        const SongLayout& layout = *screen->layout();
        EXPECT_EQ(layout.chordsLayerShown(), c.chords);
        EXPECT_EQ(layout.wordsLayerShown(), c.words);
        EXPECT_EQ(layout.tabLayerAccessible(), c.tabAccessible);
        EXPECT_FALSE(layout.chordStatusFailed());  // no analysis status at all
    }
}

TEST(SongLayout, TheChordStatusFailsWithTheAnalysisAndTryAgainAsksOnce) {
    SongScreenScene scene;
    const Song song = scene.addSong();
    // Without this file the reload finds no ready analysis, so the analyzer has to run, and in
    // this scene its run ends in failure.
    std::filesystem::remove(scene.folderOf(song) / std::string(kAnalysisFileName));
    scene.library->load();
    scene.releaseAnalysis();
    // The failure has to be in place before the screen opens, so that the screen picks up a status
    // that already exists and does not depend on seeing it change.
    ASSERT_TRUE(test::waitUntil([&] { return scene.analyzer->status(song.id) == SongAnalyzer::Status::failed; }));
    auto screen = scene.open(song.id);
    SongScreenScene::settle();
    screen->setContentMode(SongContentMode::chords);
    EXPECT_FALSE(screen->layout()->hasChordChart());
    EXPECT_TRUE(screen->layout()->chordStatusFailed());

    // Counts the moments at which the song is announced as queued. Changes to other statuses also
    // arrive at this handler and are passed over.
    int queued = 0;
    QObject::connect(scene.analyzer.get(), &SongAnalyzer::statusChanged, [&] {
        if (scene.analyzer->status(song.id) == SongAnalyzer::Status::queued) ++queued;
    });
    screen->layout()->retryAnalysis();
    // The status was failed before the retry too, so this wait could succeed at once and proves
    // little alone. The count below shows that a new run was really asked for, and only one.
    ASSERT_TRUE(test::waitUntil([&] { return scene.analyzer->status(song.id) == SongAnalyzer::Status::failed; }));
    EXPECT_EQ(queued, 1);
}

// The order of precedence is tested by removal: the second row switches everything on, and each
// later row drops the strongest state left, so the next one must come forward.
TEST(SongLayout, PicksTheOnePanelOverTheTab) {
    struct Case {
        const char* name;
        bool editing, tapSync, adjusting, suggestion, selection;
        Layout::OverlayPanel panel;
    };
    const std::vector<Case> cases{
        {"nothing", false, false, false, false, false, Layout::OverlayPanel::none},
        {"editing hides everything", true, true, true, true, true, Layout::OverlayPanel::none},
        {"a pending tap sync wins", false, true, true, true, true, Layout::OverlayPanel::tapSync},
        {"then the adjustment", false, false, true, true, true, Layout::OverlayPanel::adjustment},
        {"then the suggestion", false, false, false, true, true, Layout::OverlayPanel::trickySuggestion},
        {"then the selection", false, false, false, false, true, Layout::OverlayPanel::selection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongScreenScene scene;
        auto screen = scene.open(scene.addSong().id);
        SongScreenScene::settle();
        // The states are set from strongest to weakest, with the selection last. A layout that
        // simply showed whatever was set most recently would therefore fail the middle rows.
        if (c.editing) screen->tab()->setEditingNotes(true);
        if (c.tapSync) screen->tab()->setSyncAudioTime(1.0);
        if (c.adjusting) screen->sync()->setAdjusting(SyncAdjustment{SyncPoint::make(1.0, 1.5, 2, false), {}, {}});
        if (c.suggestion) screen->songPractice()->suggestTricky(BarRange{4, 7});
        if (c.selection) screen->tab()->select(BarSelection(1, 2));
        EXPECT_EQ(screen->layout()->overlayPanel(), c.panel);
    }
}

TEST(SongLayout, TitlesTheSuggestionAndFindsTheSectionHoldingTheSelection) {
    // Ranges count bars from 0 and include both ends, while titles count from 1: {4, 4} is the
    // single bar 5, and {4, 7} covers bars 5 to 8.
    EXPECT_EQ(SongLayout::barsTitle({4, 4}), "bar 5");
    // The escape takes exactly four hex digits, so the 8 after it is ordinary text. The dash lies
    // outside ASCII, hence the explicit UTF-8 conversion.
    EXPECT_EQ(SongLayout::barsTitle({4, 7}), QString::fromUtf8("bars 5\u20138"));
    // The largest int as a bar index: adding 1 in int would overflow, so the title has to be
    // computed in a wider type.
    EXPECT_EQ(SongLayout::barsTitle({2147483647, 2147483647}), "bar 2147483648");

    SongScreenScene scene;
    const TrickySection verse{Uuid::random(), 4, 7, std::string("Verse"), Date{}, std::nullopt, 0, std::nullopt};
    // This section spans bars 0 to 9 and comes first in the list, so it would hold each selection
    // below. Because it is resolved it must be skipped, and the search has to reach the open one.
    const TrickySection resolved{Uuid::random(), 0, 9, std::nullopt, Date{}, Date{1}, 0, std::nullopt};
    auto screen = scene.open(scene.addSong([&](Song& s) { s.trickySections = std::vector{resolved, verse}; }).id);
    SongScreenScene::settle();
    screen->songPractice()->suggestTricky(BarRange{4, 7});
    EXPECT_EQ(screen->layout()->suggestionTitle(), QString::fromUtf8("bars 5\u20138"));

    // A section counts only if it holds both ends of the selection. For the open section 4 to 7,
    // the selection 3 to 5 starts too early and 6 to 8 ends too late; a mere overlap is not
    // enough.
    const std::pair<BarSelection, std::optional<Uuid>> selections[] = {
        {BarSelection(4, 7), verse.id},
        {BarSelection(5, 6), verse.id},
        {BarSelection(3, 5), std::nullopt},  // reaches outside every open section
        {BarSelection(6, 8), std::nullopt},
    };
    for (const auto& [bars, section] : selections) {
        SCOPED_TRACE(bars.first());
        screen->tab()->select(bars);
        // Compares ids as optionals, so that no section found and the wrong section found both
        // show up as an ordinary mismatch, without reading through an empty result.
        EXPECT_EQ(screen->layout()->selectionSection() ? std::optional(screen->layout()->selectionSection()->id) : std::nullopt,
                  section);
    }
}

// Words need both a recording and at least one language. The video-only row has a language and
// still gets no words, which shows that the language alone is not enough.
TEST(SongLayout, OffersWordsOnlyForARecordingWithALanguage) {
    struct Case {
        const char* name;
        std::function<void(Song&)> adjust;
        bool languages;
        std::vector<SongContentMode> modes;
    };
    using M = SongContentMode;
    const std::vector<Case> cases{
        {"video-only with languages", videoOnly, true, {M::tab, M::chords}},
        {"a recording without languages", {}, false, {M::tab, M::chords}},
        {"a recording with one", {}, true, {M::tab, M::chords, M::words}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongScreenScene scene;
        auto screen = scene.open(scene.addSong(c.adjust).id);
        // Languages are set after the screen is open, so the list of modes must reflect their
        // later arrival.
        if (c.languages) screen->chordsWords()->setWordLanguages({QLocale(QLocale::English)});
        // Comparing vectors checks the order as well as the contents: tab first, then chords, then
        // words.
        EXPECT_EQ(screen->layout()->contentModes(), c.modes);
    }
    EXPECT_EQ(SongLayout::modeTitle(M::chords), "Chords");
    EXPECT_EQ(SongLayout::modeSymbol(M::tab), "music.note.list");
    EXPECT_EQ(SongLayout::modeSymbol(M::chords), "square.grid.3x2");
    EXPECT_EQ(SongLayout::modeSymbol(M::words), "text.quote");
}

// Either a track or a chart is enough, but a video-only song is refused even with a track loaded.
// Clearing the audio file name is what takes the chart away in the second and fourth rows.
TEST(SongLayout, TogglesFullScreenOnlyWithSomethingToShow) {
    struct Case {
        const char* name;
        std::function<void(Song&)> adjust;
        bool tracks;
        bool toggles;
    };
    const std::vector<Case> cases{
        {"video-only", videoOnly, true, false},
        {"no tracks, no chart", [](Song& s) { s.audioFileName.clear(); }, false, false},
        {"a chart", {}, false, true},
        {"tracks", [](Song& s) { s.audioFileName.clear(); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongScreenScene scene;
        const Song song = scene.addSong(c.adjust);
        auto screen = scene.open(song.id);
        SongScreenScene::settle();
        if (c.tracks) loadTrack(scene);
        // Full screen starts off, so a single toggle leaves it on where it is allowed and
        // unchanged where it is not.
        screen->layout()->toggleFullScreenIfPossible();
        EXPECT_EQ(screen->layout()->fullScreen(), c.toggles);
    }
}

// Opening through this flag would not say which panel to open, so true is ignored when nothing is
// open. False closes the practice panel and the navigator together.
TEST(SongLayout, TheSidePanelFlagOnlyCloses) {
    SongScreenScene scene;
    auto screen = scene.open(scene.addSong().id);
    SongLayout& layout = *screen->layout();
    QSignalSpy shown(&layout, &SongLayout::sidePanelShownChanged);

    layout.setSidePanelShown(true);
    EXPECT_FALSE(layout.showingPractice());
    EXPECT_FALSE(layout.showingNavigator());
    EXPECT_EQ(shown.count(), 0);

    // Both flags may be on at once. They share one side panel, and the practice content takes it.
    layout.setShowingPractice(true);
    layout.setShowingNavigator(true);
    EXPECT_TRUE(layout.sidePanelShown());
    EXPECT_EQ(layout.sidePanelContent(), Layout::SidePanelContent::practice);
    layout.setSidePanelShown(false);
    EXPECT_FALSE(layout.showingPractice());
    EXPECT_FALSE(layout.showingNavigator());
    // One signal for the panel appearing and one for it going. Opening the navigator while
    // practice is already open leaves the shown state as it was, and so adds no third.
    EXPECT_EQ(shown.count(), 2);
}

TEST(SongLayout, TheNavigatorTakesTheScreensValuesWhenShown) {
    SongScreenScene scene;
    auto screen = scene.open(scene.addSong().id);
    SongScreenScene::settle();
    loadTrack(scene);
    SongNavigatorSheet& navigator = *screen->songPractice()->navigator();

    screen->layout()->setShowingNavigator(true);
    EXPECT_EQ(navigator.page(), SongNavigatorSheet::Page::tracks);  // no sections
    screen->layout()->setShowingNavigator(false);

    screen->songPractice()->setTabSections({{0, "Intro", 0}, {4, "Verse", 1.0}});
    // Puts the page on tracks explicitly, so the switch to sections below can only come from
    // showing the navigator again.
    navigator.setPage(SongNavigatorSheet::Page::tracks);
    screen->layout()->setShowingNavigator(true);
    EXPECT_EQ(navigator.page(), SongNavigatorSheet::Page::sections);

    // Going and looping reach the transport.
    navigator.go(1);
    EXPECT_DOUBLE_EQ(screen->player()->currentTime(), 0.5);  // tab offset 0.5
}

TEST(SongLayout, RemembersOnlyAViewTheUserChose) {
    SongScreenScene scene;
    // Without a tab file the screen falls back to chords by itself, which gives a mode that
    // differs from tab without the user having picked it.
    const Song song = scene.addSong([](Song& s) { s.tabFileName.reset(); });
    auto screen = scene.open(song.id);
    SongScreenScene::settle();
    // Chords only because there is no tab yet: once one is attached, the song opens on it.
    EXPECT_EQ(screen->contentMode(), SongContentMode::chords);
    // A fallback must not be stored: it would look like a choice and keep the song on chords after
    // a tab is attached.
    EXPECT_FALSE(scene.stored(song.id).lastView);
    screen->setContentMode(SongContentMode::words);
    SongScreenScene::settle();
    EXPECT_EQ(scene.stored(song.id).lastView, SongContentMode::words);
}

// Each change of view is reported once, but the song is written only when the choice differs from
// the remembered one and the song is still in the library.
TEST(SongLayout, ReportsAndRemembersTheChosenView) {
    struct Case {
        const char* name;
        std::optional<SongContentMode> lastView;
        SongContentMode from, to;
        bool gone;
        bool saved;
    };
    const std::vector<Case> cases{
        {"tab to chords, chords remembered", SongContentMode::chords, SongContentMode::tab, SongContentMode::chords, false, false},
        {"words, nothing remembered", std::nullopt, SongContentMode::tab, SongContentMode::words, false, true},
        {"a song gone from the library", std::nullopt, SongContentMode::tab, SongContentMode::chords, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongScreenScene scene;
        const Song song = scene.addSong([&](Song& s) { s.lastView = c.lastView; });
        auto screen = scene.makeScreen(song.id);
        screen->setContentMode(c.from);
        SongScreenScene::settle();
        const auto file = scene.folderOf(song) / "song.json";
        if (c.gone) {
            // The song is removed while its screen is still open, so the later change of view
            // happens on a screen whose song is no longer in the library.
            EXPECT_TRUE(scene.library->remove(song).ok());
            SongScreenScene::settle();
        }
        // A file that cannot be read gives an empty string, so the helper can also be called after
        // the song has been removed.
        const auto bytes = [&file] {
            auto read = readWholeFile(file);
            return read.ok() ? read.value() : std::string();
        };
        const std::string before = bytes();
        // Setting the starting mode may report something as well. Clearing the sink here leaves
        // only the change under test to be counted.
        scene.analytics.sink->clear();

        screen->setContentMode(c.to);

        const auto calls = scene.analytics.sink->calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, "song_view_changed");
        EXPECT_EQ(calls[0].properties.at("view"), AnalyticsValue(std::string(toString(c.to))));
        EXPECT_EQ(calls[0].properties.at("has_tab"), AnalyticsValue(true));
        if (c.gone) {
            // Choosing a view must not put a removed song back into the library.
            EXPECT_FALSE(scene.library->song(song.id));
        } else if (c.saved) {
            EXPECT_EQ(scene.stored(song.id).lastView, c.to);
        } else {
            // The whole file is compared, not only lastView, so a change to any other stored field
            // would be noticed too.
            EXPECT_EQ(bytes(), before);
        }
    }
}

TEST(SongLayout, TheSizeButtonsActOnTheSettingInEffect) {
    SongScreenScene scene;
    auto screen = scene.open(scene.addSong().id);
    SongLayout& layout = *screen->layout();
    SongSettings& settings = screen->settings();

    // Chords mode of a song with chords: the chords' size.
    screen->setContentMode(SongContentMode::chords);
    EXPECT_TRUE(layout.textSizeIsChords());
    // One step up from 1.0 is 1.15. The tab's size is checked as well, to show that the two sizes
    // are kept apart.
    layout.largerText();
    EXPECT_EQ(settings.chordSize(), 1.15);
    EXPECT_EQ(settings.tabSize(), 1.0);
    EXPECT_EQ(layout.textSizeText(), "115%");
    EXPECT_EQ(layout.textSizeAccessibleName(), "Text size 115%, reset");
    layout.resetTextSize();
    EXPECT_EQ(settings.chordSize(), 1.0);

    // A song without chords acts on the tab's size in every mode.
    const Song noChords = scene.addSong([](Song& s) { s.audioFileName.clear(); });
    auto other = scene.open(noChords.id);
    other->setContentMode(SongContentMode::chords);
    EXPECT_FALSE(other->layout()->textSizeIsChords());
    other->layout()->smallerText();
    // The change was made through the second screen but is read through the first screen's
    // settings, so both screens must work on the same stored values. One step down from 1.0 is
    // 0.9.
    EXPECT_EQ(settings.tabSize(), 0.9);
}

// The steps run from 0.8 to 2.0. At or beyond an end the button in that direction is off, while
// the text still shows the stored value as it is: 0.5 reads 50%, not 80%. Values that are not
// finite count as 1.0.
TEST(SongLayout, TheSizeButtonsStatesHoldForAnyStoredValue) {
    struct Case {
        double stored;
        bool canShrink, canGrow;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases{
        {1.0, true, true, "100%"},
        {0.8, false, true, "80%"},
        {0.5, false, true, "50%"},
        {0.0, false, true, "0%"},
        {-3.0, false, true, "-300%"},
        {2.0, true, false, "200%"},
        {2.5, true, false, "250%"},
        {nan, true, true, "100%"},  // unreadable: the default
        {std::numeric_limits<double>::infinity(), true, true, "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SongScreenScene scene;
        // Written straight to the store before the screen opens, which lets in values that the
        // buttons themselves would never produce.
        scene.settings.setValue(keys::sizeTab, c.stored);
        auto screen = scene.open(scene.addSong().id);
        const SongLayout& layout = *screen->layout();
        EXPECT_EQ(layout.canShrinkText(), c.canShrink);
        EXPECT_EQ(layout.canGrowText(), c.canGrow);
        EXPECT_EQ(layout.textSizeText(), c.text);
    }
    // Far outside every step, the buttons and the text still hold.
    SongScreenScene scene;
    scene.settings.setValue(keys::sizeTab, 1e300);
    auto screen = scene.open(scene.addSong().id);
    EXPECT_TRUE(screen->layout()->canShrinkText());
    EXPECT_FALSE(screen->layout()->canGrowText());
    // Only the ending is checked, because the percentage of such a number is far beyond any
    // integer type and its digits are of no interest.
    EXPECT_TRUE(screen->layout()->textSizeText().endsWith("%"));
    // Every step is equally far from it in double precision, so the lowest is the nearest.
    screen->layout()->smallerText();
    EXPECT_EQ(screen->settings().tabSize(), 0.8);
}

TEST(SongLayout, TheSizeButtonsSendTheScaleToThePage) {
    const std::pair<double, bool> steps[] = {{1.3, true}, {0.9, false}};
    // The page receives 0.9 times the new step: 1.3 grows to 1.5, which gives 1.35, and 0.9
    // shrinks to 0.8, which gives 0.7200000000000001 in double precision. The number has to reach
    // the script with all its digits, not rounded.
    const char* scripts[] = {"Melodrasco.setScale(1.35)", "Melodrasco.setScale(0.7200000000000001)"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        SongScreenScene scene;
        scene.settings.setValue(keys::sizeTab, steps[i].first);
        auto screen = scene.open(scene.addSong().id);
        if (steps[i].second)
            screen->layout()->largerText();
        else
            screen->layout()->smallerText();
        // Only the latest script is compared, so scripts run while the screen opened do not
        // matter.
        EXPECT_EQ(scene.page().runs.last(), scripts[i]);
    }
}

TEST(SongLayout, TheFullScreenRowFollowsThePlayer) {
    SongScreenScene scene;
    auto screen = scene.makeScreen(scene.addSong().id);
    SongLayout& layout = *screen->layout();
    EXPECT_FALSE(layout.fullScreenPlayShown());  // nothing loaded
    screen->songAppeared();
    EXPECT_TRUE(layout.fullScreenPlayShown());
    EXPECT_EQ(layout.playPauseLabel(), "Play");
    EXPECT_EQ(layout.playPauseSymbol(), "play.fill");
    EXPECT_TRUE(layout.fullScreenModeMenuShown());
    screen->setContentMode(SongContentMode::chords);
    EXPECT_EQ(layout.contentModeAccessibleName(), "Showing Chords");
    EXPECT_EQ(SongLayout::texts().value("modeMenuHint").toString(), "Choose the tab, the chords or the words.");

    // The same call starts and pauses. Label and symbol name what the next press will do, so they
    // read Pause while the player is running.
    layout.fullScreenPlayPause();
    EXPECT_TRUE(screen->player()->isPlaying());
    EXPECT_EQ(layout.playPauseLabel(), "Pause");
    EXPECT_EQ(layout.playPauseSymbol(), "pause.fill");
    layout.fullScreenPlayPause();
    EXPECT_FALSE(screen->player()->isPlaying());

    layout.setFullScreen(true);
    layout.exitFullScreen();
    EXPECT_FALSE(layout.fullScreen());

    // A video-only song gets neither the mode menu nor the play button in the row, even after its
    // screen has opened.
    const Song video = scene.addSong(videoOnly, {});
    auto videoScreen = scene.open(video.id);
    EXPECT_FALSE(videoScreen->layout()->fullScreenModeMenuShown());
    EXPECT_FALSE(videoScreen->layout()->fullScreenPlayShown());
}

TEST(SongLayout, TheFixPanelAndThePracticeSheetReachTheScreen) {
    SongScreenScene scene;
    const TrickySection verse{Uuid::random(), 0, 1, std::string("Verse"), Date{}, std::nullopt, 0, std::nullopt};
    const Song song = scene.addSong([&](Song& s) { s.trickySections = std::vector{verse}; });
    auto screen = scene.open(song.id);
    SongScreenScene::settle();
    SongLayout& layout = *screen->layout();

    EXPECT_EQ(layout.fixPanel()->editor(), screen->editor());
    EXPECT_TRUE(layout.fixPanel()->canHearSong());
    // Shows that the panel is wired to the screen's own player: asking the panel to play the song
    // starts that player.
    layout.fixPanel()->hearSong(1.0);
    EXPECT_TRUE(screen->player()->isPlaying());

    ASSERT_EQ(layout.practiceSheet()->song().id, song.id);
    // Resolves the section at index 0. The change must travel both ways: into the stored song, and
    // back into the copy of the song that the sheet shows.
    layout.practiceSheet()->requestGotIt(0);
    SongScreenScene::settle();
    // Stops here if the list is missing, because the next line reads through the optional.
    ASSERT_TRUE(scene.stored(song.id).trickySections);
    EXPECT_TRUE(scene.stored(song.id).trickySections->front().resolvedAt);
    EXPECT_TRUE(layout.practiceSheet()->song().trickySections->front().resolvedAt);
}

TEST(SongLayout, FixingNotesLeavesFullScreen) {
    SongScreenScene scene;
    const Song song = scene.addSong();
    auto screen = scene.open(song.id);
    SongScreenScene::settle();
    loadTrack(scene);
    screen->layout()->setFullScreen(true);
    // Makes sure full screen was really on; otherwise the check at the end would pass without
    // anything having been left.
    ASSERT_TRUE(screen->layout()->fullScreen());

    screen->tabs()->toggleFixingNotes();
    EXPECT_FALSE(screen->layout()->fullScreen());
}

// Every notify signal of the layout, counted.
int layoutSignals(const SongLayout& layout, const std::function<void()>& during) {
    // Held by pointer because a QSignalSpy is a QObject and cannot be copied or moved into the
    // vector.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject* meta = layout.metaObject();
    // Starting at methodOffset() skips the signals inherited from QObject and covers the ones
    // SongLayout declares, so a signal added later is counted without touching this helper.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            spies.push_back(std::make_unique<QSignalSpy>(&layout, method));
    }
    during();
    int count = 0;
    for (const auto& spy : spies) count += static_cast<int>(spy->count());
    return count;
}

TEST(SongLayout, TicksOfAPlayingPlayerChangeNothing) {
    SongScreenScene scene;
    auto screen = scene.open(scene.addSong().id);
    SongScreenScene::settle();
    screen->player()->play();
    // Starting playback changes what the layout reports, such as the play label. Those signals
    // should be over before the counting begins.
    SongScreenScene::settle();
    auto* timer = screen->player()->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    const int emitted = layoutSignals(*screen->layout(), [&] {
        // 600 ticks at 60 a second stand for ten seconds of playback, with positions from 0 up to
        // 599/60, about 9.98. They run in a tight loop, without waiting for real time.
        for (int tick = 0; tick < 600; ++tick) {
            // Fires the player's timer by name, with a direct connection so that its handlers
            // finish before the next line. A failed assertion leaves only the lambda, not the
            // test.
            ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
            screen->player()->onTime(tick / 60.0);
        }
    });
    // Without this check a player that had stopped along the way could also give a count of zero.
    EXPECT_TRUE(screen->player()->isPlaying());
    EXPECT_EQ(emitted, 0);
}

}  // namespace
}  // namespace harmolade
