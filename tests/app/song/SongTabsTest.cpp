// The song screen's tab part over a temporary library, a fake notation page and the manual scheduler:
// where a tab comes from, attaching the tab that arrives, fixing notes, saving and undoing the fixes,
// the note editor's hooks and the recommended tab.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <QFuture>
#include <QPromise>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/account/SuggestedTabs.h"
#include "app/notation/TabController.h"
#include "app/notation/TabEditor.h"
#include "app/notation/TabSources.h"
#include "app/playback/StemPlayer.h"
#include "app/playback/engine/OfflineOutput.h"
#include "app/playback/engine/PluckedNotes.h"
#include "app/practice/PracticeTracker.h"
#include "app/song/SongSettings.h"
#include "app/song/TabScripts.h"
#include "app/song/layout/SongLayout.h"
#include "app/song/practice/SongPractice.h"
#include "app/song/sync/SongSync.h"
#include "app/song/tabs/SongTabs.h"
#include "app/web/TabBrowserSheet.h"
#include "app/web/TabSite.h"
#include "core/WholeFile.h"
#include "tests/app/alignment/AwaitFuture.h"
#include "tests/app/shell/HeldLongWork.h"
#include "tests/app/shell/RecordingUrlOpener.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/TestEnvironment.h"

namespace harmolade {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::readFile;
using test::writeFile;

// A catalogue whose answers the test gives, one per question, when it likes.
class AnsweringCatalog final : public Catalog {
public:
    // Reports to the catalogue are dropped and suggestions come back empty at once, so
    // recommendedTab is the one call whose timing the test controls.
    void postJson(const std::string&, const json::OrderedJson&) override {}
    void reportRecording(const Song&, const std::map<std::string, fs::path>&, std::optional<double>) override {}
    QFuture<std::vector<Suggestion>> suggestions() override { return QtFuture::makeReadyFuture(std::vector<Suggestion>{}); }
    QFuture<std::optional<RecommendedTab>> recommendedTab(const Song&) override {
        // Kept in `pending` as long as the question is open: a QPromise destroyed before it
        // finishes cancels its future, and the caller would see a cancelled run instead of a
        // waiting one.
        auto promise = std::make_shared<QPromise<std::optional<RecommendedTab>>>();
        promise->start();
        pending.push_back(promise);
        return promise->future();
    }
    // Answers the oldest open question.
    void answer(std::optional<RecommendedTab> tab) {
        // A question must be open, as front() needs a non-empty list. It leaves the list before it
        // is finished, so that a question asked in response counts as a new one. The settle lets
        // the screen take the answer in.
        auto promise = pending.front();
        pending.erase(pending.begin());
        promise->addResult(std::move(tab));
        promise->finish();
        test::SongScreenScene::settle();
    }

    // Oldest first. Its size is the number of unanswered questions, which tests use to see whether
    // the screen asked again.
    std::vector<std::shared_ptr<QPromise<std::optional<RecommendedTab>>>> pending;
};

const Catalog::RecommendedTab kRecommended{"https://tabs.example/tab/fixture-song-1234", 12, std::string("guitar")};

// The lambdas handed to the screen refer to members of this fixture. Tests hold their screens as
// locals, which are gone before these members are destroyed.
class SongTabsTest : public ::testing::Test {
protected:
    SongTabsTest() {
        scene.adjustEnv = [this](SongScreenEnv& env) {
            env.catalog = &catalog;
            env.makeTabBrowser = [this](const Song& song, const std::optional<QUrl>& start) {
                // Lets a test tell a newly made sheet from one that was shown again.
                ++browsersMade;
                return std::make_unique<TabBrowserSheet>(
                    song, start, TabSite::from(scene.config),
                    TabBrowserSheet::Services{scene.settings, scene.analytics.analytics, opener, scene.scheduler});
            };
        };
    }

    std::unique_ptr<SongScreen> open(const Song& song) {
        // Tests about the recommended tab call scene.open themselves, because they need the
        // question asked on opening to be still unanswered.
        auto screen = scene.open(song.id);
        // Whatever the catalogue is asked on opening is answered: no tab.
        while (!catalog.pending.empty()) catalog.answer(std::nullopt);
        return screen;
    }
    // The page's scripts from `mark` on.
    QStringList runsSince(qsizetype mark) const { return scene.page().runs.mid(mark); }
    static bool anyStartsWith(const QStringList& runs, const QString& prefix) {
        return std::any_of(runs.begin(), runs.end(), [&](const QString& r) { return r.startsWith(prefix); });
    }
    // A Guitar Pro file outside the library, as the browser or the file dialog hands it over.
    fs::path outsideTab(const std::string& name) const {
        const fs::path file = scene.folder / name;
        // Attaching a download deletes the file, so a test needs a new copy for each attach.
        // Overwriting lets it use the same name again, also where a picked file was left in place.
        fs::copy_file(test::fixturesDir() / "guitar-pro" / "tuxguitar.gp5", file, fs::copy_options::overwrite_existing);
        return file;
    }
    // Reports one track with its tuning. Fixing notes is refused while the page has no tracks, so
    // tests call this before they turn it on.
    void loadTracks() {
        scene.page().post(
            R"({"type":"loaded","barCount":4,"tracks":[{"index":0,"name":"Guitar","tuning":[64,59,55,50,45,40]}]})");
        test::SongScreenScene::settle();
    }

