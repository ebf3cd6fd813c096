// The song screen's chords and words on a real screen over a temporary library: fixing chords and words
// with undo, the words view's words and prompt, transcribing, the "Chords" and "Words" menu sections,
// and the shared edits (fetch per key, upload per fingerprint, the share question) over a fake exchange.

#include <filesystem>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/account/AnalyticsEvent.h"
#include "app/playback/engine/OfflineOutput.h"
#include "app/song/SongSettings.h"
#include "app/song/chordswords/SongChordsWords.h"
#include "app/sync/EditSharingSettings.h"
#include "app/words/ChordVoicing.h"
#include "app/words/WordsSettings.h"
#include "core/WholeFile.h"
#include "tests/app/song/FakeEditSharing.h"
#include "tests/app/words/FakeSpeechEngine.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

namespace fs = std::filesystem;
using test::FakeEditSharing;
using test::SongScreenScene;

// Beats 0.5 … 3.0; C major until 1.4 s, then G major.
SongAnalysis twoChords() { return SongAnalysis({0.5, 1.0, 1.5, 2.0, 2.5, 3.0}, {0.5, 2.5}, {{0.0, 1.4, "C:maj"}, {1.4, 3.5, "G:maj"}}, 0.0); }

// Each word lasts 0.4 s, so one starting at 1.6 ends at 2.0; the spans of shared edits in the
// tests below are chosen against these ends.
SongWords wordsAt(std::vector<std::pair<std::string, double>> words) {
    SongWords record;
    record.locale = "en-US";
    for (auto& [text, start] : words) record.words.push_back({text, start, start + 0.4, 0.8, false, std::nullopt});
    return record;
}

// Titles of one menu level only; the entries of a submenu need a call of their own on its
// children.
std::vector<std::string> titles(const std::vector<SongMenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.title.toStdString());
    return out;
}

// Drives the chords and words part of a real screen. A test sets its settings and sign-in first,
// calls open(), acts through cw(), and settles before it reads what was stored, because changes to
// the library reach the screen later.
class SongChordsWordsTest : public ::testing::Test {
protected:
    SongChordsWordsTest() {
        // Gives every screen the scene makes the same fake, so its lists of fetches and uploads
        // run on across screens opened one after another in a test.
        scene.adjustEnv = [this](SongScreenEnv& env) { env.editSharing = &sharing; };
    }

    // A song ("Mara Vell" – "Fixture Song") with two chords, opened and settled.
    void open(const std::function<void(Song&)>& adjust = {}) {
        // The caller's changes are applied last, so they can override the artist and remove the
        // tab before the song is added.
        song = scene.addSong([&](Song& s) {
            s.artist = "Mara Vell";
            if (adjust) adjust(s);
        });
        // The analysis has to be on disk before the screen opens, so that the chord chart comes
        // from these two chords. A song without audio gets none.
        if (!song.audioFileName.empty()) scene.writeAnalysis(song, twoChords());
        screen = scene.open(song.id);
        EXPECT_TRUE(scene.waitForOpening(*screen));
        SongScreenScene::settle();
    }
    // Needs an open screen: there is no check for null, so it must not be called between
    // screen.reset() and the next open().
    SongChordsWords& cw() { return *screen->chordsWords(); }
    // Read afresh from the library at each call, unlike the member song, which keeps the state it
    // had when it was added.
    Song stored() { return scene.stored(song.id); }
    // Lets the library's publication reach the screen.
    static void settle() { SongScreenScene::settle(); }
    // Replaces the song's words file; the store reads it on its next rescan.
    void writeWords(const SongWords& words) {
        // The store is updated once with the file gone and once with the new one, so a replacement
        // reaches it as a new record and not as a change to a file it already knows.
        const fs::path file = scene.folderOf(song) / std::string(kWordsFileName);
        fs::remove(file);
        scene.words->update(scene.library->songs());
        ASSERT_TRUE(writeFileAtomically(scene.folderOf(song) / std::string(kWordsFileName), *encodeSongWords(words)).ok());
        scene.words->update(scene.library->songs());
        settle();
    }
    // Answers the newest fetch.
    void answerLast(std::vector<SharedEdit> edits) {
        // Without this check an empty list would make size() - 1 wrap round to a huge index.
        ASSERT_FALSE(sharing.fetches.empty());
        sharing.answer(sharing.fetches.size() - 1, std::move(edits));
        settle();
    }
    // Sets the account's state without announcing it, so a screen that is already open does not
    // fetch again; sharing.signIn(true) is the announced form.
    void signIn() {
        sharing.signedIn = true;
        sharing.token = QStringLiteral("token-1");
    }
    std::vector<std::string> events() { return scene.analytics.events(); }

