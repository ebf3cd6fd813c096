// The words view and the chords and words sheets offscreen over a song screen: each state loads
// without warnings, the word dialog and the share question open and close with their flags, and their
// buttons reach the screen's chords and words.

#include <filesystem>

#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "app/song/chordswords/SongChordsWords.h"
#include "app/words/ChordPicker.h"
#include "app/sync/EditSharingSettings.h"
#include "app/words/WordsSettings.h"
#include "core/WholeFile.h"
#include "tests/app/song/ChordsWordsHost.h"
#include "tests/app/song/FakeEditSharing.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

namespace fs = std::filesystem;
using test::SongScreenScene;

// Members are destroyed in reverse order of declaration, so the warnings collector and the fake
// sharing outlive the scene, the screen and the host that may still use them.
class ChordsWordsViews : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment keeps a plain pointer to the fake. The hook has to be set before open(),
        // as the screen is opened from the scene it adjusts.
        scene.adjustEnv = [this](SongScreenEnv& env) { env.editSharing = &sharing; };
        sharing.signedIn = true;
        sharing.token = QStringLiteral("token-1");
    }
    void TearDown() override {
        // The host's QML reads the screen, so it must go first. The warnings are checked last,
        // which makes a complaint raised while closing fail the test too.
        host.reset();
        screen.reset();
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
    }
    void open(bool withAnalysis = true) {
        song = scene.addSong([](Song& s) { s.artist = "Mara Vell"; });
        // The added song comes with an analysis file; it is removed before the screen opens, so
        // the screen starts without one.
        if (!withAnalysis) fs::remove(scene.folderOf(song) / std::string(kAnalysisFileName));
        screen = scene.open(song.id);
        SongScreenScene::settle();
        host = std::make_unique<test::ChordsWordsHost>(*screen);
    }
    void writeWords() {
        SongWords words;
        words.locale = "en-US";
        // The markup in the second word is deliberate: the dialog test expects it back literally,
        // tags included, in the message text. That word starts at 1.0, the time under which its
        // fix is stored later.
        words.words = {{"Hello", 0.5, 0.9, 0.9, true, std::nullopt}, {"<b>there</b>", 1.0, 1.4, 0.9, false, std::nullopt}};
        ASSERT_TRUE(writeFileAtomically(scene.folderOf(song) / std::string(kWordsFileName), *encodeSongWords(words)).ok());
        // The file was written directly, so the store must be told to look at the songs again.
        scene.words->update(scene.library->songs());
        SongScreenScene::settle();
    }
    SongChordsWords& cw() { return *screen->chordsWords(); }
    bool shown(const char* name) {
        // The name is that of a loader, whose "active" flag says whether its view is loaded. A
        // name that is not found counts as not shown.
        auto* loader = host->find<QQuickItem>(QString::fromLatin1(name));
        return loader && loader->property("active").toBool();
    }
    static void click(QObject* button) {
        // This ends only click(), not the test that called it.
        ASSERT_NE(button, nullptr);
        // Emits the button's signal directly, so neither a mouse event nor the button's position
        // is involved.
        QMetaObject::invokeMethod(button, "clicked");
        SongScreenScene::settle();
    }

    test::CollectedWarnings warnings;
    test::FakeEditSharing sharing;
    SongScreenScene scene;
    Song song;
    std::unique_ptr<SongScreen> screen;
    std::unique_ptr<test::ChordsWordsHost> host;
};

TEST_F(ChordsWordsViews, EachStateOfTheWordsViewLoads) {
    open(false);
    EXPECT_TRUE(shown("chordStatus"));
    EXPECT_FALSE(shown("wordsStatus"));
    // open() replaces the screen before it makes a new host, so the old host has to be gone by
    // then or it would be left with a destroyed screen.
    host.reset();
    screen.reset();

    open();
    EXPECT_TRUE(shown("wordsStatus"));
    EXPECT_FALSE(shown("wordsSheet"));
    writeWords();
    EXPECT_TRUE(shown("wordsSheet"));
    EXPECT_FALSE(shown("wordsStatus"));
}

