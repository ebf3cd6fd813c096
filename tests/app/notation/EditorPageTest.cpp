// The note editor in the real page, driven through the notation controller as the application drives
// it: commands, the caret drawn over the tab, clicks while notes are fixed, the redraw after a change,
// keys, and the edited file handed back.

#include <algorithm>
#include <string>
#include <vector>

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "core/JsonCoding.h"
#include "tests/app/notation/LivePage.h"

namespace harmolade {
namespace {

using test::fixtureBase64;
using test::kPageTimeout;
using test::LivePage;
using test::loadScript;
using test::waitUntil;

// A page with the practice song, in note-fixing mode, keeping the editor's messages and edited files.
class EditingPage : public LivePage {
public:
    EditingPage() {
        controller.onEditorMessage = [this](const json::Json& message) { messages.push_back(message); };
        controller.onEdited = [this](const QByteArray& file) { edited.push_back(file); };
    }

    bool open(const std::string& fixture = "practice-song.gp") {
        if (!waitReady() || !load(fixtureBase64(fixture))) return false;
        controller.setEditing(true);
        return command("setMode(true, 0.0)");
    }

    // Sends an editor command and waits for the page's answer to it (a caret or an error).
    bool command(const QString& text) {
        const std::size_t before = messages.size();
        controller.run(QStringLiteral("HarmoladeEditor.") + text);
        return waitUntil([&] {
            for (std::size_t i = before; i < messages.size(); ++i) {
                const std::string type = messages[i].value("type", "");
                if (type == "caret" || type == "editorError") return true;
            }
            return false;
        }, kPageTimeout);
    }

    json::Json lastOf(const std::string& type) const {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->value("type", "") == type) return *it;
        return {};
    }

    json::Json caret() const { return lastOf("caret").value("caret", json::Json()); }

    // Waits for the redraw that follows a change.
    bool redrawn(QSignalSpy& rendered) {
        return waitUntil([&] { return rendered.count() > 0; }, kPageTimeout);
    }

    // A box's centre in tab pixels, or (-1, -1).
    QPointF centre(const QString& selector) {
        const QString script = QStringLiteral(R"JS((function () {
            const box = document.querySelector('%1');
            if (!box) return '[-1, -1]';
            return JSON.stringify([box.offsetLeft + box.offsetWidth / 2, box.offsetTop + box.offsetHeight / 2]);
        })())JS").arg(selector);
        const json::Json at = json::Json::parse(eval(script).toString().toStdString());
        return {at[0].get<double>(), at[1].get<double>()};
    }

    // The centre of a beat's first note head, in tab pixels.
    QPointF head(int bar, int beat) {
        const QString script = QStringLiteral(R"JS((function () {
            const api = Melodrasco.forEditor.api;
            const b = api.score.tracks[0].staves[0].bars[%1].voices[0].beats[%2];
            const head = api.boundsLookup.findBeat(b).notes[0].noteHeadBounds;
            return JSON.stringify([head.x + head.w / 2, head.y + head.h / 2]);
        })())JS").arg(bar).arg(beat);
        const json::Json at = json::Json::parse(eval(script).toString().toStdString());
        return {at[0].get<double>(), at[1].get<double>()};
    }

    std::vector<json::Json> messages;
    std::vector<QByteArray> edited;
};

// The tab lines of the practice song are 13 pixels apart at scale 1.
constexpr double kLineSpacing = 13;