    FakeEditSharing sharing;  // outlives the screen
    SongScreenScene scene;
    Song song;
    // Declared last and therefore destroyed first, while the scene and the fake exchange it uses
    // still exist.
    std::unique_ptr<SongScreen> screen;
};

// A span to fix that need not match a beat of the chart; the chord it replaces is always C:maj.
SongChordsWords::ChordFixTarget target(double start, double end) {
    return {start, end, *ChordLabel::fromHarte("C:maj"), Key()};
}

// ---- chords ----

TEST_F(SongChordsWordsTest, FixChordSpansToTheNextChangeAndStartsAnewForAnotherSpan) {
    open();
    ASSERT_TRUE(screen->chordChart());
    QSignalSpy changes(&cw(), &SongChordsWords::fixingChordChanged);
    // The chord changes at 1.4 s, between two beats. The span ends at 1.5, the first beat that
    // carries G major.
    cw().fixChord(0);
    ASSERT_TRUE(cw().fixingChord());
    EXPECT_DOUBLE_EQ(cw().fixingChord()->start, 0.5);
    EXPECT_DOUBLE_EQ(cw().fixingChord()->end, 1.5);
    EXPECT_EQ(cw().fixingChord()->detected.harte(), "C:maj");

    // Beat 2 is the one at 1.5 s. No other chord follows, so the span runs to the end of the
    // chart.
    cw().fixChord(2);
    EXPECT_DOUBLE_EQ(cw().fixingChord()->start, 1.5);
    EXPECT_DOUBLE_EQ(cw().fixingChord()->end, screen->chordChart()->end);
    EXPECT_EQ(cw().fixingChord()->detected.harte(), "G:maj");
    EXPECT_EQ(changes.count(), 3);  // opened; then closed and opened for the other span

    // An index outside the chart leaves the open fix as it is instead of closing it.
    cw().fixChord(99);  // not a beat of the chart
    EXPECT_DOUBLE_EQ(cw().fixingChord()->start, 1.5);
}

TEST_F(SongChordsWordsTest, SavingAChordFixStoresReportsAndKeepsUndo) {
    // Without a tab the event must report has_tab as false; the content mode set next is what it
    // reports as the view.
    open([](Song& s) { s.tabFileName.reset(); });
    screen->setContentMode(SongContentMode::chords);
    // Sets the span that saveChordFix uses when it is called without a target. It lasts 14.0 -
    // 12.5 = 1.5 s, the value expected in the event.
    cw().setFixingChord(target(12.5, 14.0));
    cw().saveChordFix(*ChordLabel::fromHarte("A:min"));
    settle();

    EXPECT_FALSE(cw().fixingChord());
    // Each undo entry holds the whole list as it was before the change, and here there was none.
    ASSERT_EQ(cw().chordFixUndo().size(), 1U);
    EXPECT_FALSE(cw().chordFixUndo()[0].has_value());  // absent, not an empty list
    ASSERT_TRUE(stored().chordFixes);
    EXPECT_EQ(*stored().chordFixes, (std::vector<ChordFix>{{12.5, 14.0, "A:min"}}));
    const auto props = scene.analytics.lastProperties("chord_fixed");
    ASSERT_TRUE(props);
    EXPECT_EQ(std::get<double>(props->at("seconds")), 1.5);
    EXPECT_EQ(std::get<std::string>(props->at("from")), "C:maj");
    EXPECT_EQ(std::get<std::string>(props->at("to")), "A:min");
    EXPECT_EQ(std::get<bool>(props->at("has_tab")), false);
    EXPECT_EQ(std::get<std::string>(props->at("view")), "chords");

    // No chord stores "N"; the new fix goes last.
    cw().saveChordFix(ChordLabel::noChord(), target(1.0, 2.0));
    settle();
    // Fixes are kept in the order they were saved, not by time: the one starting at 1.0 comes
    // after the one starting at 12.5.
    ASSERT_EQ(stored().chordFixes->size(), 2U);
    EXPECT_EQ(stored().chordFixes->back().label, "N");

    // Undo all, then undo: the whole list comes back.
    const auto both = *stored().chordFixes;
    // Undo all pushes an entry of its own, so the stack holds no list, one fix and two fixes. The
    // next undo takes the last of these and leaves two entries for the undos further down.
    cw().undoAllChordFixes();
    settle();
    EXPECT_FALSE(stored().chordFixes);
    cw().undoChordFix();
    settle();
    EXPECT_EQ(stored().chordFixes, both);

    // Undo down to the first fix's entry leaves no fixes at all; undo on an empty stack does nothing.
    cw().undoChordFix();
    cw().undoChordFix();
    settle();
    EXPECT_FALSE(stored().chordFixes.has_value());
    EXPECT_TRUE(cw().chordFixUndo().empty());
    cw().undoChordFix();
    EXPECT_FALSE(stored().chordFixes.has_value());
}

