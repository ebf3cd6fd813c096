// Pictures of the song screen's words on a private X display, for the closing note: the words view
// while the song plays (its current line and word marked), the word dialog over it, and the chord fix
// sheet in its own window.

#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "app/playback/StemPlayer.h"
#include "app/song/chordswords/SongChordsWords.h"
#include "core/WholeFile.h"
#include "tests/app/song/ChordsWordsHost.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

TEST(ChordsWordsScreenshots, TheWordsViewTheWordDialogAndTheChordSheet) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    test::SongScreenScene scene;
    const Song song = scene.addSong();
    // Beats come every 0.2 s, and the second list repeats every fourth of them.
    scene.writeAnalysis(song, SongAnalysis({0.1, 0.3, 0.5, 0.7, 0.9, 1.1, 1.3, 1.5, 1.7, 1.9}, {0.1, 0.9, 1.7},
                                           {{0.0, 0.6, "C:maj"}, {0.6, 1.0, "A:min"}, {1.0, 1.4, "F:maj"}, {1.4, 2.2, "G:maj"}},
                                           0.0));
    SongWords words;
    words.locale = "en-US";
    const char* texts[] = {"Here", "comes", "the", "morning", "light", "over", "the", "river", "bend", "again"};
    // Word i starts at 0.12 + 0.17 i and lasts 0.14 s. Word 7, "river", has confidence 0.2 against
    // 0.9 for the others, and it is the one whose dialog is opened below.
    for (int i = 0; i < 10; ++i)
        words.words.push_back({texts[i], 0.12 + i * 0.17, 0.26 + i * 0.17, i == 7 ? 0.2 : 0.9, i == 0 || i == 5, std::nullopt});
    ASSERT_TRUE(writeFileAtomically(scene.folderOf(song) / std::string(kWordsFileName), *encodeSongWords(words)).ok());
    auto screen = scene.open(song.id);
    test::SongScreenScene::settle();
    // The words file was written past the store, so the store has to go over the songs again
    // before the sheet can exist.
    scene.words->update(scene.library->songs());
    test::SongScreenScene::settle();
    ASSERT_TRUE(screen->chordsWords()->shownSheet());

    test::ChordsWordsHost host(*screen, 560, 360);
    // 0.75 s lies inside word 3, which spans 0.63 to 0.77, so playback starts with a word to mark
    // and has time to move to the next ones before the pause.
    screen->player()->seek(0.75);
    screen->player()->play(false);
    test::spinEvents(std::chrono::milliseconds(300));
    screen->player()->pause();
    EXPECT_FALSE(test::saveScreenshot(host.view(), QStringLiteral("words-view-playing")).empty());

    screen->chordsWords()->fixWord(7);
    test::spinEvents(std::chrono::milliseconds(300));
    EXPECT_FALSE(test::saveScreenshot(host.view(), QStringLiteral("words-fix-dialog")).empty());
    // The word dialog is closed first, so that it does not stay open while the chord sheet is up.
    screen->chordsWords()->dismissWordFix();

    screen->chordsWords()->fixChord(3);
    test::spinEvents(std::chrono::milliseconds(100));
    QQuickWindow* picker = nullptr;
    // The chord sheet is a window of its own whose object hangs below the host's root, so it is
    // searched for among the root's children, leaving out the host's view.
    for (auto* window : host.root().findChildren<QQuickWindow*>())
        if (window != &host.view()) picker = window;
    ASSERT_NE(picker, nullptr);
    test::spinEvents(std::chrono::milliseconds(300));
    EXPECT_FALSE(test::saveScreenshot(*picker, QStringLiteral("chord-fix-sheet")).empty());
}

}  // namespace
}  // namespace harmolade