TEST(EditorPage, ChangesTheTabDrawsTheCaretAndHandsBackTheFile) {
    EditingPage page;
    ASSERT_TRUE(page.open());
    EXPECT_EQ(page.caret().value("fret", -1), 0);
    EXPECT_EQ(page.caret().value("string", -1), 1);
    EXPECT_EQ(page.caret()["tuning"], json::Json::parse("[64, 59, 55, 50, 45, 40]"));

    QSignalSpy rendered(&page.controller, &TabController::shownTracksChanged);
    ASSERT_TRUE(page.command("setFret(1, 5)"));
    EXPECT_EQ(page.caret().value("fret", -1), 5);
    EXPECT_EQ(page.caret().value("pitch", -1), 45);
    EXPECT_TRUE(page.lastOf("caret").value("canUndo", false));
    ASSERT_TRUE(waitUntil([&] { return !page.lastOf("audition").is_null(); }, kPageTimeout));
    EXPECT_EQ(page.lastOf("audition").value("pitch", -1), 45);
    ASSERT_TRUE(page.redrawn(rendered));
    EXPECT_EQ(page.eval("Melodrasco.forEditor.score.tracks[0].staves[0].bars[0].voices[0].beats[0].notes[0].fret"), 5);

    // The caret sits on the note; on an empty string it sits on that string's line.
    const QPointF note = page.head(0, 0);
    QPointF caret = page.centre("#editor-layer .editor-caret");
    EXPECT_NEAR(caret.x(), note.x(), 1.0);
    EXPECT_NEAR(caret.y(), note.y(), 1.5);
    ASSERT_TRUE(page.command("moveToString(4)"));
    caret = page.centre("#editor-layer .editor-caret");
    EXPECT_NEAR(caret.x(), note.x(), 1.0);
    EXPECT_NEAR(caret.y(), note.y() - 3 * kLineSpacing, 1.5);

    // Keys answer whether the editor used them.
    ASSERT_TRUE(page.command("moveToString(1)"));
    EXPECT_EQ(page.await(page.controller.evaluate("HarmoladeEditor.key('h', false, false, false, false)")), true);
    EXPECT_EQ(page.await(page.controller.evaluate("HarmoladeEditor.key('e', false, false, false, false)")), false);
    EXPECT_EQ(page.await(page.controller.evaluate("HarmoladeEditor.key('Escape', false, false, false, false)")), false);
    ASSERT_TRUE(waitUntil([&] { return page.caret()["techniques"].value("hammer", false); }, kPageTimeout));

    // Ending the fixing writes the file at once; alphaTab reads it back with the changes.
    EXPECT_TRUE(page.edited.empty());
    page.controller.run("HarmoladeEditor.setMode(false, null)");
    ASSERT_TRUE(waitUntil([&] { return !page.edited.empty(); }, kPageTimeout));
    EXPECT_EQ(page.eval("document.querySelectorAll('#editor-layer > div').length"), 0);
    ASSERT_TRUE(page.load(QString::fromLatin1(page.edited.back().toBase64())));
    EXPECT_EQ(page.eval(R"JS((function () {
        const note = Melodrasco.forEditor.score.tracks[0].staves[0].bars[0].voices[0].beats[0].notes[0];
        return [note.string, note.fret, note.isHammerPullOrigin].join(' ');
    })())JS"), "1 5 true");
    EXPECT_EQ(page.controller.barCount(), 5);
}

TEST(EditorPage, ClicksMoveTheCaretToTheNoteOrTheStringClicked) {
    EditingPage page;
    ASSERT_TRUE(page.open());
    std::vector<double> seeks;
    page.controller.onSeekRequest = [&](double t) { seeks.push_back(t); };

    // Bar 1's half note on the G string.
    const std::size_t before = page.messages.size();
    QTest::mouseClick(&page.window, Qt::LeftButton, {}, page.noteHead(1, 2));
    ASSERT_TRUE(waitUntil([&] { return page.messages.size() > before; }, kPageTimeout));
    EXPECT_EQ(page.caret().value("bar", -1), 1);
    EXPECT_EQ(page.caret().value("beat", -1), 2);
    EXPECT_EQ(page.caret().value("string", -1), 4);
    EXPECT_EQ(page.caret().value("fret", -1), 0);

    // Three lines lower on the same beat, where it has no note: the A string.
    const std::size_t next = page.messages.size();
    QTest::mouseClick(&page.window, Qt::LeftButton, {}, page.noteHead(1, 2) + QPoint(0, qRound(3 * kLineSpacing)));
    ASSERT_TRUE(waitUntil([&] { return page.messages.size() > next; }, kPageTimeout));
    EXPECT_EQ(page.caret().value("beat", -1), 2);
    EXPECT_EQ(page.caret().value("string", -1), 1);
    EXPECT_FALSE(page.caret().contains("fret"));
    // While notes are fixed a click moves the caret, not the song.
    QTest::qWait(100);
    EXPECT_TRUE(seeks.empty());
}