TEST_F(SongChordsWordsTest, AChordFixedOnASongGoneFromTheLibraryStillCountsAndAsks) {
    signIn();
    open();
    // The song leaves the library while its screen stays open, so the fix below has no record to
    // be stored in.
    ASSERT_TRUE(scene.library->remove(stored()));
    settle();
    // The undo entry, the event and the share question do not depend on the fix being stored. The
    // last check makes sure that saving does not put the song back into the library.
    cw().saveChordFix(*ChordLabel::fromHarte("A:min"), target(0.5, 1.5));
    EXPECT_EQ(cw().chordFixUndo().size(), 1U);
    EXPECT_EQ(events().back(), "chord_fixed");
    EXPECT_TRUE(cw().askingToShare());
    EXPECT_FALSE(scene.library->song(song.id));
}

TEST_F(SongChordsWordsTest, ListeningPlaysTheVoicingAndNothingWithoutARoot) {
    // Root, third and fifth, then the root and the third again an octave higher: 48 + 12 = 60 and
    // 52 + 12 = 64.
    EXPECT_EQ(chordVoicing(*ChordLabel::fromHarte("C:maj")), (std::vector<int>{48, 52, 55, 60, 64}));
    open();
    // The cast holds only because the scene's player runs on the offline driver. It produces sound
    // when render() is called, so the test needs no waiting.
    auto& output = static_cast<audio::OfflineOutput&>(screen->player()->engine().driver());
    const auto loud = [](const std::vector<float>& sound) {
        return std::any_of(sound.begin(), sound.end(), [](float x) { return std::abs(x) > 1e-3F; });
    };
    (void)output.render(4096);
    // Checked before the sounding chord, whose notes could otherwise ring on into the block that
    // has to be silent.
    cw().listenToChord(ChordLabel::noChord());
    EXPECT_FALSE(loud(output.render(4096)));
    cw().listenToChord(*ChordLabel::fromHarte("C:maj"));
    EXPECT_TRUE(loud(output.render(4096)));
}

// ---- words ----

TEST_F(SongChordsWordsTest, TheWordsViewShowsTheSheetOrThePromptOrTheChordStatus) {
    // With automatic transcription off, a song without a words record leads to the offer to
    // transcribe it.
    scene.settings.setValue(keys::wordsAutomatic, QStringLiteral("off"));
    open();
    EXPECT_TRUE(screen->hasChordChart());
    EXPECT_FALSE(cw().shownSheet());
    EXPECT_EQ(cw().wordsPrompt(), WordsPrompt::offer);

    QSignalSpy viewChanges(&cw(), &SongChordsWords::wordsViewChanged);
    writeWords(wordsAt({{"hello", 0.6}, {"d**n", 1.6}, {"world", 2.1}}));
    // At least one, because writeWords updates the store twice and both updates may be announced.
    EXPECT_GE(viewChanges.count(), 1);
    // An assertion, because the lines below dereference the sheet.
    ASSERT_TRUE(cw().shownSheet());
    ASSERT_EQ(cw().shownSheet()->words.size(), 3U);
    EXPECT_EQ(cw().shownSheet()->words[1].text, "d**n");

    // A record without words: no sheet, "nothing heard".
    writeWords(wordsAt({}));
    EXPECT_FALSE(cw().shownSheet());
    EXPECT_EQ(cw().wordsPrompt(), WordsPrompt::nothingHeard);
}