    test::SongScreenScene scene;
    AnsweringCatalog catalog;
    test::RecordingUrlOpener opener;
    int browsersMade = 0;
};

// ---- where a tab comes from ----

TEST_F(SongTabsTest, FromTheSheetFindingOnlineClosesItAndActsHalfASecondLater) {
    struct Case {
        int explainersShown;
        bool explainer;
    };
    // The explainer appears as long as it has been shown fewer than twice: counts 0 and 1 bring it
    // up, while 2 goes on to the browser.
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(c.explainersShown);
        auto screen = open(scene.addSong());
        SongTabs& tabs = *screen->tabs();
        screen->settings().setExplainersShown(c.explainersShown);
        // The open sheet is what causes the wait. The next test runs the same actions without it
        // and sees no timer.
        tabs.setChangingTab(true);

        tabs.findTabOnline();
        EXPECT_FALSE(tabs.changingTab());
        EXPECT_FALSE(tabs.showingTabExplainer());
        EXPECT_FALSE(tabs.tabBrowser());
        // One millisecond short of the half second nothing may have appeared yet. The manual
        // scheduler makes both sides of that limit exact.
        scene.scheduler.advance(499ms);
        EXPECT_FALSE(tabs.showingTabExplainer());
        EXPECT_FALSE(tabs.tabBrowser());
        scene.scheduler.advance(1ms);
        EXPECT_EQ(tabs.showingTabExplainer(), c.explainer);
        EXPECT_EQ(tabs.explainer() != nullptr, c.explainer);
        EXPECT_EQ(tabs.tabBrowser().has_value(), !c.explainer);
        if (tabs.tabBrowser()) {
            EXPECT_FALSE(tabs.tabBrowser()->url);
        }
        EXPECT_FALSE(tabs.changingTab());
    }
}

TEST_F(SongTabsTest, WithoutTheSheetEveryActionActsAtOnce) {
    auto screen = open(scene.addSong());
    SongTabs& tabs = *screen->tabs();

    tabs.findTabOnline();
    EXPECT_TRUE(tabs.showingTabExplainer());
    tabs.setShowingTabExplainer(false);

    tabs.pickOwnTab();
    EXPECT_TRUE(tabs.importingTab());

    tabs.openRecommendedTab(kRecommended);
    ASSERT_TRUE(tabs.tabBrowser());
    EXPECT_EQ(tabs.tabBrowser()->url, QUrl(QString::fromStdString(kRecommended.url)));
    // None of the three actions left a timer behind, so each result checked above came directly
    // from its call.
    EXPECT_EQ(scene.scheduler.pendingCount(), 0);

    // The sources view's rows reach the same actions.
    tabs.setImportingTab(false);
    // The last section's row is the one that picks the user's own file, and it must end in the
    // same state as pickOwnTab().
    tabs.sources()->activate(tabs.sources()->sections().size() - 1);
    EXPECT_TRUE(tabs.importingTab());
}

TEST_F(SongTabsTest, TheRecommendedTabTwiceMakesTwoStartsAtItsPage) {
    auto screen = open(scene.addSong());
    SongTabs& tabs = *screen->tabs();
    tabs.openRecommendedTab(kRecommended);
    // Copied by value, because the second opening replaces what tabBrowser() holds.
    const TabBrowserStart first = *tabs.tabBrowser();
    // A QPointer becomes null when its sheet is deleted, which the test checks only after a
    // settle, as the deletion may wait for the event loop.
    const QPointer<TabBrowserSheet> firstSheet = tabs.tabBrowserSheet();
    tabs.openRecommendedTab(kRecommended);
    const TabBrowserStart second = *tabs.tabBrowser();

    // The id differs though the page is the same, so two openings of one page can be told apart
    // and the second one counts as new.
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.url, second.url);
    EXPECT_EQ(second.url, QUrl(QString::fromStdString(kRecommended.url)));
    EXPECT_EQ(browsersMade, 2);
    ASSERT_NE(tabs.tabBrowserSheet(), nullptr);
    EXPECT_NE(tabs.tabBrowserSheet(), firstSheet.data());
    test::SongScreenScene::settle();
    EXPECT_TRUE(firstSheet.isNull());

    // The browser's "Done" closes it.
    tabs.tabBrowserSheet()->done();
    EXPECT_FALSE(tabs.tabBrowser());
    EXPECT_EQ(tabs.tabBrowserSheet(), nullptr);
}

TEST_F(SongTabsTest, GoingOnFromTheExplainerTwiceOpensTheBrowserDirectlyAfterwards) {
    auto screen = open(scene.addSong());
    SongTabs& tabs = *screen->tabs();
    // Two rounds use up the explainer's showings. The count is read from the settings, so it is
    // stored there and lasts beyond this screen.
    for (int time = 1; time <= 2; ++time) {
        tabs.findTabOnline();
        ASSERT_TRUE(tabs.showingTabExplainer());
        tabs.explainer()->open();  // its "Find online"
        EXPECT_FALSE(tabs.showingTabExplainer());
        EXPECT_EQ(scene.settings.value(keys::tabsExplainerShown), time);
        EXPECT_FALSE(tabs.tabBrowser());
        // The explainer closes first and the browser follows half a second later, the same wait as
        // after the sheet.
        scene.scheduler.advance(500ms);
        ASSERT_TRUE(tabs.tabBrowser());
        EXPECT_FALSE(tabs.tabBrowser()->url);
        tabs.closeTabBrowser();
    }
    // The third time the count stands at 2, so the browser opens without a timer and the count
    // stays where it is.
    tabs.findTabOnline();
    EXPECT_FALSE(tabs.showingTabExplainer());
    ASSERT_TRUE(tabs.tabBrowser());
    EXPECT_FALSE(tabs.tabBrowser()->url);
    EXPECT_EQ(scene.settings.value(keys::tabsExplainerShown), 2);
}

// ---- attaching ----

