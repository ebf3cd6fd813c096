// The note editor against a fake page: the exact command texts, key presses and their answers,
// caret messages of every shape, notices on a manual clock and the callbacks.

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/notation/EditorCommand.h"
#include "tests/app/notation/NoteEditorFixture.h"

namespace harmolade {
namespace {

using namespace std::chrono_literals;
using test::caretMessage;
using test::sixStringCaret;

// Tests the note editor in both directions. Outward, commands become scripts that travel through
// the controller to the page, while a key press becomes a question whose answer decides the value
// given to its callback. Inward, page messages update the caret, the undo flags and the notice, or
// call one of the three callbacks. Timed notices expire through a scheduler that the tests move by
// hand, so no test waits in real time. The fixture's page takes scripts at once; the test of
// queued commands builds its own page and controller.
class TabEditorTest : public test::NoteEditorFixture {};

// ---- commands ----

TEST(EditorCommand, TextsAreExact) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Times are written with a decimal point even when whole, so 3 becomes 3.0, while frets,
    // strings and durations stay integers. setMode(0.0) turns the mode on at time zero; a missing
    // time is what turns it off.
    const std::vector<std::pair<QString, QString>> cases = {
        {editorCommand::setDuration(16), "setDuration(16)"},
        {editorCommand::toggle("ring"), "toggle('ring')"},
        {editorCommand::setMode(std::nullopt), "setMode(false, null)"},
        {editorCommand::setMode(0.0), "setMode(true, 0.0)"},
        {editorCommand::setMode(12.5), "setMode(true, 12.5)"},
        {editorCommand::stepBeat(12.5, -1, true), "stepBeat(12.5, -1, true)"},
        {editorCommand::stepBeat(3, 1, false), "stepBeat(3.0, 1, false)"},
        {editorCommand::stepBeat(0.1, 1, false), "stepBeat(0.1, 1, false)"},
        // Not a number has no script text: it goes as a missing time.
        {editorCommand::stepBeat(nan, 1, false), "stepBeat(null, 1, false)"},
        {editorCommand::setFret(3, 0), "setFret(3, 0)"},
        {editorCommand::moveToString(4), "moveToString(4)"},
        {editorCommand::key("h", true, false, true, false), "key('h', true, false, true, false)"},
        {editorCommand::script("undo()"), "HarmoladeEditor.undo()"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
}

// Worked through for a backslash followed by a quote: doubling the backslash and then escaping the
// quote gives three backslashes and a quote. In the other order the result is four backslashes and
// a bare quote, which would end the script's string early.
TEST(EditorCommand, KeyNamesAreEscapedForASingleQuotedString) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"a", "a"},
        {"ArrowLeft", "ArrowLeft"},
        {" ", " "},
        {"'", R"(\')"},
        {"\\", R"(\\)"},
        // Backslashes first, so the quote's own backslash is not doubled.
        {R"(\')", R"(\\\')"},
        {"it's", R"(it\'s)"},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(editorCommand::escapedKeyName(key), expected) << key.toStdString();
}

TEST_F(TabEditorTest, SendsEachCommandThroughTheController) {
    editor->setFret(3, 0);
    editor->moveToString(4);
    editor->stepBeat(12.5, -1, true);
    // send() takes the bare command and puts "HarmoladeEditor." in front; the three calls above go
    // out in the same form.
    editor->send(editorCommand::setMode(std::nullopt));
    editor->send("deleteNotes()");
    EXPECT_EQ(takeScripts(), QStringList({"HarmoladeEditor.setFret(3, 0)", "HarmoladeEditor.moveToString(4)",
                                          "HarmoladeEditor.stepBeat(12.5, -1, true)",
                                          "HarmoladeEditor.setMode(false, null)", "HarmoladeEditor.deleteNotes()"}));
}

// Not built on the fixture, because it needs a controller whose page has not said ready.
TEST(TabEditorQueue, CommandsBeforeReadyReachThePageInOrderOnceReady) {
    auto fake = std::make_unique<test::FakePageHost>();
    test::FakePageHost* page = fake.get();
    TabController controller(std::move(fake));
    // Declared before the editor, so it is destroyed after it and the editor's reference stays
    // valid.
    test::ManualScheduler scheduler;
    TabEditor editor(scheduler);
    editor.setTab(&controller);

    editor.send(editorCommand::setMode(2.0));
    editor.setFret(6, 3);
    // Starts true, so a false below shows that the callback really ran.
    bool answer = true;
    // Commands wait in the controller's queue, but a key press can't: its caller needs to know now
    // whether the key was handled.
    editor.key("h", false, false, false, false, [&](bool handled) { answer = handled; });
    EXPECT_FALSE(answer);  // answered at once, and not kept
    EXPECT_TRUE(page->runs.isEmpty());
    EXPECT_TRUE(page->questions.empty());

    page->post(R"({"type":"ready"})");
    EXPECT_EQ(page->runs, QStringList({"HarmoladeEditor.setMode(true, 2.0)", "HarmoladeEditor.setFret(6, 3)"}));
    // Ready releases the two commands; the refused key press must not turn up late as a question.
    EXPECT_TRUE(page->questions.empty());
}

// ---- keys ----

TEST_F(TabEditorTest, KeyScriptsCarryTheEscapedNameAndTheFourFlags) {
    // The caller escapes the name. key() inserts it as it stands, since a second escaping would
    // double the backslash seen below.
    editor->key(editorCommand::escapedKeyName("'"), true, false, true, false, [](bool) {});
    // The flags are the opposite of those above, so two neighbouring flags swapped in the script
    // would show.
    editor->key(editorCommand::escapedKeyName("\\"), false, true, false, true, [](bool) {});
    ASSERT_EQ(page->questions.size(), 2u);
    EXPECT_EQ(page->questions[0].script, R"(HarmoladeEditor.key('\'', true, false, true, false))");
    EXPECT_EQ(page->questions[1].script, R"(HarmoladeEditor.key('\\', false, true, false, true))");
    EXPECT_TRUE(page->runs.isEmpty());  // a question, never queued as a command
}

TEST_F(TabEditorTest, OnlyABooleanTrueCountsAsHandled) {
    struct Case {
        const char* name;
        // Keeps two failures apart: an invalid QVariant is an answer without a value, and none
        // means the question was dropped.
        std::optional<QVariant> answer;  // none: the page dropped the question
        bool handled;
    };
    // The text "true" and the number 1 would both pass QVariant's conversion to bool, so the type
    // of the answer has to be checked as well as its value.
    const std::vector<Case> cases = {
        {"true", QVariant(true), true},
        {"false", QVariant(false), false},
        {"the text true", QVariant(QStringLiteral("true")), false},
        {"the number 1", QVariant(1), false},
        {"a failed script", QVariant(), false},
        {"a dropped question", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty until the callback runs, which tells "not answered yet" from "answered false".
        std::optional<bool> result;
        editor->key("h", false, false, false, false, [&](bool handled) { result = handled; });
        // One open question in each round: answering or dropping removes the one before.
        ASSERT_EQ(page->questions.size(), 1u);
        EXPECT_FALSE(result.has_value());  // waits for the page
        if (c.answer)
            page->answer(*c.answer);
        else
            page->drop();
        // A dropped question must still call back with false, or the caller would wait for good.
        EXPECT_EQ(result, c.handled);
    }
}

TEST_F(TabEditorTest, KeyAnswersFalseAtOnceWithoutAControllerOrAWindow) {
    std::optional<bool> result;
    // The controller is still set here; the page is what can't be asked.
    page->leaveWindow();
    editor->key("h", false, false, false, false, [&](bool handled) { result = handled; });
    EXPECT_EQ(result, false);
    EXPECT_TRUE(page->questions.empty());

    // Forgets the first answer, which would otherwise satisfy the check below without a second
    // call.
    result.reset();
    editor->setTab(nullptr);
    editor->key("h", false, false, false, false, [&](bool handled) { result = handled; });
    EXPECT_EQ(result, false);
}

TEST_F(TabEditorTest, SendClearsTheNoticeAndKeyDoesNot) {
    // An editorError message sets the notice for a failed change.
    post({{"type", "editorError"}});
    editor->key("h", false, false, false, false, [](bool) {});
    page->answer(true);
    // The notice outlives both the key press and its answer.
    EXPECT_EQ(editor->notice(), TabEditor::failedChangeNotice());

    // Created after the notice was set, so the count covers the command alone.
    QSignalSpy noticeChanged(editor.get(), &TabEditor::noticeChanged);
    editor->send("undo()");
    EXPECT_EQ(editor->notice(), std::nullopt);
    EXPECT_EQ(noticeChanged.count(), 1);

    // Without a controller a command still clears the notice, and goes nowhere.
    post({{"type", "editorError"}});
    editor->setTab(nullptr);
    // Empties the list, so that undo() from above can't be mistaken for redo().
    takeScripts();
    editor->send("redo()");
    EXPECT_EQ(editor->notice(), std::nullopt);
    EXPECT_TRUE(takeScripts().isEmpty());
}

TEST_F(TabEditorTest, AGoneControllerIsNotKeptAlive) {
    // This destroys the page too, so the fixture's page pointer must not be used from here on.
    controller.reset();
    // The editor notices by itself; nobody called setTab(nullptr).
    EXPECT_EQ(editor->tab(), nullptr);
    editor->send("undo()");
    std::optional<bool> result;
    editor->key("z", true, false, false, false, [&](bool handled) { result = handled; });
    // The answer comes at once, as it does when no controller is set.
    EXPECT_EQ(result, false);
}

// ---- caret messages ----

Caret expectedSixStringCaret() {
    // Must match the message sixStringCaret() builds. Fields not set here keep their defaults, so
    // the expectations also pin down what an absent entry gives.
    Caret caret;
    caret.bar = 2;
    caret.beat = 1;
    caret.beats = 4;
    caret.string = 1;
    caret.strings = 6;
    caret.tuning = {64, 59, 55, 50, 45, 40};
    caret.time = 4.5;
    return caret;
}

TEST_F(TabEditorTest, CaretMessagesAreReadTolerantly) {
    using Json = json::Json;
    struct Case {
        const char* name;
        Json message;
        // None means that the message must leave the editor without a caret.
        std::optional<Caret> caret;
        // Checked apart from the caret: the flags are read even when the caret in the same message
        // is refused.
        bool canUndo;
        bool canRedo;
    };
    // Changes a copy of a good caret, so each case differs from it in just the entries it names.
    const auto with = [](std::function<void(Json&)> change) {
        Json caret = sixStringCaret();
        change(caret);
        return caret;
    };
    const auto expecting = [](std::function<void(Caret&)> change) {
        Caret caret = expectedSixStringCaret();
        change(caret);
        return std::optional<Caret>(caret);
    };
    // Two of five elements survive, giving {1, 3, 43} and {4, 2, 52}; the whole number 2.0 is read
    // as fret 2. Unlike a tuning, where one bad element costs the caret, a list of notes loses
    // just its bad elements.
    const Json notes = Json::array({{{"string", 1}, {"fret", 3}, {"pitch", 43}},
                                    {{"string", 2}, {"fret", "x"}, {"pitch", 45}},  // malformed: dropped
                                    {{"string", 3}, {"pitch", 50}},                 // no fret: dropped
                                    7,                                              // not a map
                                    {{"string", 4}, {"fret", 2.0}, {"pitch", 52}}});
    // Two groups of entries behave differently. A bad bar, string or tuning, or a missing beats,
    // refuses the whole caret, and so does a tuning whose length differs from the number of
    // strings. A bad fret, pitch, duration, rest, time, range or techniques entry falls back to
    // its default.
    const std::vector<Case> cases = {
        {"a full caret", caretMessage(with([](Json& c) {
             c["fret"] = 0;
             c["pitch"] = 40;
             c["dots"] = 1;
             c["rest"] = true;
             c["range"] = 2;
             c["barFill"] = -960;
             c["duration"] = 8;
         }), true, true),
         expecting([](Caret& c) {
             c.fret = 0;
             c.pitch = 40;
             c.dots = 1;
             c.rest = true;
             c.range = 2;
             c.barFill = -960;
             c.duration = 8;
         }),
         true, true},
        {"defaults", caretMessage(with([](Json& c) {
             // The expectation leaves duration alone, so a missing one gives the default of a new
             // Caret; a missing time gives no time.
             c.erase("duration");
             c.erase("time");
         })),
         expecting([](Caret& c) { c.time.reset(); }), false, false},
        {"a tuning of five notes for six strings",
         caretMessage(with([](Json& c) { c["tuning"] = {64, 59, 55, 50, 45}; }), true, true), std::nullopt, true, true},
        {"no caret entry", Json{{"type", "caret"}, {"canUndo", true}, {"canRedo", false}}, std::nullopt, true, false},
        {"no canUndo", Json{{"type", "caret"}, {"canRedo", true}, {"caret", sixStringCaret()}},
         expectedSixStringCaret(), false, true},
        {"canUndo as a number", Json{{"type", "caret"}, {"canUndo", 1}, {"caret", sixStringCaret()}},
         expectedSixStringCaret(), false, false},
        {"a caret that is a list", Json{{"type", "caret"}, {"caret", Json::array({1, 2})}}, std::nullopt, false, false},
        {"a text bar", caretMessage(with([](Json& c) { c["bar"] = "3"; })), std::nullopt, false, false},
        {"a fractional string", caretMessage(with([](Json& c) { c["string"] = 2.5; })), std::nullopt, false, false},
        {"no beats", caretMessage(with([](Json& c) { c.erase("beats"); })), std::nullopt, false, false},
        {"a tuning holding a text", caretMessage(with([](Json& c) { c["tuning"] = {64, 59, "G", 50, 45, 40}; })),
         std::nullopt, false, false},
        {"techniques", caretMessage(with([](Json& c) { c["techniques"] = {{"hammer", true}, {"slide", false}}; })),
         expecting([](Caret& c) { c.techniques = {"hammer"}; }), false, false},
        {"techniques that are not all Booleans",
         caretMessage(with([](Json& c) { c["techniques"] = {{"hammer", true}, {"slide", 1}}; })),
         expecting([](Caret&) {}), false, false},
        {"notes with malformed elements", caretMessage(with([&](Json& c) {
             c["notes"] = notes;
             // A text where a list belongs gives an empty list and does not touch its neighbours.
             c["before"] = "none";
             c["after"] = Json::array({{{"string", 6}, {"fret", 0}, {"pitch", 64}}});
         })),
         expecting([](Caret& c) {
             c.notes = {{1, 3, 43}, {4, 2, 52}};
             c.after = {{6, 0, 64}};
         }),
         false, false},
        {"mistyped optional entries", caretMessage(with([](Json& c) {
             c["fret"] = "3";
             // A JSON null counts as mistyped, with the same result as a missing entry.
             c["pitch"] = nullptr;
             c["duration"] = "eighth";
             c["rest"] = 1;
             c["time"] = "soon";
             // A Boolean is not taken for the number 1, nor the 1 above for a Boolean.
             c["range"] = true;
         })),
         expecting([](Caret& c) { c.time.reset(); }), false, false},
        {"absurd values are kept as they are", caretMessage(with([](Json& c) {
             // Only kinds are checked, not ranges, so code that uses a caret can meet these
             // values. Negating the smallest int, for one, would overflow.
             c["bar"] = -4;
             c["fret"] = 99;
             c["barFill"] = std::numeric_limits<int>::min();
         })),
         expecting([](Caret& c) {
             c.bar = -4;
             c.fret = 99;
             c.barFill = std::numeric_limits<int>::min();
         }),
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from a different state each time, so every field must be published.
        post(caretMessage(json::Json{{"bar", 9}, {"beat", 9}, {"beats", 9}, {"string", 2}, {"strings", 2},
                                     {"tuning", {1, 2}}},
                          !c.canUndo, !c.canRedo));
        post(c.message);
        // For cases without a caret, this shows that a bad message clears the previous caret and
        // does not leave it standing.
        EXPECT_EQ(editor->caret(), c.caret);
        EXPECT_EQ(editor->canUndo(), c.canUndo);
        EXPECT_EQ(editor->canRedo(), c.canRedo);
    }
}

TEST_F(TabEditorTest, ThousandsOfNotesAreRead) {
    json::Json caret = sixStringCaret();
    caret["notes"] = json::Json::array();
    // Cycles through strings 1 to 6, frets 0 to 24 and pitches 40 to 79, so every element is well
    // formed and none may be dropped.
    for (int i = 0; i < 5000; ++i) caret["notes"].push_back({{"string", i % 6 + 1}, {"fret", i % 25}, {"pitch", 40 + i % 40}});
    showCaret(caret);
    // The number of notes is not capped at this size.
    EXPECT_EQ(editor->caret()->notes.size(), 5000u);
}

TEST_F(TabEditorTest, SignalsFireOnChangeOnly) {
    QSignalSpy caretChanged(editor.get(), &TabEditor::caretChanged);
    QSignalSpy undoChanged(editor.get(), &TabEditor::canUndoChanged);
    post(caretMessage(sixStringCaret(), true));
    // The same message again, which must signal neither a new caret nor a new undo state.
    post(caretMessage(sixStringCaret(), true));
    EXPECT_EQ(caretChanged.count(), 1);
    EXPECT_EQ(undoChanged.count(), 1);
}

TEST_F(TabEditorTest, ResetForgetsEverything) {
    post(caretMessage(sixStringCaret(), true, true));
    // Gives reset() a notice to clear as well, next to the caret and both flags.
    post({{"type", "notice"}, {"message", "Copied"}});
    editor->reset();
    EXPECT_EQ(editor->caret(), std::nullopt);
    EXPECT_FALSE(editor->canUndo());
    EXPECT_FALSE(editor->canRedo());
    EXPECT_EQ(editor->notice(), std::nullopt);
}

TEST_F(TabEditorTest, MessagesWithoutATextTypeOrOfOtherTypesChangeNothing) {
    showCaret(sixStringCaret());
    for (const char* text : {R"([1,2])", R"({})", R"({"type":7,"message":"x"})", R"({"type":"sparkle","message":"x"})",
                             R"({"message":"x"})", R"("caret")", R"(not json)"}) {
        // Goes in through the page, so the controller's parsing stands before the editor here.
        page->post(text);
        EXPECT_TRUE(editor->caret().has_value()) << text;
        // Several bodies carry a message text; without the type "notice" it must not be shown.
        EXPECT_EQ(editor->notice(), std::nullopt) << text;
    }
    // Straight to the editor, bypassing the controller's parsing.
    editor->handle(json::Json());
    editor->handle(json::Json::array());
    EXPECT_TRUE(editor->caret().has_value());
}

// ---- notices ----

TEST_F(TabEditorTest, EachNoticeClearsOnlyItsOwnTextFiveSecondsLater) {
    post({{"type", "notice"}, {"message", "A"}});
    EXPECT_EQ(editor->notice(), "A");
    scheduler.advance(2s);
    // B arrives 2 s after A, so the two timers end at 5 s and 7 s.
    post({{"type", "notice"}, {"message", "B"}});
    EXPECT_EQ(editor->notice(), "B");
    // A's timer fires now, at 5 s, and finds B. It must compare the text before clearing, or B
    // would vanish after 3 s.
    scheduler.advance(3s);  // A + 5 s
    EXPECT_EQ(editor->notice(), "B");
    // At 6.999 s, one millisecond before B's own timer.
    scheduler.advance(1999ms);
    EXPECT_EQ(editor->notice(), "B");
    scheduler.advance(1ms);  // B + 5 s
    EXPECT_EQ(editor->notice(), std::nullopt);
}

TEST_F(TabEditorTest, ACommandClearsANoticeAtOnceAndItsTimerFindsNothing) {
    post({{"type", "notice"}, {"message", "A"}});
    scheduler.advance(1s);
    editor->send("toggleRest()");
    EXPECT_EQ(editor->notice(), std::nullopt);
    // Created after the command, so the clearing done by send() is not counted.
    QSignalSpy noticeChanged(editor.get(), &TabEditor::noticeChanged);
    // Runs the timer that A left behind; with the notice already gone, it must not signal a
    // change.
    scheduler.runAll();
    EXPECT_EQ(noticeChanged.count(), 0);
}

TEST_F(TabEditorTest, AFailedChangeStaysUntilSomethingClearsIt) {
    post({{"type", "notice"}, {"message", "A"}});
    // Replaces A while A's timer is still pending.
    post({{"type", "editorError"}});
    // Well past 5 s: A's timer finds a different text, and the error has no expiry of its own.
    scheduler.advance(10s);
    EXPECT_EQ(editor->notice(), "That change didn't work, so the tab is as it was.");
    editor->clearNotice();
    EXPECT_EQ(editor->notice(), std::nullopt);
}

TEST_F(TabEditorTest, NoticesWithoutATextAreIgnored) {
    post({{"type", "notice"}});
    post({{"type", "notice"}, {"message", 3}});
    EXPECT_EQ(editor->notice(), std::nullopt);
    // An ignored notice must not leave a timer behind either.
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(TabEditorTest, ATimerOfAGoneEditorDoesNothing) {
    post({{"type", "notice"}, {"message", "A"}});
    // A's timer is still pending when the editor goes.
    editor.reset();
    scheduler.runAll();  // would touch the editor if its timer still ran
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

// ---- callbacks ----

TEST_F(TabEditorTest, CallbacksGetTheirValuesOrNothing) {
    std::vector<int> auditioned;
    std::vector<double> playedFrom;
    // A step carries its time and the pitches that belong to it.
    std::vector<std::pair<double, std::vector<int>>> steps;
    editor->onAudition = [&](int pitch) { auditioned.push_back(pitch); };
    editor->onPlayFrom = [&](double time) { playedFrom.push_back(time); };
    editor->onStepTo = [&](double time, const std::vector<int>& pitches) { steps.emplace_back(time, pitches); };

    post({{"type", "audition"}, {"pitch", 60}});
    post({{"type", "audition"}, {"pitch", "60"}});  // a text: nothing
    post({{"type", "audition"}});
    // The integer 3 is accepted as a time and arrives as 3.0; the text "3" below is not.
    post({{"type", "playFrom"}, {"time", 3}});
    post({{"type", "playFrom"}, {"time", "3"}});
    post({{"type", "stepTo"}, {"time", 1.5}});  // no pitches: an empty list
    post({{"type", "stepTo"}, {"time", 2.5}, {"pitches", {52, 57}}});
    // One text empties the whole list of pitches, but the step itself still goes out, because its
    // time is good.
    post({{"type", "stepTo"}, {"time", 3.5}, {"pitches", {52, "A"}}});
    // The time is required: good pitches alone do not make a step.
    post({{"type", "stepTo"}, {"pitches", {52}}});  // no time: nothing

    EXPECT_EQ(auditioned, std::vector<int>{60});
    EXPECT_EQ(playedFrom, std::vector<double>{3.0});
    const std::vector<std::pair<double, std::vector<int>>> expected = {{1.5, {}}, {2.5, {52, 57}}, {3.5, {}}};
    EXPECT_EQ(steps, expected);

    // Unset callbacks make their messages do nothing.
    editor->onAudition = nullptr;
    editor->onPlayFrom = nullptr;
    editor->onStepTo = nullptr;
    post({{"type", "audition"}, {"pitch", 60}});
    post({{"type", "playFrom"}, {"time", 3}});
    post({{"type", "stepTo"}, {"time", 1.5}});
    // Still the one audition from before; the messages above must pass without calling an unset
    // callback.
    EXPECT_EQ(auditioned.size(), 1u);
}

}  // namespace
}  // namespace harmolade
