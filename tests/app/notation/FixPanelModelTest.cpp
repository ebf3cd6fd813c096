// What the fix panel shows and sends, driven through the note editor's caret messages without a
// screen: titles and detail lines, enabled and on states, the layout switch and the commands.

#include <optional>
#include <string>
#include <vector>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/notation/FixPanelModel.h"
#include "app/shell/Theme.h"
#include "tests/app/notation/NoteEditorFixture.h"

namespace harmolade {
namespace {

using Json = json::Json;
using test::sixStringCaret;
using Tone = FixPanelModel::Tone;

// Feeds caret messages to a note editor and checks what the fix panel makes of them. A test posts
// a caret through the base fixture, the panel reads it from the editor it was given in the
// constructor, and the test checks the panel's texts and states. Clicks go the other way: the
// panel sends commands through the editor, and takeScripts returns them in order and empties the
// list. Hearing the song is allowed from the start, so that the song button depends on the caret
// alone until a test turns it off.
class FixPanelModelTest : public test::NoteEditorFixture {
protected:
    FixPanelModelTest() {
        panel.setEditor(editor.get());
        panel.setCanHearSong(true);
    }

    // Cases state only what differs from the base caret: bar index 2, beat index 1 of 4, string 1
    // of 6 without a note, a quarter note at time 4.5.
    static Json caretWith(std::function<void(Json&)> change) {
        Json caret = sixStringCaret();
        change(caret);
        return caret;
    }