TEST_F(ChordsWordsViews, TheWordDialogSavesRemovesAndCancels) {
    open();
    writeWords();
    // The dialog object exists while closed, so one pointer serves for both openings below.
    auto* dialog = host->find<QObject>(QStringLiteral("wordFixDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->property("opened").toBool());

    cw().fixWord(1);
    SongScreenScene::settle();
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_EQ(host->findAnywhere(QStringLiteral("wordFixMessage"))->property("text").toString(),
              "Heard as “<b>there</b>”.");
    cw().setWordDraft(QStringLiteral("their"));
    click(host->findAnywhere(QStringLiteral("wordSave")));
    EXPECT_FALSE(cw().fixingWord());
    // The flag falls at once, but the dialog may stay visible for a moment while it closes, hence
    // the wait.
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->property("visible").toBool(); }));
    // The fix is kept under the word's start time, 1.0, and not under the index 1 that opened the
    // dialog.
    EXPECT_EQ(scene.stored(song.id).wordFixes, (std::vector<WordFix>{{1.0, "their"}}));

    // A second opening after the first close, then Cancel.
    cw().fixWord(0);
    SongScreenScene::settle();
    EXPECT_TRUE(dialog->property("visible").toBool());
    click(host->findAnywhere(QStringLiteral("wordCancel")));
    EXPECT_FALSE(cw().fixingWord());
    // Still the one fix from before: cancelling adds nothing for word 0.
    EXPECT_EQ(scene.stored(song.id).wordFixes->size(), 1U);
}

TEST_F(ChordsWordsViews, TheShareQuestionAnswersAndTheChordSheetOpens) {
    open();
    auto* question = host->find<QObject>(QStringLiteral("shareQuestion"));
    ASSERT_NE(question, nullptr);
    // Saving a fix is what brings up the question here; no dialog needs to be open for it.
    cw().saveWordFix("a", "b", 0.5);
    SongScreenScene::settle();
    ASSERT_TRUE(cw().askingToShare());
    EXPECT_TRUE(question->property("visible").toBool());
    EXPECT_EQ(host->findAnywhere(QStringLiteral("shareTitle"))->property("text").toString(),
              "Accept edits from other Harmolade users?");
    click(host->findAnywhere(QStringLiteral("notNow")));
    EXPECT_FALSE(cw().askingToShare());
    // Declining is stored as an answer, "off", rather than left unset.
    EXPECT_EQ(scene.settings.value(keys::editsShared), "off");

    // The chord sheet: a window of its own while a chord is fixed.
    cw().fixChord(0);
    SongScreenScene::settle();
    EXPECT_TRUE(shown("chordFixSheet"));
    cw().dismissChordFix();
    SongScreenScene::settle();
    EXPECT_FALSE(shown("chordFixSheet"));

    // Saving in the picker stores the chord and closes the sheet, which goes while its picker speaks.
    cw().fixChord(0);
    SongScreenScene::settle();
    ChordPicker* picker = nullptr;
    // The picker belongs to the sheet's separate window, so each window below the root is asked
    // for one.
    for (auto* window : host->root().findChildren<QQuickWindow*>())
        if (auto* found = window->findChild<ChordPicker*>()) picker = found;
    ASSERT_NE(picker, nullptr);
    // Roots count semitones up from C as 0, so 9 is A, and together with the minor type the stored
    // label becomes "A:min".
    picker->pickRoot(9);
    picker->pickType(static_cast<int>(ChordLabel::Quality::minor));
    picker->save();
    SongScreenScene::settle();
    EXPECT_FALSE(shown("chordFixSheet"));
    // Asserted first because the list is optional, and back() needs at least one stored fix.
    ASSERT_TRUE(scene.stored(song.id).chordFixes);
    EXPECT_EQ(scene.stored(song.id).chordFixes->back().label, "A:min");
}

}  // namespace
}  // namespace harmolade