TEST_F(SongTabsTest, AnAttachedTabIsReportedWithItsSourceAndWhetherItReplacedOne) {
    struct Case {
        const char* name;
        bool hadTab;
        std::optional<QUrl> startPage;  // none: the file dialog
        std::string source;
    };
    const QUrl page("https://tabs.example/tab/123");
    for (const Case& c : {Case{"search, first tab", false, QUrl(), "ug_browser"},
                          Case{"search, another tab", true, QUrl(), "ug_browser"},
                          Case{"recommended", true, page, "recommended"}, Case{"file", false, std::nullopt, "file"}}) {
        SCOPED_TRACE(c.name);
        const Song song = scene.addSong([&c](Song& s) {
            if (!c.hadTab) s.tabFileName.reset();
        });
        auto screen = open(song);
        // Cleared after opening, so the events read below come from this attach alone.
        scene.analytics.sink->clear();
        const fs::path file = outsideTab("arrived.gp5");
        if (c.startPage) {
            TabBrowserStart start;
            // A start without a URL stands for a search and is reported as "ug_browser"; a start
            // that names a page is reported as "recommended". The distinction is made by the
            // start, not by the page the download came from.
            if (!c.startPage->isEmpty()) start.url = *c.startPage;
            screen->tabs()->tabDownloaded(file, page, start);
            ASSERT_TRUE(test::settleLongWork());
            EXPECT_FALSE(fs::exists(file)) << "the download is deleted";
        } else {
            screen->tabs()->tabFilePicked(QUrl::fromLocalFile(QString::fromStdString(file.string())));
            ASSERT_TRUE(test::settleLongWork());
            EXPECT_TRUE(fs::exists(file)) << "a picked file is the user's own";
        }
        const auto properties = scene.analytics.lastProperties("tab_attached");
        ASSERT_TRUE(properties);
        EXPECT_EQ(std::get<std::string>(properties->at("source")), c.source);
        EXPECT_EQ(std::get<bool>(properties->at("replaced")), c.hadTab);
        const Song stored = scene.stored(song.id);
        // The file arrives as arrived.gp5 and is stored as tab.gp5. A song that already had a tab
        // gets its file replaced under the same name.
        EXPECT_EQ(stored.tabFileName, "tab.gp5");
        // What is stored is the page of the download itself, also after a search whose start named
        // none. A picked file has no page, so the address is left unset.
        EXPECT_EQ(stored.tabSourceURL, c.startPage ? std::optional<std::string>(page.toString().toStdString()) : std::nullopt);
        EXPECT_EQ(readFile(scene.folderOf(song) / "tab.gp5"), readFile(test::fixturesDir() / "guitar-pro" / "tuxguitar.gp5"));
    }
}

TEST_F(SongTabsTest, AfterAttachingTheScreenStartsAfreshOnTheNewTab) {
    const Song song = scene.addSong([](Song& s) {
        s.playedBars = std::set<std::int64_t>{0, 1};
        s.syncPoints = std::vector<SyncPoint>{SyncPoint::make(0.7, 1.0, 0), SyncPoint::make(1.6, 2.0, 1)};
    });
    auto screen = open(song);
    loadTracks();
    screen->setContentMode(SongContentMode::chords);
    // Sections, bars and played marks are put in by hand as if the old tab had been practised.
    // They refer to its bar numbers, so on another tab they would mark the wrong bars.
    screen->songPractice()->setTabSections({{0, "Intro", 0}, {2, "Verse", 1}});
    PracticeTracker& tracker = screen->practice();
    tracker.bars = {{0, 1, 0}, {1, 2, 1}};
    tracker.played = {0, 1};
    tracker.newlyPlayed = {1};
    tracker.current = 1;
    tracker.lastAudio = 1.2;
    screen->sync()->applyTimeMap(TabTimeMap({}, 0.25), true);
    ASSERT_FALSE(screen->sync()->syncUndo().empty());
    // Taken after the setup, so the load found below is the new tab's and not the one from opening
    // the screen.
    const qsizetype mark = scene.page().runs.size();

    screen->tabs()->tabDownloaded(outsideTab("arrived.gp5"), QUrl(), TabBrowserStart{});
    ASSERT_TRUE(test::settleLongWork());

    EXPECT_EQ(screen->contentMode(), SongContentMode::tab);
    EXPECT_TRUE(screen->songPractice()->tabSections().empty());
    EXPECT_TRUE(tracker.bars.empty());
    EXPECT_TRUE(tracker.played.empty());
    EXPECT_TRUE(tracker.newlyPlayed.empty());
    EXPECT_FALSE(tracker.current);
    EXPECT_FALSE(tracker.lastAudio);
    EXPECT_TRUE(screen->sync()->syncUndo().empty());
    // Offset and points describe the old tab's times, so the new tab starts from offset 0 without
    // points, in the page as well as in the song.
    EXPECT_EQ(screen->tab()->timeMap(), TabTimeMap({}, 0.0));
    EXPECT_FALSE(screen->song().syncPoints);
    EXPECT_FALSE(screen->song().playedBars);
    EXPECT_EQ(screen->song().tabOffset, 0.0);
    EXPECT_TRUE(anyStartsWith(runsSince(mark), QStringLiteral("Melodrasco.loadBase64(")));

    // Saving the practice later stores nothing learned on the old tab.
    screen->songPractice()->savePractice();
    // Had the tracker kept bars 0 and 1, this save would have written them back into the song.
    EXPECT_FALSE(scene.stored(song.id).playedBars);
}