TEST_F(SongChordsWordsTest, SwearWordsFollowTheSetting) {
    open();
    SongWords record = wordsAt({{"d**n", 0.6}});
    // The record carries both spellings, and the sheet picks one by the setting. The record is not
    // rewritten below, and the new spelling shows at once, without settling.
    record.words[0].explicitText = "damn";
    writeWords(record);
    ASSERT_TRUE(cw().shownSheet());
    EXPECT_EQ(cw().shownSheet()->words[0].text, "d**n");
    scene.settings.setValue(keys::wordsSwearWords, true);
    EXPECT_EQ(cw().shownSheet()->words[0].text, "damn");
    scene.settings.setValue(keys::wordsSwearWords, false);
    EXPECT_EQ(cw().shownSheet()->words[0].text, "d**n");
}

TEST_F(SongChordsWordsTest, WithoutAChartTheChordStatusFailsWhenTheAnalyzerDid) {
    // Set up by hand instead of through open(), which would write an analysis and wait for the
    // screen to finish opening.
    song = scene.addSong([](Song& s) { s.artist = "Mara Vell"; });
    fs::remove(scene.folderOf(song) / std::string(kAnalysisFileName));
    screen = scene.open(song.id);
    settle();
    EXPECT_FALSE(screen->hasChordChart());
    EXPECT_FALSE(cw().shownSheet());
    scene.releaseAnalysis();
    // The analyzer reaches its failed state in its own time, so the test polls for it and then
    // settles to let the screen hear of it.
    ASSERT_TRUE(test::waitUntil([&] { return scene.analyzer->status(song.id) == SongAnalyzer::Status::failed; }));
    settle();
    EXPECT_TRUE(cw().property("analysisFailed").toBool());
}

TEST_F(SongChordsWordsTest, SavingAWordFixTrimsStoresAndUndoes) {
    // Signed in, but with the question about sharing already answered. The last check therefore
    // shows that the answer, not a missing account, keeps the question away.
    signIn();
    scene.settings.setValue(keys::editsShared, QStringLiteral("off"));
    open();
    writeWords(wordsAt({{"hello", 0.6}, {"wurld", 1.6}}));
    screen->setContentMode(SongContentMode::words);

    // The trimmed text equals what was heard: nothing stored, pushed, sent or asked.
    cw().fixWord(1);
    ASSERT_TRUE(cw().fixingWord());
    EXPECT_EQ(cw().wordDraft(), "wurld");
    EXPECT_EQ(cw().property("wordFixMessage").toString(), "Heard as “wurld”.");
    cw().setWordDraft(QStringLiteral(" wurld\n"));
    cw().saveWordDraft();
    settle();
    EXPECT_FALSE(cw().fixingWord());
    EXPECT_FALSE(stored().wordFixes);
    EXPECT_TRUE(cw().wordFixUndo().empty());
    EXPECT_FALSE(scene.analytics.lastProperties("word_fixed"));

    // Saves directly, without an open fix: the word as heard, the new text and the start time that
    // identifies the word. The blanks and the line break are trimmed before storing.
    cw().saveWordFix("wurld", "  world \n", 1.6);
    settle();
    ASSERT_TRUE(stored().wordFixes);
    EXPECT_EQ(*stored().wordFixes, (std::vector<WordFix>{{1.6, "world"}}));
    EXPECT_EQ(cw().shownSheet()->words[1].text, "world");
    auto props = scene.analytics.lastProperties("word_fixed");
    ASSERT_TRUE(props);
    EXPECT_FALSE(std::get<bool>(props->at("removed")));
    EXPECT_EQ(std::get<std::string>(props->at("view")), "words");

    cw().fixWord(0);
    cw().removeFixingWord();
    settle();
    // A removed word is stored as a fix with empty text, and the sheet leaves that word out.
    EXPECT_EQ(stored().wordFixes->back(), (WordFix{0.6, ""}));
    EXPECT_EQ(cw().shownSheet()->words.size(), 1U);
    props = scene.analytics.lastProperties("word_fixed");
    EXPECT_TRUE(std::get<bool>(props->at("removed")));

    // Two undos empty the stack exactly, since saving the unchanged draft above pushed no entry.
    cw().undoWordFix();
    cw().undoWordFix();
    settle();
    EXPECT_FALSE(stored().wordFixes.has_value());  // absent again, not empty
    cw().undoWordFix();                              // empty stack
    EXPECT_FALSE(stored().wordFixes.has_value());
    EXPECT_FALSE(cw().askingToShare());  // answered already
}

