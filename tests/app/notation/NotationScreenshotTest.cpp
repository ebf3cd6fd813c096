// The notation page as a user sees it, on a private X display: the practice song with the cursor on
// bar 1's second pass, bars 2–3 selected and the verse's first bar marked tricky; and the note editor's
// caret and selected beats.

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "core/JsonCoding.h"
#include "tests/app/notation/LivePage.h"
#include "tests/support/Screenshots.h"

namespace harmolade {
namespace {

TEST(NotationScreenshot, PracticeSongWithCursorSelectionAndTrickyBar) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    test::LivePage page;
    ASSERT_TRUE(page.waitReady());
    ASSERT_TRUE(page.load(test::fixtureBase64("practice-song.gp")));
    page.controller.setTime(9.0);
    page.controller.select(BarSelection(1, 2));
    page.controller.setTricky({BarSelection(3, 3)});
    ASSERT_EQ(page.eval("document.querySelectorAll('#overlay .selection, #overlay .tricky').length"), 2);

    // A click on a note head reaches the page through the X server as well.
    std::vector<double> seeks;
    page.controller.onSeekRequest = [&](double t) { seeks.push_back(t); };
    QTest::mouseClick(&page.window, Qt::LeftButton, {}, page.noteHead(1, 2));
    ASSERT_TRUE(test::waitUntil([&] { return !seeks.empty(); }, test::kPageTimeout));
    EXPECT_EQ(seeks.front(), 9.0);

    const auto file = test::saveScreenshot(page.window, QStringLiteral("notation-practice-song"));
    ASSERT_FALSE(file.empty());
    const QImage picture(QString::fromStdString(file.string()));
    // The page's ground is the theme's, not a white web page.
    EXPECT_EQ(picture.pixelColor(picture.width() - 5, picture.height() - 5).name(), QStringLiteral("#121316"));
}

// Fixing notes: bar 0's last two beats selected, the caret on the B string of bar 1's first beat, where
// it has no note.
TEST(NotationScreenshot, NoteEditorCaretAndSelectedBeats) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    test::LivePage page;
    ASSERT_TRUE(page.waitReady());
    ASSERT_TRUE(page.load(test::fixtureBase64("practice-song.gp")));
    int carets = 0;
    page.controller.onEditorMessage = [&](const json::Json& message) { carets += message.value("type", "") == "caret"; };
    page.controller.setEditing(true);
    page.controller.run("HarmoladeEditor.setMode(true, 1.0)");
    for (const char* key : {"ArrowRight", "ArrowRight"})
        page.eval(QStringLiteral("HarmoladeEditor.key('%1', false, true, false, false)").arg(key));
    page.controller.run("HarmoladeEditor.moveToString(5)");
    ASSERT_TRUE(test::waitUntil([&] { return carets == 4; }, test::kPageTimeout));
    EXPECT_EQ(page.eval("document.querySelectorAll('#editor-layer .editor-range').length"), 3);
    EXPECT_EQ(page.eval("document.querySelectorAll('#editor-layer .editor-caret').length"), 1);

    const auto file = test::saveScreenshot(page.window, QStringLiteral("notation-note-editor"));
    ASSERT_FALSE(file.empty());
}

}  // namespace
}  // namespace harmolade