// A new tab for the open song takes the old one's place in the open screen, wherever it came from:
// the screen's own browser, or the library asked from outside (a tab opened from the desktop, a file
// dropped on the pane). The player's practice state stays: speed, pitch, loop and mix. A screen of
// another song is not touched.
TEST_F(SongTabsTest, ANewTabTakesItsPlaceInTheOpenScreenKeepingSpeedPitchLoopAndMix) {
    struct Case {
        const char* name;
        std::function<void(SongScreen&, const fs::path&)> attach;
    };
    // The second way bypasses the screen and calls the library directly, so the screen must learn
    // of the new tab from the library and then behave as if it had attached it itself.
    const Case cases[] = {
        {"from the screen's browser",
         [](SongScreen& screen, const fs::path& file) { screen.tabs()->tabDownloaded(file, QUrl(), TabBrowserStart{}); }},
        {"from outside the screen",
         [this](SongScreen& screen, const fs::path& file) { (void)scene.library->attachTab(file, screen.song()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Song song = scene.addSong();
        const Song other = scene.addSong();
        // The other song's screen first: the scene's page is the last screen's.
        auto otherScreen = open(other);
        // Both screens start in chords mode. The one that gets the tab has to change to tab mode,
        // and the other shows by staying that it was left alone.
        otherScreen->setContentMode(SongContentMode::chords);
        auto screen = open(song);
        loadTracks();
        screen->setContentMode(SongContentMode::chords);
        StemPlayer& player = *screen->player();
        // Rate, pitch, loop and mix belong to the recording and not to the tab, so all of the
        // values set here must come through the change.
        ASSERT_TRUE(player.setRate(0.75f));
        player.setSemitones(-2);
        player.setLoop(StemPlayer::LoopRange{1.0, 2.5});
        player.setVolumes({{"original", 1.25f}});
        player.setMuted({"original"});
        player.setSoloed(std::string("original"));
        const qsizetype mark = scene.page().runs.size();

        c.attach(*screen, outsideTab("arrived.gp5"));
        ASSERT_TRUE(test::settleLongWork());
        test::SongScreenScene::settle();

        EXPECT_EQ(screen->song().tabFileName, "tab.gp5");
        EXPECT_EQ(screen->contentMode(), SongContentMode::tab);
        EXPECT_TRUE(anyStartsWith(runsSince(mark), QStringLiteral("Melodrasco.loadBase64(")));
        EXPECT_EQ(player.rate(), 0.75f);
        EXPECT_EQ(player.semitones(), -2);
        EXPECT_EQ(player.loop(), (StemPlayer::LoopRange{1.0, 2.5}));
        EXPECT_EQ(player.volumes(), (std::map<std::string, float>{{"original", 1.25f}}));
        EXPECT_EQ(player.muted(), std::set<std::string>{"original"});
        EXPECT_EQ(player.soloed(), std::optional<std::string>("original"));
        // It must be the same player object, so the state survives because the player is kept and
        // not because its values are copied into a new one.
        EXPECT_EQ(screen->player(), &player);
        // One load of the new tab, not one per way the news came.
        const QStringList runs = runsSince(mark);
        EXPECT_EQ(std::count_if(runs.begin(), runs.end(), [](const QString& r) { return r.startsWith("Melodrasco.loadBase64("); }), 1);
        // Comparing the whole record also catches a change to the other song that tab name and
        // content mode would not show.
        EXPECT_EQ(otherScreen->song(), scene.stored(other.id));
        EXPECT_EQ(otherScreen->song().tabFileName, other.tabFileName);
        EXPECT_EQ(otherScreen->contentMode(), SongContentMode::chords);
    }
}

TEST_F(SongTabsTest, AFailedAttachChangesNothingAndTheDownloadStillGoes) {
    {
        SCOPED_TRACE("song removed while the browser was open");
        const Song song = scene.addSong();
        auto screen = open(song);
        screen->tabs()->openTabBrowser();
        // The song goes while the browser is open, so the hand-over below finds nothing to attach
        // to. The browser must still close and the download must still be deleted.
        ASSERT_TRUE(scene.library->remove(scene.stored(song.id)));
        const fs::path file = outsideTab("arrived.gp5");
        scene.analytics.sink->clear();
        // Emits the browser's own signal instead of calling tabDownloaded, so the connection
        // between the sheet and SongTabs is covered too.
        emit screen->tabs()->tabBrowserSheet()->browser()->tabAccepted(QString::fromStdString(file.string()), QUrl());
        ASSERT_TRUE(test::settleLongWork());
        const std::vector<std::string> events = scene.analytics.events();
        EXPECT_EQ(std::count(events.begin(), events.end(), "tab_attached"), 0);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_FALSE(screen->tabs()->tabBrowser()) << "the browser closes after handing over";
    }
    {
        SCOPED_TRACE("the library's attach fails");
        const Song song = scene.addSong([](Song& s) { s.tabFileName.reset(); });
        auto screen = open(song);
        screen->setContentMode(SongContentMode::chords);
        // A successful attach clears the played bars, so bar 3 still being there afterwards shows
        // that the reset did not run.
        screen->practice().played = {3};
        test::SongScreenScene::settle();
        // Copied after the settle, so that late updates from opening are not taken for changes
        // made by the attach.
        const Song before = screen->song();
        const qsizetype mark = scene.page().runs.size();
        scene.analytics.sink->clear();
        // The folder went behind the library's back: nothing can be copied into it.
        fs::remove_all(scene.folderOf(song));
        const fs::path file = outsideTab("arrived.gp5");
        // Called directly because the test wants its result: the future gives false for a tab that
        // could not be attached.
        EXPECT_FALSE(test::awaitResult(screen->tabs()->attachDownloadedTab(file, "ug_browser", std::nullopt)));
        EXPECT_TRUE(scene.analytics.events().empty());
        EXPECT_EQ(screen->song(), before);
        EXPECT_EQ(screen->contentMode(), SongContentMode::chords);
        EXPECT_EQ(screen->practice().played, std::set<int>{3});
        EXPECT_TRUE(runsSince(mark).isEmpty());
    }
    {
        SCOPED_TRACE("a picked file that is no Guitar Pro tab");
        const Song song = scene.addSong();
        auto screen = open(song);
        const Song before = scene.stored(song.id);
        const fs::path file = scene.folder / "notes.gp5";
        // The name ends in .gp5 but the content does not fit, so the refusal has to come from
        // looking into the file.
        writeFile(file, "not a tab at all");
        scene.analytics.sink->clear();
        screen->tabs()->setImportingTab(true);
        screen->tabs()->tabFilePicked(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        ASSERT_TRUE(test::settleLongWork());
        // The dialog's flag is cleared even though the file was refused, so it does not remain
        // open over an unchanged song.
        EXPECT_FALSE(screen->tabs()->importingTab());
        EXPECT_TRUE(scene.analytics.events().empty());
        EXPECT_EQ(scene.stored(song.id), before);
        EXPECT_EQ(readFile(scene.folderOf(song) / "tab.gp5"), readFile(test::fixturesDir() / "guitar-pro" / "tuxguitar.gp5"));
        EXPECT_TRUE(fs::exists(file));
    }
}

TEST_F(SongTabsTest, GainingATabAsksForTheRecommendedTabAgain) {
    const Song song = scene.addSong([](Song& s) { s.tabFileName.reset(); });
    // Opened through the scene and not through the fixture's open(), so the question asked on
    // opening can be counted before it is answered.
    auto screen = scene.open(song.id);
    ASSERT_EQ(catalog.pending.size(), 1U);
    catalog.answer(std::nullopt);
    screen->tabs()->tabFilePicked(QUrl::fromLocalFile(QString::fromStdString(outsideTab("own.gp5").string())));
    ASSERT_TRUE(test::settleLongWork());
    // The first question was answered above, so the one open now was asked because the song gained
    // a tab.
    EXPECT_EQ(catalog.pending.size(), 1U);
}

// ---- fixing notes ----

TEST_F(SongTabsTest, StartingToFixPausesAndPutsPageAndEditorIntoFixingAtTheTabTime) {
    // With the player at 0 the tab time is the offset alone, which is why the editor is started at
    // 2.0 below.
    auto screen = open(scene.addSong([](Song& s) { s.tabOffset = 2.0; }));
    SongTabs& tabs = *screen->tabs();
    QSignalSpy fullScreen(&tabs, &SongTabs::fullScreenMustEnd);

    // Without tracks there is nothing to fix.
    qsizetype mark = scene.page().runs.size();
    tabs.toggleFixingNotes();
    EXPECT_FALSE(screen->tab()->isEditingNotes());
    EXPECT_TRUE(runsSince(mark).isEmpty());
    EXPECT_EQ(fullScreen.count(), 0);

    loadTracks();
    // A selection is made so that its removal can be seen, both in the controller and as the
    // select(null) script.
    screen->tab()->select(BarSelection(1, 2));
    screen->player()->play(false);
    mark = scene.page().runs.size();
    tabs.toggleFixingNotes();
    EXPECT_EQ(fullScreen.count(), 1);
    EXPECT_FALSE(screen->player()->isPlaying());
    EXPECT_TRUE(screen->tab()->isEditingNotes());
    EXPECT_FALSE(screen->tab()->selection());
    EXPECT_TRUE(tabs.noteUndo().empty());
    const QStringList runs = runsSince(mark);
    // The order is part of the check: the selection goes first, then the page enters editing, and
    // the note editor is switched on last. Only the final three scripts are compared, so others
    // may come before them.
    const QStringList expected{"Melodrasco.select(null)", "Melodrasco.setEditing(true)", "HarmoladeEditor.setMode(true, 2.0)"};
    EXPECT_EQ(runs.mid(runs.size() - 3), expected) << runs.join('\n').toStdString();
}

TEST_F(SongTabsTest, StoppingLeavesFixingAndSaysWhereUndoIsOnlyAfterAFix) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        auto screen = open(scene.addSong());
        loadTracks();
        SongTabs& tabs = *screen->tabs();
        tabs.toggleFixingNotes();
        // The editor learns that there is something to undo from this message. No note has to be
        // changed in the fake page for it.
        if (changed) scene.page().post(R"({"type":"caret","canUndo":true,"canRedo":false,"caret":null})");
        EXPECT_EQ(screen->editor()->canUndo(), changed);

        const qsizetype mark = scene.page().runs.size();
        tabs.toggleFixingNotes();
        EXPECT_FALSE(screen->tab()->isEditingNotes());
        // The reverse of starting: the note editor leaves first and the page ends its editing mode
        // afterwards.
        EXPECT_EQ(runsSince(mark), (QStringList{"HarmoladeEditor.setMode(false, null)", "Melodrasco.setEditing(false)"}));
        EXPECT_EQ(screen->note(), changed ? std::optional<QString>("Saved. Undo all fixes is in the list menu.") : std::nullopt);
    }
}

TEST_F(SongTabsTest, AnEditedTabIsSavedAsTheFixedTabKeepingTheOriginal) {
    const Song song = scene.addSong();
    auto screen = open(song);
    // The added bytes make the saved file differ from the fixture, so the comparison below cannot
    // succeed with the unchanged tab.
    const QByteArray edited = QByteArray::fromStdString(readFile(test::fixturesDir() / "guitar-pro" / "tuxguitar.gp5")) + "fixed";
    scene.page().post(R"({"type":"edited","base64":")" + edited.toBase64().toStdString() + R"("})");
    // The tab is written on a worker.
    ASSERT_TRUE(test::waitUntil([&] { return screen->song().tabFileName == "tab.gp"; }));

    const Song stored = scene.stored(song.id);
    EXPECT_EQ(stored.tabFileName, "tab.gp");
    // The original moves aside under a name of its own, where undoing all fixes finds it later.
    // The edited bytes go to tab.gp, so the extension changes as well.
    EXPECT_EQ(stored.originalTabFileName, "tab.before-fixes.gp5");
    EXPECT_EQ(readFile(scene.folderOf(song) / "tab.gp"), edited.toStdString());
    EXPECT_EQ(screen->song().tabFileName, "tab.gp");
    EXPECT_FALSE(screen->note());
}

TEST_F(SongTabsTest, AnEditedTabThatCannotBeSavedSaysSo) {
    const QByteArray edited("edited tab");
    {
        SCOPED_TRACE("song deleted from the library");
        const Song song = scene.addSong();
        auto screen = open(song);
        ASSERT_TRUE(scene.library->remove(scene.stored(song.id)));
        // With no song left to save to, the notice is expected straight after the call, without
        // waiting for a worker.
        screen->tabs()->saveEditedTab(edited);
        EXPECT_EQ(screen->note(), "Couldn't save the change.");
        EXPECT_EQ(screen->song().tabFileName, "tab.gp5");
    }
    {
        SCOPED_TRACE("the save fails");
        const Song song = scene.addSong();
        auto screen = open(song);
        fs::remove_all(scene.folderOf(song));
        screen->tabs()->saveEditedTab(edited);
        // Here the song is still in the library and the write itself fails, so the notice arrives
        // later and has to be waited for. In both cases the screen keeps the tab it had.
        ASSERT_TRUE(test::waitUntil([&] { return screen->note().has_value(); }));
        EXPECT_EQ(screen->note(), "Couldn't save the change.");
        EXPECT_EQ(screen->song().tabFileName, "tab.gp5");
    }
}

TEST_F(SongTabsTest, UndoingAllFixesBringsTheOriginalBack) {
    const QVariantMap texts = SongTabs::texts();
    EXPECT_EQ(texts["revertTitle"], "Undo all your fixes to this tab?");
    EXPECT_EQ(texts["revertButton"], "Undo all fixes");
    EXPECT_EQ(texts["revertMessage"], "The tab goes back to how it was when you added it.");

    const std::string original = readFile(test::fixturesDir() / "guitar-pro" / "tuxguitar.gp5");
    // The second round deletes the kept original, so the undo has nothing to put back and must
    // leave the fixed tab in use.
    for (const bool keptOriginal : {true, false}) {
        SCOPED_TRACE(keptOriginal);
        const Song song = scene.addSong();
        auto screen = open(song);
        loadTracks();
        screen->tabs()->saveEditedTab("fixed tab");
        // The undo needs the kept original in the screen's own song, and that arrives only when
        // the save is through.
        ASSERT_TRUE(test::waitUntil([&] { return screen->song().originalTabFileName.has_value(); }));
        test::SongScreenScene::settle();
        if (!keptOriginal) fs::remove(scene.folderOf(song) / "tab.before-fixes.gp5");
        // Fixing is switched on so that the undo has to end it. If the page stayed in editing
        // mode, the reloaded original would come up as a tab being edited.
        screen->tabs()->toggleFixingNotes();
        screen->tabs()->setConfirmingRevert(true);
        const qsizetype mark = scene.page().runs.size();

        screen->tabs()->undoAllFixes();
        // The original is copied back on a worker.
        ASSERT_TRUE(test::settleLongWork());
        EXPECT_FALSE(screen->tabs()->confirmingRevert());
        EXPECT_FALSE(screen->tab()->isEditingNotes());
        const QStringList runs = runsSince(mark);
        ASSERT_FALSE(runs.isEmpty());
        EXPECT_EQ(runs.front(), "Melodrasco.setEditing(false)");
        const Song stored = scene.stored(song.id);
        if (keptOriginal) {
            EXPECT_EQ(stored.tabFileName, "tab.gp5");
            // Once the original is back, its record is cleared, so the song no longer counts as
            // having fixes to undo.
            EXPECT_FALSE(stored.originalTabFileName);
            EXPECT_EQ(readFile(scene.folderOf(song) / "tab.gp5"), original);
            EXPECT_EQ(screen->song().tabFileName, "tab.gp5");
            EXPECT_TRUE(runs.contains(tabScripts::loadBase64(QByteArray::fromStdString(original))));
            EXPECT_EQ(screen->note(), "The tab is back to how it was.");
        } else {
            EXPECT_EQ(stored.tabFileName, "tab.gp");
            EXPECT_EQ(stored.originalTabFileName, "tab.before-fixes.gp5");
            EXPECT_EQ(readFile(scene.folderOf(song) / "tab.gp"), "fixed tab");
            // The one script is the end of editing. No tab was loaded again, as the file in use
            // did not change.
            EXPECT_EQ(runs.size(), 1);
            EXPECT_FALSE(screen->note());
        }
    }
}

// A tab the page cannot read (a Guitar Pro file cut after its header) leaves the way to another tab
// with the page's reason over the notation area, and "Undo all fixes" brings the earlier tab back. A
// tab the page draws keeps no earlier copy.
// A tab the page can't read never takes a readable tab's place: the library puts the earlier tab back
// at once, with the sync and the tracks it had, the page draws it again, and the notice says why. A
// zip cut short is refused before it touches the song.
TEST_F(SongTabsTest, AnUnreadableTabGivesItsPlaceBackToTheEarlierTab) {
    const std::string earlier = readFile(test::fixturesDir() / "guitar-pro" / "tuxguitar.gp5");
    // The offset and the visible track are there to be lost. Attaching resets a song's sync, so
    // finding 2.5 and track 0 at the end shows that they were put back with the earlier file.
    const Song song = scene.addSong([](Song& s) {
        s.tabOffset = 2.5;
        s.visibleTracks = std::vector<int>{0};
    });
    ASSERT_EQ(song.tabFileName, "tab.gp5");
    ASSERT_EQ(readFile(scene.folderOf(song) / "tab.gp5"), earlier);
    auto screen = open(song);
    loadTracks();
    EXPECT_FALSE(screen->layout()->showsTabSources());

    struct Case {
        const char* name;
        std::string fileName;
        std::string bytes;
    };
    const std::string zip = readFile(test::fixturesDir() / "guitar-pro" / "alphatab.gp");
    // The first bytes of a real Guitar Pro 5 file pass the library's look at the content, so it
    // takes the file and the page is the one to refuse it. The second row carries a .gp name over
    // the same kind of bytes, so there the stored file name changes as well.
    const Case refusedByThePage[] = {
        {"a cut Guitar Pro 5 file", "cut.gp5", earlier.substr(0, 120)},
        {"a cut file under another name", "also cut.gp", earlier.substr(0, 100)},
    };
    for (const Case& c : refusedByThePage) {
        SCOPED_TRACE(c.name);
        const fs::path cut = scene.folder / c.fileName;
        writeFile(cut, c.bytes);
        screen->tabs()->tabFilePicked(QUrl::fromLocalFile(QString::fromStdString(cut.string())));
        ASSERT_TRUE(test::settleLongWork());
        // The copy is renamed in on the main thread after the worker's copy; on a busy machine that
        // comes a little after the worker is done.
        ASSERT_TRUE(test::waitUntil([&] {
            // Three signs together show that the cut tab is in place: the record names a file, its
            // bytes are not the earlier tab's, and the screen's song has a kept original.
            const Song stored = scene.stored(song.id);
            return stored.tabFileName && readFile(scene.folderOf(song) / *stored.tabFileName) != earlier &&
                   screen->song().originalTabFileName.has_value();
        }));
        const qsizetype mark = scene.page().runs.size();
        // Sent only once the screen knows the kept original. The page's error is what starts the
        // way back, and it needs that copy.
        scene.page().post(R"({"type":"error","message":"This tab couldn't be read."})");
        // The earlier tab is copied back on a worker.
        ASSERT_TRUE(test::waitUntil([&] {
            // The name tab.gp5 could also belong to the cut file, so the content is compared too,
            // and the kept original must be gone from the record.
            return screen->song().tabFileName == "tab.gp5" && !screen->song().originalTabFileName &&
                   readFile(scene.folderOf(song) / "tab.gp5") == earlier;
        }));
        ASSERT_TRUE(test::settleLongWork());
        test::SongScreenScene::settle();
        const Song stored = scene.stored(song.id);
        EXPECT_EQ(stored.tabFileName, "tab.gp5");
        EXPECT_EQ(readFile(scene.folderOf(song) / "tab.gp5"), earlier);
        EXPECT_FALSE(stored.originalTabFileName) << "nothing to undo";
        EXPECT_EQ(stored.tabOffset, 2.5);
        EXPECT_EQ(stored.visibleTracks, std::vector<int>{0});
        // Neither the refused tab nor the kept copy may be left in the folder once the earlier tab
        // is back under its own name.
        EXPECT_FALSE(fs::exists(scene.folderOf(song) / "tab.gp"));
        EXPECT_FALSE(fs::exists(scene.folderOf(song) / "tab.before-fixes.gp5"));
        // Screen and library have to agree again on the whole record, not just on the fields
        // checked above.
        EXPECT_EQ(screen->song(), stored);
        EXPECT_EQ(screen->tab()->timeMap().offset(), 2.5);
        EXPECT_TRUE(runsSince(mark).contains(tabScripts::loadBase64(QByteArray::fromStdString(earlier))));
        EXPECT_EQ(screen->note(), QStringLiteral("This tab couldn't be read."));
        // The page reports the earlier tab as read. That ends the problem over the notation area
        // and gives the next round the state it starts from.
        loadTracks();
        EXPECT_FALSE(screen->layout()->showsTabSources());
        EXPECT_EQ(screen->layout()->tabProblem(), "");
    }

    // A zip cut before its directory: refused before anything changes, and the notice says so.
    const fs::path cutZip = scene.folder / "cut zip.gp";
    writeFile(cutZip, zip.substr(0, zip.size() / 2));
    const qsizetype mark = scene.page().runs.size();
    screen->tabs()->tabFilePicked(QUrl::fromLocalFile(QString::fromStdString(cutZip.string())));
    ASSERT_TRUE(test::settleLongWork());
    EXPECT_EQ(scene.stored(song.id), screen->song());
    EXPECT_EQ(scene.stored(song.id).tabFileName, "tab.gp5");
    EXPECT_EQ(readFile(scene.folderOf(song) / "tab.gp5"), earlier);
    // No script at all was sent, so the page went on showing the earlier tab and did not need to
    // load it again.
    EXPECT_TRUE(runsSince(mark).isEmpty());
    EXPECT_EQ(screen->note(), QStringLiteral("This tab couldn't be read."));

    // A readable tab: nothing is kept, and a later failure of the page puts nothing back.
    screen->tabs()->tabFilePicked(QUrl::fromLocalFile(QString::fromStdString(outsideTab("good.gp5").string())));
    ASSERT_TRUE(test::settleLongWork());
    // The copy is renamed in and the record saved on the main thread after the worker's copy: the page
    // reports the new tab read only once it was given it.
    ASSERT_TRUE(test::waitUntil([&] {
        // good.gp5 has the same bytes as the earlier tab, so its content cannot show that it has
        // arrived. The kept original in the screen's song does, since it was unset before this
        // attach.
        return readFile(scene.folderOf(song) / "tab.gp5") == readFile(outsideTab("good.gp5")) &&
               screen->song().originalTabFileName.has_value();
    }));
    loadTracks();
    EXPECT_FALSE(scene.stored(song.id).originalTabFileName);
    // The same message that brought the earlier tab back above. The loaded message has confirmed
    // the new tab in the meantime and its kept copy was let go, so the file must stay as it is.
    scene.page().post(R"({"type":"error","message":"This tab couldn't be read."})");
    test::SongScreenScene::settle();
    ASSERT_TRUE(test::settleLongWork());
    EXPECT_FALSE(scene.stored(song.id).originalTabFileName);
    EXPECT_EQ(readFile(scene.folderOf(song) / "tab.gp5"), readFile(outsideTab("good.gp5")));
}

// ---- the note editor's hooks ----

// How alike the sound is to itself `lag` samples later (1 = a perfect repeat).
double selfSimilarity(const std::vector<float>& sound, std::size_t lag) {
    double sum = 0, a = 0, b = 0;
    // Adds up the products of samples `lag` apart, and the energy of both stretches. The condition
    // keeps i + lag inside the sound; a lag as long as the sound or longer leaves the sums at 0.
    for (std::size_t i = 0; i + lag < sound.size(); ++i) {
        sum += double(sound[i]) * sound[i + lag];
        a += double(sound[i]) * sound[i];
        b += double(sound[i + lag]) * sound[i + lag];
    }
    // Dividing by the root of both energies takes the loudness out of the result. Silence has no
    // energy and would divide by zero, so it counts as not alike.
    return a > 0 && b > 0 ? sum / std::sqrt(a * b) : 0;
}

TEST_F(SongTabsTest, StepToSeeksToTheTabTimeAndTheLastPitchIsHeard) {
    auto screen = open(scene.addSong([](Song& s) { s.tabOffset = 11.5; }));
    // The cast holds only while the scene gives the player its offline driver. Sound is produced
    // by the render calls here, so the test decides which stretch it listens to.
    auto& output = static_cast<audio::OfflineOutput&>(screen->player()->engine().driver());
    (void)output.render(4096);

    scene.page().post(R"({"type":"stepTo","time":12.5,"pitches":[40,45]})");
    // The message gives tab time: 12.5 less the offset of 11.5 is 1.0 s in the recording.
    EXPECT_NEAR(screen->player()->currentTime(), 1.0, 1e-9);

    const std::vector<float> stereo = output.render(8192);
    std::vector<float> sound;  // the left channel
    // Left and right samples alternate in the output, so each second value belongs to the left
    // channel.
    for (std::size_t i = 0; i < stereo.size(); i += 2) sound.push_back(stereo[i]);
    const double rate = screen->player()->sampleRate();
    // A tone repeats after one period of its own pitch. The sound must match itself at the period
    // of 45, the last pitch in the message, and clearly less at that of 40; if 40 were the pitch
    // heard, the second comparison would fail.
    const double at45 = selfSimilarity(sound, audio::PluckedNotes::period(45, rate, sound.size()));
    const double at40 = selfSimilarity(sound, audio::PluckedNotes::period(40, rate, sound.size()));
    EXPECT_GT(at45, 0.8);
    EXPECT_GT(at45, at40 + 0.2);
}

TEST_F(SongTabsTest, TheHooksDoNothingOnceTheirObjectsAreGone) {
    auto screen = open(scene.addSong());
    test::SongScreenScene::settle();
    // The song is closed first and the scripts are copied afterwards, so anything sent on closing
    // is not counted against the hooks.
    screen->songDisappeared();
    ASSERT_TRUE(screen->editor()->onAudition);
    const QStringList runs = scene.page().runs;
    QSignalSpy noteUndo(screen->tabs(), &SongTabs::noteUndoChanged);
    // Deleted while the screen is still there. The hooks called next have to notice that the
    // player is gone; a plain pointer kept in one of them would dangle here.
    delete screen->player();
    screen->editor()->onAudition(40);
    screen->tabs()->auditionPitch(45);
    // The editor gone, its page's messages go nowhere and fixing has nothing to stop.
    delete screen->editor();
    scene.page().post(R"({"type":"caret","canUndo":true,"canRedo":false,"caret":null})");
    screen->tabs()->stopFixingNotes();
    test::SongScreenScene::settle();
    EXPECT_EQ(scene.page().runs, runs) << "nothing was sent to the page";
    EXPECT_EQ(noteUndo.count(), 0);
    EXPECT_FALSE(screen->note().has_value());
}

// ---- the recommended tab ----

TEST_F(SongTabsTest, TheRecommendedTabIsTheServersElseTheSuggestion) {
    // Makes its own SuggestedTabs over the scene's settings, so the suggestion reaches the screen
    // through what is stored. Artist and title must match the song's, which is why the song below
    // is given this artist.
    const auto suggest = [this](const std::string& url) {
        SuggestedTabs(scene.settings, scene.scheduler)
            .remember(Catalog::Suggestion{"The Tidewaters", "Fixture Song", std::nullopt, std::nullopt, false, url, 3});
    };
    const Song song = scene.addSong([](Song& s) { s.artist = "The Tidewaters"; });
    {
        SCOPED_TRACE("no server tab: the suggestion");
        suggest("https://tabs.example/suggested");
        auto screen = scene.open(song.id);
        // The server is asked first, and only its answer of no tab lets the suggestion in.
        catalog.answer(std::nullopt);
        ASSERT_TRUE(screen->tabs()->recommendedTab());
        EXPECT_EQ(screen->tabs()->recommendedTab()->url, "https://tabs.example/suggested");
        // Taking up the suggestion removes it from the store, so it is not offered a second time.
        EXPECT_TRUE(SuggestedTabs(scene.settings, scene.scheduler).entries().empty());
        EXPECT_EQ(screen->tabs()->sources()->recommended(), screen->tabs()->recommendedTab());
    }
    {
        SCOPED_TRACE("a held tab drops a later suggestion");
        auto screen = scene.open(song.id);
        catalog.answer(kRecommended);
        EXPECT_EQ(screen->tabs()->recommendedTab(), kRecommended);
        suggest("https://tabs.example/later");
        // With a tab already held the server is not asked again, but the stored suggestion for
        // this song is still used up. The suggestion does not replace the held tab.
        screen->tabs()->loadRecommendedTab();
        EXPECT_TRUE(catalog.pending.empty());
        EXPECT_EQ(screen->tabs()->recommendedTab(), kRecommended);
        EXPECT_TRUE(SuggestedTabs(scene.settings, scene.scheduler).entries().empty());
    }
    {
        SCOPED_TRACE("a newer run, or the song's closing, drops an older answer");
        auto screen = scene.open(song.id);
        // Opening the song asked once and this asks again, so two runs wait at the same time.
        screen->tabs()->loadRecommendedTab();
        ASSERT_EQ(catalog.pending.size(), 2U);
        // The oldest question belongs to the run that was overtaken. Its answer arrives first and
        // is still dropped, and only the second one counts.
        catalog.answer(kRecommended);
        EXPECT_FALSE(screen->tabs()->recommendedTab());
        Catalog::RecommendedTab newer = kRecommended;
        newer.url = "https://tabs.example/newer";
        catalog.answer(newer);
        EXPECT_EQ(screen->tabs()->recommendedTab(), newer);

        auto closing = scene.open(song.id);
        // Closing the song makes the run stale as well, although the screen object still exists
        // when the answer comes.
        closing->songDisappeared();
        catalog.answer(kRecommended);
        EXPECT_FALSE(closing->tabs()->recommendedTab());
    }
}

}  // namespace
}  // namespace harmolade