TEST_F(SongChordsWordsTest, TheUsersFixBeatsAnotherPlayersAndChangedWordsShowUnsure) {
    // Sharing has to be on before the screen opens, so that there is a fetch to answer.
    scene.settings.setValue(keys::editsShared, QStringLiteral("on"));
    open();
    writeWords(wordsAt({{"one", 0.6}, {"two", 1.6}, {"three", 2.1}}));
    // The spans need not equal those of the words: 1.65 to 2.0 lies within "two" (1.6 to 2.0), and
    // 2.0 to 2.4 overlaps "three" (2.1 to 2.5).
    answerLast({{SharedEdit::Kind::wordChanged, 1.65, 2.0, std::nullopt, std::nullopt},
                       {SharedEdit::Kind::wordRemoved, 2.0, 2.4, std::nullopt, std::nullopt},
                       {SharedEdit::Kind::chord, 0.5, 1.5, std::string("A:min"), std::nullopt}});
    settle();
    const auto* sheet = &*cw().shownSheet();
    ASSERT_EQ(sheet->words.size(), 2U);  // "three" removed by another player
    // A shared change carries no new text, so the word keeps its own and only its confidence drops
    // to 0.
    EXPECT_EQ(sheet->words[1].confidence, std::optional<double>(0.0));
    EXPECT_EQ(screen->chordChart()->beats[0].chord.harte(), "A:min");
    EXPECT_EQ(events().back(), "shared_edits_applied");

    // The user's own fix on a word that another player removed brings the word back with the
    // user's text.
    cw().saveWordFix("three", "free", 2.1);
    settle();
    // Taken again after the save, because the sheet may have been rebuilt and the earlier pointer
    // must not be relied on.
    sheet = &*cw().shownSheet();
    ASSERT_EQ(sheet->words.size(), 3U);
    EXPECT_EQ(sheet->words[2].text, "free");
}

TEST_F(SongChordsWordsTest, TranscribingAndAnsweringTheAutomaticQuestion) {
    open();
    cw().saveWordFix("a", "b", 0.6);
    // Makes sure there is an entry to lose, so that the empty stack after transcribing means
    // something.
    ASSERT_EQ(cw().wordFixUndo().size(), 1U);
    screen->setContentMode(SongContentMode::tab);
    // Transcribing moves the screen from the tab to the words, empties the undo stack for words
    // and queues the song with the chosen language.
    cw().transcribeWords(QStringLiteral("de-DE"));
    EXPECT_EQ(screen->contentMode(), SongContentMode::words);
    EXPECT_TRUE(cw().wordFixUndo().empty());
    ASSERT_FALSE(scene.words->queueEntries().empty());
    EXPECT_EQ(scene.words->queueEntries().front(), (SongWordsStore::QueueEntry{song.id, std::string("de-DE")}));

    // The answer is stored and reported, and this song stays first in the queue.
    cw().answerAutomaticWords(true);
    EXPECT_EQ(scene.settings.value(keys::wordsAutomatic), "on");
    EXPECT_EQ(events().back(), "words_automatic_answered");
    EXPECT_TRUE(std::get<bool>(scene.analytics.lastProperties("words_automatic_answered")->at("yes")));
    EXPECT_EQ(scene.words->queue().front(), song.id);
    cw().answerAutomaticWords(false);
    EXPECT_EQ(scene.settings.value(keys::wordsAutomatic), "off");
}

// ---- menus ----

TEST_F(SongChordsWordsTest, UndoingAChordFixOfASongGoneFromTheLibraryUsesUpTheEntryAndStoresNothing) {
    open();
    cw().saveChordFix(*ChordLabel::fromHarte("A:min"), target(0.5, 1.5));
    cw().saveChordFix(*ChordLabel::fromHarte("E:min"), target(1.5, 2.5));
    settle();
    ASSERT_EQ(cw().chordFixUndo().size(), 2U);
    ASSERT_TRUE(scene.library->remove(stored()));
    settle();
    const fs::path record = scene.folderOf(song) / "song.json";
    // Whether removal leaves the record on disk is not the point here; the undo must neither
    // recreate it nor delete it.
    const bool recordLeft = fs::exists(record);

    cw().undoChordFix();
    settle();
    // The entry is used up although nothing could be stored, so repeated undos still reach the end
    // of the stack.
    EXPECT_EQ(cw().chordFixUndo().size(), 1U);
    EXPECT_FALSE(scene.library->song(song.id));
    EXPECT_EQ(fs::exists(record), recordLeft);
}