    FixPanelModel panel;
};

// Carets number strings from the lowest, titles from the highest, so on six strings the title
// shows 7 minus the caret's string: 6 becomes "String 1" and 1 becomes "String 6". Bar and beat
// are zero-based in the caret and shown one higher.
TEST_F(FixPanelModelTest, TitlesAndDetailLines) {
    struct Case {
        const char* name;
        std::optional<Json> caret;  // none: no caret
        std::optional<QString> notice;
        QString title;
        std::optional<QString> detail;
        Tone tone;
    };
    // The detail line follows a precedence: without a caret there is none, even if a notice is
    // set; then a notice wins over a bar of the wrong length, which wins over the position. A
    // negative barFill means short, a positive one too long, with 960 ticks to a quarter note. The
    // lowest int has no positive counterpart in 32 bits, so its row also checks that taking its
    // size doesn't overflow.
    const std::vector<Case> cases = {
        {"no caret, even with a notice", std::nullopt, QStringLiteral("Copied"),
         "This track has no tab to fix. Pick a guitar or bass track", std::nullopt, Tone::muted},
        {"the highest string's open note", caretWith([](Json& c) {
             c["string"] = 6;
             c["fret"] = 0;
         }),
         std::nullopt, "String 1, fret 0", "Bar 3, beat 2 of 4", Tone::muted},
        {"the highest string without a note", caretWith([](Json& c) { c["string"] = 6; }), std::nullopt,
         "String 1, no note", "Bar 3, beat 2 of 4", Tone::muted},
        {"the lowest string", caretWith([](Json& c) { c["fret"] = 3; }), std::nullopt, "String 6, fret 3",
         "Bar 3, beat 2 of 4", Tone::muted},
        {"a quarter note short", caretWith([](Json& c) { c["barFill"] = -960; }), std::nullopt, "String 6, no note",
         "This bar is a quarter note short.", Tone::accent},
        {"a dotted quarter too long", caretWith([](Json& c) { c["barFill"] = 1440; }), std::nullopt,
         "String 6, no note", "This bar is a dotted quarter note too long.", Tone::accent},
        {"a little too long", caretWith([](Json& c) { c["barFill"] = 100; }), std::nullopt, "String 6, no note",
         "This bar is a little too long.", Tone::accent},
        {"the most negative fill", caretWith([](Json& c) { c["barFill"] = std::numeric_limits<int>::min(); }),
         std::nullopt, "String 6, no note", "This bar is a little short.", Tone::accent},
        {"a notice over a bar fill", caretWith([](Json& c) { c["barFill"] = -960; }), QStringLiteral("Copied"),
         "String 6, no note", "Copied", Tone::ink},
        {"bar index 2, beat index 0 of 4", caretWith([](Json& c) { c["beat"] = 0; }), std::nullopt,
         "String 6, no note", "Bar 3, beat 1 of 4", Tone::muted},
        {"one beat selected", caretWith([](Json& c) { c["range"] = 1; }), std::nullopt, "String 6, no note",
         "Bar 3, beat 2 of 4 \u00B7 1 beats selected", Tone::muted},
        {"a note and a selection", caretWith([](Json& c) {
             c["string"] = 6;
             c["fret"] = 0;
             // Pitch 64 is 5 times 12 plus 4: the remainder 4 names E, and the octave is one less
             // than the quotient, giving E4.
             c["pitch"] = 64;
             c["range"] = 2;
         }),
         std::nullopt, "String 1, fret 0", "E4 \u00B7 Bar 3, beat 2 of 4 \u00B7 2 beats selected", Tone::muted},
        {"a sharp", caretWith([](Json& c) {
             c["fret"] = 2;
             // 42 is 3 times 12 plus 6, so F sharp in octave 2.
             c["pitch"] = 42;
         }),
         std::nullopt, "String 6, fret 2", "F\u266F2 \u00B7 Bar 3, beat 2 of 4", Tone::muted},
        {"absurd numbers", caretWith([](Json& c) {
             // These need wider arithmetic than int: the bar becomes 2147483647 + 1, and the
             // string 7 + 2147483648 = 2147483655. The pitch needs division rounding down:
             // -2147483648 / 12 gives -178956971 with remainder 4, so E, and one less for the
             // octave is -178956972.
             c["bar"] = std::numeric_limits<int>::max();
             c["string"] = std::numeric_limits<int>::min();
             c["pitch"] = std::numeric_limits<int>::min();
         }),
         std::nullopt, "String 2147483655, no note", "E-178956972 \u00B7 Bar 2147483648, beat 2 of 4",
         Tone::muted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the caret and notice of the previous case, which the row without a caret depends
        // on.
        editor->reset();
        if (c.caret) showCaret(*c.caret);
        if (c.notice) post({{"type", "notice"}, {"message", c.notice->toStdString()}});
        EXPECT_EQ(panel.caretTitle(), c.title);
        // The panel exposes the tone only as a colour, so the static function is asked too, with
        // the same caret and notice.
        const auto detail = FixPanelModel::caretDetail(editor->caret(), editor->notice());
        // Fatal, because the block below dereferences the expected text whenever there is a
        // detail.
        ASSERT_EQ(detail.has_value(), c.detail.has_value());
        EXPECT_EQ(panel.caretDetailText(), c.detail.value_or(QString()));
        if (detail) {
            EXPECT_EQ(detail->text, *c.detail);
            EXPECT_EQ(detail->tone, c.tone);
            EXPECT_EQ(panel.caretDetailColor(), FixPanelModel::color(c.tone));
        }
    }
    // The loop compares the panel's colour with color() itself; this ties one tone to the actual
    // theme.
    EXPECT_EQ(FixPanelModel::color(Tone::accent), Theme::current().accent);
}

TEST(FixPanelTexts, DurationWords) {
    // Only exact lengths get a name. A dotted value is one and a half times the plain one, so 960
    // becomes 1440. Anything else, including 0 and the double whole note 7680, is "a little".
    const std::vector<std::pair<qint64, QString>> cases = {
        {120, "a 32nd note"},         {240, "a sixteenth note"},  {360, "a dotted sixteenth note"},
        {480, "an eighth note"},      {720, "a dotted eighth note"}, {960, "a quarter note"},
        {1440, "a dotted quarter note"}, {1920, "a half note"},    {2880, "a dotted half note"},
        {3840, "a whole note"},       {100, "a little"},          {0, "a little"},
        {7680, "a little"},
    };
    for (const auto& [ticks, words] : cases) EXPECT_EQ(FixPanelModel::durationWords(ticks), words) << ticks;
}

TEST_F(FixPanelModelTest, EnabledAndOnStates) {
    // No caret: only the note values, Done and (when allowed) Undo and Redo take clicks.
    post(test::caretMessage(Json(nullptr), true, false));
    EXPECT_FALSE(panel.tabEnabled());
    EXPECT_FALSE(panel.songEnabled());
    EXPECT_FALSE(panel.beatControlsEnabled());
    EXPECT_FALSE(panel.deleteBeatEnabled());
    EXPECT_FALSE(panel.techniquesEnabled());
    // The two flags after the caret in the message are undo and redo, and they apply even when the
    // caret is null.
    EXPECT_TRUE(panel.undoEnabled());
    EXPECT_FALSE(panel.redoEnabled());
    EXPECT_EQ(panel.selectedNoteValue(), std::nullopt);

    struct Case {
        const char* name;
        Json caret;
        bool canHearSong;
        bool tab, song, deleteBeat, techniques, dotted, rest;
        std::optional<int> selected;
    };
    // The rules behind the columns: tab needs a pitch; song needs a time in the caret and
    // permission to hear the song; deleting needs more than one beat in the bar; techniques need a
    // note or a selection. A duration outside the six note values selects none of them.
    const std::vector<Case> cases = {
        {"a plain caret", sixStringCaret(), true, false, true, true, false, false, false, 4},
        {"one beat in the bar", caretWith([](Json& c) { c["beats"] = 1; }), true, false, true, false, false, false,
         false, 4},
        {"two beats in the bar", caretWith([](Json& c) { c["beats"] = 2; }), true, false, true, true, false, false,
         false, 4},
        {"a note with its pitch", caretWith([](Json& c) {
             c["fret"] = 5;
             c["pitch"] = 45;
         }),
         true, true, true, true, true, false, false, 4},
        {"no note but three beats selected", caretWith([](Json& c) { c["range"] = 3; }), true, false, true, true, true,
         false, false, 4},
        {"no time", caretWith([](Json& c) { c.erase("time"); }), true, false, false, true, false, false, false, 4},
        {"the song cannot be heard", sixStringCaret(), false, false, false, true, false, false, false, 4},
        {"dotted eighth rest", caretWith([](Json& c) {
             c["duration"] = 8;
             c["dots"] = 1;
             c["rest"] = true;
         }),
         true, false, true, true, false, true, true, 8},
        {"a note value that is not one of the six", caretWith([](Json& c) { c["duration"] = 7; }), true, false, true,
         true, false, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each row, since the panel keeps the value from the row before.
        panel.setCanHearSong(c.canHearSong);
        showCaret(c.caret);
        EXPECT_EQ(panel.tabEnabled(), c.tab);
        EXPECT_EQ(panel.songEnabled(), c.song);
        // These controls need only a caret, so they are on in each row.
        EXPECT_TRUE(panel.beatControlsEnabled());
        EXPECT_EQ(panel.deleteBeatEnabled(), c.deleteBeat);
        EXPECT_EQ(panel.techniquesEnabled(), c.techniques);
        EXPECT_EQ(panel.dottedOn(), c.dotted);
        EXPECT_EQ(panel.restOn(), c.rest);
        EXPECT_EQ(panel.selectedNoteValue(), c.selected);
        // Counts the highlighted buttons, so that a second one lit next to the right one is
        // noticed; with an unknown duration the count must be 0.
        int selectedButtons = 0;
        for (const QVariant& entry : panel.noteValues()) selectedButtons += entry.toMap().value("selected").toBool();
        EXPECT_EQ(selectedButtons, c.selected ? 1 : 0);
    }
}

TEST_F(FixPanelModelTest, TechniqueTilesFollowTheCaret) {
    showCaret(caretWith([](Json& c) {
        c["fret"] = 2;
        // Techniques the caret doesn't mention count as off, like "hammer" with false. "sparkle"
        // is unknown to the panel and must not add a tile, although it is on.
        c["techniques"] = {{"ring", true}, {"hammer", false}, {"sparkle", true}};
    }));
    const QVariantList rows = panel.techniqueRows();
    ASSERT_EQ(rows.size(), 2);
    QStringList names, titles, keys, on;
    for (const QVariant& row : rows)
        for (const QVariant& tile : row.toList()) {
            // The tiles come as two rows of maps; flattening them checks the order across both
            // rows.
            const QVariantMap entry = tile.toMap();
            names << entry.value("name").toString();
            titles << entry.value("title").toString();
            keys << entry.value("key").toString();
            if (entry.value("on").toBool()) on << entry.value("name").toString();
        }
    EXPECT_EQ(names, QStringList({"hammer", "slide", "bend", "vibrato", "palm", "ring", "dead", "ghost", "tie", "harmonic"}));
    EXPECT_EQ(titles, QStringList({"Hammer", "Slide", "Bend", "Vibrato", "Palm", "Ring", "Dead", "Ghost", "Tie", "Harmonic"}));
    // One key letter for each tile in the order above, so the sixth letter, I, belongs to Ring.
    EXPECT_EQ(keys.join(""), "HSBVPIXOLY");
    EXPECT_EQ(on, QStringList({"ring"}));
}

TEST_F(FixPanelModelTest, EachControlSendsItsCommand) {
    // A note with a pitch, plus undo and redo both allowed, enables the controls clicked below.
    showCaret(caretWith([](Json& c) {
        c["fret"] = 0;
        c["pitch"] = 40;
    }), true, true);
    panel.noteValueClicked(16);
    panel.techniqueClicked("ring");
    panel.dottedClicked();
    panel.restClicked();
    panel.insertBeatClicked();
    panel.deleteBeatClicked();
    panel.undoClicked();
    panel.redoClicked();
    EXPECT_EQ(takeScripts(), QStringList({"HarmoladeEditor.setDuration(16)", "HarmoladeEditor.toggle('ring')",
                                          "HarmoladeEditor.toggleDot()", "HarmoladeEditor.toggleRest()",
                                          "HarmoladeEditor.insertBeat()", "HarmoladeEditor.deleteBeat()",
                                          "HarmoladeEditor.undo()", "HarmoladeEditor.redo()"}));

    // Only the six values and the ten names go into a script.
    panel.noteValueClicked(7);
    // The quote in this name would end the string in the script. A name outside the ten is dropped
    // whole rather than escaped, so nothing is sent.
    panel.techniqueClicked("ring'); alert('x");
    EXPECT_TRUE(takeScripts().isEmpty());
}

TEST_F(FixPanelModelTest, DisabledControlsSendNothing) {
    // No caret: only the note values still send, and Undo while there is something to undo.
    post(test::caretMessage(Json(nullptr), true, false));
    panel.dottedClicked();
    panel.restClicked();
    panel.insertBeatClicked();
    panel.deleteBeatClicked();
    panel.techniqueClicked("hammer");
    panel.redoClicked();
    // A note value can be chosen without a caret, and undo follows its own flag; the six clicks
    // before this leave no script.
    panel.noteValueClicked(1);
    panel.undoClicked();
    EXPECT_EQ(takeScripts(), QStringList({"HarmoladeEditor.setDuration(1)", "HarmoladeEditor.undo()"}));

    // With a single beat in the bar, deleting is off, so the click is dropped before any command
    // is made.
    showCaret(caretWith([](Json& c) { c["beats"] = 1; }));
    panel.deleteBeatClicked();
    panel.techniqueClicked("hammer");  // no note and no selection
    EXPECT_TRUE(takeScripts().isEmpty());
}

TEST_F(FixPanelModelTest, TabSongAndDoneCallTheCreator) {
    std::vector<int> plucked;
    std::vector<double> heard;
    int done = 0;
    panel.pluck = [&](int pitch) { plucked.push_back(pitch); };
    panel.hearSong = [&](double time) { heard.push_back(time); };
    panel.onDone = [&] { ++done; };

    // The callbacks are already set, so the lists staying empty here shows that the missing caret
    // stops both calls.
    panel.tabClicked();  // no caret: nothing
    panel.songClicked();
    showCaret(caretWith([](Json& c) {
        c["fret"] = 5;
        c["pitch"] = 45;
    }));
    panel.tabClicked();
    panel.songClicked();
    // The caret still has its time, so only this switch keeps the next click from adding a second
    // entry to heard.
    panel.setCanHearSong(false);
    panel.songClicked();
    panel.doneClicked();
    // pluck gets the caret's pitch, and hearSong its time, 4.5 from the base caret.
    EXPECT_EQ(plucked, std::vector<int>{45});
    EXPECT_EQ(heard, std::vector<double>{4.5});
    EXPECT_EQ(done, 1);
    // Listening and Done go through the callbacks alone and send the editor no command.
    EXPECT_TRUE(takeScripts().isEmpty());
}

TEST_F(FixPanelModelTest, NoticesShowAndSendingClearsThem) {
    showCaret(sixStringCaret());
    // The spy starts after the caret is shown, so the two signals counted at the end are the
    // notice appearing and the notice going.
    QSignalSpy changed(&panel, &FixPanelModel::changed);
    // An error message without any text of its own still gives the fixed sentence below.
    post({{"type", "editorError"}});
    EXPECT_EQ(panel.caretDetailText(), "That change didn't work, so the tab is as it was.");
    EXPECT_EQ(panel.caretDetailColor(), Theme::current().ink);
    // Sending a command clears the notice at once; no answer from the page is posted here, and the
    // position returns.
    panel.noteValueClicked(8);
    EXPECT_EQ(panel.caretDetailText(), "Bar 3, beat 2 of 4");
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(FixPanelModelTest, CompactBelow880Points) {
    EXPECT_EQ(panel.width(), 1200);  // the first frame is wide
    EXPECT_FALSE(panel.compact());
    QSignalSpy widthChanged(&panel, &FixPanelModel::widthChanged);
    panel.setWidth(879);
    EXPECT_TRUE(panel.compact());
    // Widths are compared unrounded: 879.9 is still below 880, where the wide layout begins.
    panel.setWidth(879.9);
    EXPECT_TRUE(panel.compact());
    panel.setWidth(880);
    EXPECT_FALSE(panel.compact());
    // Each new width is signalled, including 879 to 879.9, where compact stays the same.
    EXPECT_EQ(widthChanged.count(), 3);
}

TEST(FixPanelTexts, TooltipsUseLinuxKeys) {
    const QVariantMap texts = FixPanelModel::texts();
    // A control or key that doesn't exist reads as an empty string, so a missing entry fails as a
    // text mismatch.
    const auto tooltip = [&](const char* control) { return texts.value(control).toMap().value("tooltip").toString(); };
    const auto title = [&](const char* control) { return texts.value(control).toMap().value("title").toString(); };
    EXPECT_EQ(tooltip("tab"), "Hear the tab's note");
    EXPECT_EQ(tooltip("song"), "Hear the song here  Return");
    EXPECT_EQ(tooltip("undo"), "Undo  Ctrl Z");
    EXPECT_EQ(tooltip("redo"), "Redo  Ctrl Shift Z");
    EXPECT_EQ(tooltip("done"), "E");
    EXPECT_EQ(tooltip("dotted"), "Half as long again  .");
    EXPECT_EQ(tooltip("rest"), "Clear this beat  R");
    EXPECT_EQ(tooltip("insertBeat"), "A new beat after this one  Insert or Ctrl +");
    EXPECT_EQ(tooltip("deleteBeat"), "Remove this beat  Shift Del");
    EXPECT_EQ(title("undo"), "Undo");
    EXPECT_EQ(title("redo"), "Redo");
    EXPECT_EQ(title("neck"), "Guitar neck");
    // The table runs from the longest value down, so index 2 is the quarter note after whole and
    // half. Its tooltip ends in the true minus sign, not a hyphen.
    EXPECT_EQ(FixPanelModel::noteValueTooltip(FixPanelModel::noteValueTable()[2]), "Quarter note  +  \u2212");
}

// A panel that was never given an editor behaves as if there were no caret: clicks have nowhere to
// go, and an unset onDone is skipped rather than called.
TEST(FixPanelModelAlone, WithoutAnEditorShowsNoCaret) {
    FixPanelModel panel;
    EXPECT_EQ(panel.caretTitle(), "This track has no tab to fix. Pick a guitar or bass track");
    EXPECT_EQ(panel.caretDetailText(), "");
    EXPECT_FALSE(panel.undoEnabled());
    panel.noteValueClicked(4);  // goes nowhere
    panel.doneClicked();        // no callback set
}

}  // namespace
}  // namespace harmolade