TEST(EditorPage, AChangeIsReportedBeforeTheRedrawThatRebuildsTheTimes) {
    EditingPage page;
    ASSERT_TRUE(page.open());
    ASSERT_TRUE(page.command("setMode(true, 3.0)"));
    ASSERT_EQ(page.caret().value("duration", -1), 2);

    // The caret message comes before the redraw.
    QStringList order;
    QObject::connect(&page.controller, &TabController::shownTracksChanged, [&] { order << "rendered"; });
    page.controller.onEditorMessage = [&](const json::Json& message) {
        page.messages.push_back(message);
        order << QString::fromStdString(message.value("type", ""));
    };
    QSignalSpy rendered(&page.controller, &TabController::shownTracksChanged);
    ASSERT_TRUE(page.command("insertBeat()"));
    ASSERT_TRUE(page.redrawn(rendered));
    EXPECT_EQ(order, QStringList({"caret", "rendered"}));
    EXPECT_EQ(page.caret().value("beats", -1), 4);
    EXPECT_EQ(page.caret().value("time", -1.0), 3.5);

    // A note on the new beat is an onset of the redrawn tab, on both passes of the repeat.
    rendered.clear();
    ASSERT_TRUE(page.command("setFret(1, 3)"));
    ASSERT_TRUE(page.redrawn(rendered));
    const std::vector<double> onsets = page.await(page.controller.noteOnsets(10.0)).at("guitar");
    EXPECT_EQ(std::count(onsets.begin(), onsets.end(), 3.5), 1);
    EXPECT_EQ(std::count(onsets.begin(), onsets.end(), 9.5), 1);
    // The new beat is drawn, and the next caret is placed on it.
    EXPECT_EQ(page.eval(R"JS((function () {
        const api = Melodrasco.forEditor.api;
        return !!api.boundsLookup.findBeat(api.score.tracks[0].staves[0].bars[1].voices[0].beats[3]);
    })())JS"), true);
    EXPECT_NEAR(page.centre("#editor-layer .editor-caret").x(), page.head(1, 3).x(), 1.0);

    // Nothing is written while the user keeps working; after a quiet moment the file goes out.
    QTest::qWait(300);
    EXPECT_TRUE(page.edited.empty());
    ASSERT_TRUE(waitUntil([&] { return !page.edited.empty(); }, kPageTimeout));
    EXPECT_EQ(page.edited.size(), 1u);
}

TEST(EditorPage, ACommandThatCannotApplyLeavesTheTabAsItWas) {
    EditingPage page;
    ASSERT_TRUE(page.open());
    ASSERT_TRUE(page.command("setMode(true, 12.0)"));
    for (const char* command : {"deleteBeat()", "setFret(1, 99)", "setFret(9, 1)", "toggle('alert(1)')", "moveToString('1')"}) {
        const std::size_t before = page.messages.size();
        ASSERT_TRUE(page.command(command)) << command;
        ASSERT_EQ(page.messages.size(), before + 1) << command;
        EXPECT_EQ(page.messages.back().value("type", ""), "editorError") << command;
    }
    page.controller.run("HarmoladeEditor.setMode(false, null)");
    QTest::qWait(200);
    EXPECT_TRUE(page.edited.empty());
    EXPECT_EQ(page.eval("Melodrasco.forEditor.score.tracks[0].staves[0].bars[3].voices[0].beats.length"), 1);
}

}  // namespace
}  // namespace harmolade