TEST_F(SongChordsWordsTest, ChordsMenuOffersNoUndoAllForAnEmptyListOfFixes) {
    // A list that is present but empty differs from an absent one in the record, yet the menu must
    // treat both as no fixes.
    open([](Song& s) { s.chordFixes = std::vector<ChordFix>{}; });
    ASSERT_TRUE(stored().chordFixes.has_value());
    EXPECT_TRUE(stored().chordFixes->empty());
    EXPECT_EQ(titles(cw().chordsMenuItems()), (std::vector<std::string>{"Chord names", "Chords under the tab"}));
}

TEST_F(SongChordsWordsTest, ChordsMenuOffersWhatApplies) {
    scene.settings.setValue(keys::editsShared, QStringLiteral("on"));
    open();
    EXPECT_EQ(titles(cw().chordsMenuItems()), (std::vector<std::string>{"Chord names", "Chords under the tab"}));
    auto items = cw().chordsMenuItems();
    EXPECT_TRUE(items[0].children[0].checked);
    // The second entry switches simple chord names off. The items are copies made earlier, and
    // their actions still work on the screen.
    items[0].children[1].action();
    EXPECT_FALSE(screen->settings().simpleChords());
    items[1].action();
    EXPECT_FALSE(screen->settings().chordLaneShown());

    cw().saveChordFix(*ChordLabel::fromHarte("A:min"), target(0.5, 1.5));
    settle();
    // Lies at 2.0 to 3.0, clear of the user's fix at 0.5 to 1.5, so both apply at once.
    const SharedEdit chord{SharedEdit::Kind::chord, 2.0, 3.0, std::string("D:maj"), std::nullopt};
    answerLast({chord});
    items = cw().chordsMenuItems();
    EXPECT_EQ(titles(items), (std::vector<std::string>{"Chord names", "Chords under the tab", "Undo chord fix",
                                                       "Undo all chord fixes", "1 edit from other players"}));
    EXPECT_EQ(items[3].role, SongMenuItem::Role::destructive);
    EXPECT_EQ(items[4].kind, SongMenuItem::Kind::label);

    // Without a tab there is no lane toggle; three edits are counted as fetched.
    screen.reset();
    // Cleared so that the check in answerLast proves that the second screen made a fetch of its
    // own.
    sharing.fetches.clear();
    open([](Song& s) { s.tabFileName.reset(); });
    // The count covers the repeated chord and the word edit at 50 s, far beyond the last chord, so
    // it shows what was fetched and not what took effect.
    answerLast({chord, chord, {SharedEdit::Kind::wordRemoved, 50, 51, std::nullopt, std::nullopt}});
    settle();
    EXPECT_EQ(titles(cw().chordsMenuItems()), (std::vector<std::string>{"Chord names", "3 edits from other players"}));
}

TEST_F(SongChordsWordsTest, WordsMenuFollowsTheLanguagesTheRecordAndTheUndo) {
    open();
    EXPECT_FALSE(cw().wordsSectionShown());  // no languages here
    cw().setLanguageTags({QStringLiteral("de-DE")});
    EXPECT_TRUE(cw().wordsSectionShown());
    auto items = cw().wordsMenuItems();
    ASSERT_EQ(titles(items), (std::vector<std::string>{"Transcribe"}));
    EXPECT_EQ(items[0].kind, SongMenuItem::Kind::button);
    EXPECT_EQ(items[0].symbol, "text.badge.plus");

    // One language gives a plain button; with two the same entry becomes a submenu with one child
    // for each. A tag with no known language name is shown as it is.
    cw().setLanguageTags({QStringLiteral("de-DE"), QStringLiteral("xx-XX")});
    items = cw().wordsMenuItems();
    ASSERT_EQ(items[0].kind, SongMenuItem::Kind::submenu);
    EXPECT_EQ(titles(items[0].children), (std::vector<std::string>{"German (Germany)", "xx-XX"}));
    items[0].children[1].action();
    EXPECT_EQ(scene.words->queueEntries().front().locale, std::optional<std::string>("xx-XX"));

    // Even a record without words counts as transcribed, so the menu offers to do it again and to
    // remove the record.
    writeWords(wordsAt({}));
    EXPECT_EQ(titles(cw().wordsMenuItems()), (std::vector<std::string>{"Transcribe again", "Remove the words"}));
    cw().saveWordFix("x", "y", 0.6);
    EXPECT_EQ(titles(cw().wordsMenuItems()),
              (std::vector<std::string>{"Undo word fix", "Transcribe again", "Remove the words"}));
    // Queuing a transcription empties the undo stack, so the undo entry goes and "Remove the
    // words" moves back to index 1, which the lines below rely on.
    cw().transcribeWords(QStringLiteral("de-DE"));
    EXPECT_EQ(titles(cw().wordsMenuItems()), (std::vector<std::string>{"Transcribe again", "Remove the words"}));
    EXPECT_EQ(cw().wordsMenuItems()[1].role, SongMenuItem::Role::destructive);
    cw().wordsMenuItems()[1].action();
    EXPECT_FALSE(scene.words->words(song.id));
}

