// The note editor end to end: the application's TabEditor against the page's own editor script in a
// real web view. The script is part of the application's resources (:/score/editor.js); a build that
// leaves it out fails here.

#include <optional>

#include <QFile>
#include <gtest/gtest.h>

#include "app/notation/EditorCommand.h"
#include "app/notation/TabEditor.h"
#include "app/shell/Scheduler.h"
#include "tests/app/notation/LivePage.h"

namespace harmolade {
namespace {

using test::fixtureBase64;
using test::kPageTimeout;
using test::LivePage;
using test::waitUntil;

class NoteEditorPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(QStringLiteral(":/score/editor.js")))
            << "the page's note editor script (:/score/editor.js) is missing from the resources";
        page = std::make_unique<LivePage>();
        editor = std::make_unique<TabEditor>(scheduler);
        editor->reset();
        editor->setTab(&page->controller);
        page->controller.onEditorMessage = [weak = QPointer<TabEditor>(editor.get())](const json::Json& message) {
            if (weak) weak->handle(message);
        };
        page->controller.onEdited = [this](const QByteArray& file) { edited = file; };
        ASSERT_TRUE(page->waitReady());
        ASSERT_TRUE(page->load(fixtureBase64("practice-song.gp")));
    }

    // Note fixing starts as the song screen starts it.
    void startFixing(double tabTime) {
        page->controller.select(std::nullopt);
        page->controller.setEditing(true);
        editor->send(editorCommand::setMode(tabTime));
    }

    bool pressKey(const QString& key) {
        std::optional<bool> answer;
        editor->key(editorCommand::escapedKeyName(key), false, false, false, false,
                    [&](bool handled) { answer = handled; });
        return waitUntil([&] { return answer.has_value(); }, kPageTimeout) && *answer;
    }

    QtScheduler scheduler;
    std::unique_ptr<LivePage> page;
    std::unique_ptr<TabEditor> editor;
    std::optional<QByteArray> edited;
};

TEST_F(NoteEditorPage, AFretSetInThePageComesBackAsCaretAndAsTheEditedFile) {
    startFixing(0.0);
    ASSERT_TRUE(waitUntil([&] { return editor->caret().has_value(); }, kPageTimeout));
    const Caret start = *editor->caret();
    EXPECT_EQ(start.strings, 6);
    EXPECT_EQ(start.tuning, (std::vector<int>{64, 59, 55, 50, 45, 40}));

    editor->setFret(start.string, 7);
    ASSERT_TRUE(waitUntil([&] { return editor->caret() && editor->caret()->fret == 7; }, kPageTimeout));
    EXPECT_TRUE(editor->canUndo());

    // The editor's keys: "h" toggles a hammer-on; "e" is the song screen's (it ends fixing).
    EXPECT_TRUE(pressKey("h"));
    EXPECT_FALSE(pressKey("e"));

    editor->send(editorCommand::setMode(std::nullopt));  // hands the file back at once
    page->controller.setEditing(false);
    ASSERT_TRUE(waitUntil([&] { return edited.has_value(); }, kPageTimeout));

    // alphaTab reads the edited file back with the change.
    ASSERT_TRUE(page->load(QString::fromLatin1(edited->toBase64())));
    const QString fret = QStringLiteral(
                             "(function () { const b = Melodrasco.forEditor.api.score.tracks[0].staves[0].bars[%1]"
                             ".voices[0].beats[%2]; const n = b.getNoteOnString(%3); return n ? n.fret : -1; })()")
                             .arg(start.bar)
                             .arg(start.beat)
                             .arg(start.string);
    EXPECT_EQ(page->eval(fret).toInt(), 7);
}

}  // namespace
}  // namespace harmolade