TEST_F(SongChordsWordsTest, OpeningAsksForTheLanguagesWhereSpeechIsAvailable) {
    auto engine = std::make_shared<test::FakeSpeechEngine>();
    engine->locales = test::FakeSpeechEngine::byLanguage({{"en", "en-US"}});
    // Replaced before the screen is opened, so that the screen works with this store. The user
    // prefers en-GB and the engine offers only en-US, so the match has to be made by language.
    scene.words = std::make_unique<SongWordsStore>(
        *scene.library, scene.settings, scene.analytics.analytics, scene.scheduler,
        std::make_shared<SpeechPass>(engine, [] { return std::vector<std::string>{"en-GB"}; }));
    open();
    EXPECT_EQ(cw().languageTags(), QStringList{QStringLiteral("en-US")});
    ASSERT_EQ(cw().wordLanguages().size(), 1);
    EXPECT_EQ(cw().wordLanguages().front().language(), QLocale::English);
    EXPECT_TRUE(cw().wordsSectionShown());

    // Without speech nothing is offered.
    screen.reset();
    // The speech pass shares this engine object, so the flag takes effect without a new store; the
    // screen opened next asks again.
    engine->available = false;
    open();
    EXPECT_TRUE(cw().languageTags().isEmpty());
}

// ---- sharing ----

TEST_F(SongChordsWordsTest, KeyOfAnUnansweredSignedOutSongWithoutAnalysisOrDuration) {
    // The screen is made but not opened, so neither the duration nor the analysis is known.
    song = scene.addSong();
    fs::remove(scene.folderOf(song) / std::string(kAnalysisFileName));
    screen = scene.makeScreen(song.id);
    // The parts are the answer about sharing, a number from the analysis, the duration and whether
    // the user is signed in. Unknown values appear as -1.0 for the analysis and 0.0 for the
    // duration.
    EXPECT_EQ(cw().sharedEditsKey(), "|-1.0|0.0|false");
}

TEST_F(SongChordsWordsTest, FetchesPerKeyAndUploadsPerFixChange) {
    scene.settings.setValue(keys::editsShared, QStringLiteral("on"));
    open();
    EXPECT_EQ(cw().sharedEditsKey(), "on|0.5|2.0|false");
    // Kept as a baseline, because the number of fetches during opening is not fixed.
    const std::size_t opened = sharing.fetches.size();
    ASSERT_GE(opened, 1U);  // at opening, and again as the duration and the analysis became known

    // A fix change while signed out uploads nothing; signed in it uploads without fetching.
    cw().saveChordFix(*ChordLabel::fromHarte("A:min"), target(0.5, 1.5));
    settle();
    EXPECT_TRUE(sharing.uploads.empty());
    signIn();  // unannounced: the key stays
    cw().saveChordFix(*ChordLabel::fromHarte("D:min"), target(1.5, 2.0));
    settle();
    // The upload carries the song's whole set of fixes, so the one made while signed out is sent
    // along with the second.
    ASSERT_EQ(sharing.uploads.size(), 1U);
    EXPECT_EQ(sharing.uploads[0].token, "token-1");
    EXPECT_EQ(sharing.uploads[0].edits.size(), 2U);
    EXPECT_EQ(sharing.uploads[0].copy.duration, 2.0);
    EXPECT_EQ(sharing.fetches.size(), opened);

    // Signing in (announced) fetches again.
    sharing.signIn(true);
    // Signing in turns the last part of the key to true, and a changed key is what starts a fetch.
    EXPECT_EQ(sharing.fetches.size(), opened + 1);
    sharing.signIn(true);  // same key
    EXPECT_EQ(sharing.fetches.size(), opened + 1);
}

TEST_F(SongChordsWordsTest, AFetchOvertakenByANewKeyOrByClosingIsDropped) {
    scene.settings.setValue(keys::editsShared, QStringLiteral("on"));
    open();
    // Index before - 1 is the last fetch made while opening, and index before is the one that
    // signing in adds.
    const std::size_t before = sharing.fetches.size();
    ASSERT_GE(before, 1U);
    sharing.signIn(true);
    ASSERT_EQ(sharing.fetches.size(), before + 1);
    const SharedEdit first{SharedEdit::Kind::chord, 0.5, 1.0, std::string("A:min"), std::nullopt};
    const SharedEdit second{SharedEdit::Kind::chord, 1.0, 1.5, std::string("E:min"), std::nullopt};
    // The answer to the overtaken fetch arrives while the newer one is still open; it must change
    // no edits and send no event.
    sharing.answer(before - 1, {first});
    settle();
    EXPECT_TRUE(cw().communityEdits().empty());
    EXPECT_FALSE(scene.analytics.lastProperties("shared_edits_applied"));
    // The same edit twice stays two edits, both in the list and in the reported count.
    sharing.answer(before, {second, second});
    settle();
    EXPECT_EQ(cw().communityEdits().size(), 2U);
    EXPECT_EQ(std::get<std::int64_t>(scene.analytics.lastProperties("shared_edits_applied")->at("edits")), 2);

    // Switching sharing off empties the edits without asking the server.
    scene.settings.setValue(keys::editsShared, QStringLiteral("off"));
    EXPECT_TRUE(cw().communityEdits().empty());
    EXPECT_EQ(sharing.fetches.size(), before + 1);

    // Closing mid-fetch: the answer applies nothing, to a closed or a destroyed screen.
    scene.settings.setValue(keys::editsShared, QStringLiteral("on"));
    ASSERT_EQ(sharing.fetches.size(), before + 2);
    screen->songDisappeared();
    sharing.answer(before + 1, {first});
    settle();
    EXPECT_TRUE(cw().communityEdits().empty());
    // Showing the song again starts a new fetch, since the one cut short by closing brought
    // nothing.
    screen->songAppeared();
    ASSERT_EQ(sharing.fetches.size(), before + 3);
    screen.reset();
    // With the screen destroyed there is nothing left to check; the test passes if the late answer
    // does not reach the object that is gone.
    sharing.answer(before + 2, {first});
    settle();
}

TEST_F(SongChordsWordsTest, TheShareQuestion) {
    signIn();
    open();
    cw().saveChordFix(*ChordLabel::fromHarte("A:min"), target(0.5, 1.5));
    settle();
    EXPECT_TRUE(cw().askingToShare());
    // All later counts are measured from here, so the final + 1 also shows that neither refusing
    // nor resetting the setting caused a fetch.
    const auto fetchesBefore = sharing.fetches.size();

    cw().answerShareQuestion(false);
    settle();
    EXPECT_FALSE(cw().askingToShare());
    EXPECT_EQ(scene.settings.value(keys::editsShared), "off");
    const auto props = scene.analytics.lastProperties("shared_edits_answered");
    ASSERT_TRUE(props);
    EXPECT_FALSE(std::get<bool>(props->at("yes")));
    EXPECT_EQ(std::get<std::string>(props->at("where")), "first_fix");
    EXPECT_TRUE(sharing.uploads.empty());
    EXPECT_EQ(sharing.fetches.size(), fetchesBefore);  // off: nothing is asked of the server

    // Answered: no more questions.
    cw().saveWordFix("a", "b", 0.6);
    EXPECT_FALSE(cw().askingToShare());

    // "Accept edits": one upload at once and a new fetch.
    scene.settings.setValue(keys::editsShared, QString());
    cw().saveWordFix("a", "c", 0.6);
    settle();
    EXPECT_TRUE(cw().askingToShare());
    // Accepting sends the fixes made so far in a single upload, although they were saved one by
    // one.
    cw().answerShareQuestion(true);
    settle();
    EXPECT_EQ(scene.settings.value(keys::editsShared), "on");
    EXPECT_EQ(sharing.uploads.size(), 1U);
    EXPECT_EQ(sharing.fetches.size(), fetchesBefore + 1);
}

TEST_F(SongChordsWordsTest, NoQuestionSignedOutOrWithoutAToken) {
    open();
    cw().saveChordFix(*ChordLabel::fromHarte("A:min"), target(0.5, 1.5));
    EXPECT_FALSE(cw().askingToShare());
    // The question needs both an account and a token, and here only the account is set.
    sharing.signedIn = true;  // an account without a stored token
    cw().saveWordFix("a", "b", 0.6);
    EXPECT_FALSE(cw().askingToShare());
}

}  // namespace
}  // namespace harmolade
