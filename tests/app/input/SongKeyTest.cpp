// A key press as the song screen reads it: the key table, characters and the modifier flags.

#include <optional>

#include <QKeyEvent>
#include <gtest/gtest.h>

#include "app/input/SongKey.h"

using namespace harmolade;

namespace {

// Builds the event directly, so no window or event delivery is involved. An empty result means
// that the press has no SongKey.
std::optional<SongKey> keyOf(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool repeat = false) {
    const QKeyEvent event(QEvent::KeyPress, key, modifiers, text, repeat);
    return SongKey::fromEvent(event);
}

}  // namespace

TEST(SongKey, NamesKeysAfterTheWebsKeyNames) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        // Empty means that the press must give no SongKey at all, which differs from giving one
        // with an empty name.
        std::optional<QString> expected;
    };
    // Each row holds what the event would carry: key code, modifiers and text. The text alone
    // cannot decide the name: Escape and Ctrl+[ both carry "\x1b", yet must give "Escape" and "[".
    // The code alone cannot either, as Key_unknown with "é" has to give "é".
    const Case cases[] = {
        {Qt::Key_Space, Qt::NoModifier, " ", " "},
        {Qt::Key_Return, Qt::NoModifier, "\r", "Enter"},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", "Enter"},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", "Backspace"},
        {Qt::Key_Delete, Qt::NoModifier, "\x7f", "Delete"},
        {Qt::Key_Insert, Qt::NoModifier, "", "Insert"},
        {Qt::Key_Help, Qt::NoModifier, "", "Insert"},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", "Escape"},
        {Qt::Key_F5, Qt::NoModifier, "", "F5"},
        {Qt::Key_F6, Qt::NoModifier, "", "F6"},
        {Qt::Key_F9, Qt::NoModifier, "", "F9"},
        {Qt::Key_F11, Qt::NoModifier, "", "F11"},
        {Qt::Key_Home, Qt::NoModifier, "", "Home"},
        {Qt::Key_End, Qt::ControlModifier, "", "End"},
        {Qt::Key_PageUp, Qt::NoModifier, "", "PageUp"},
        {Qt::Key_PageDown, Qt::NoModifier, "", "PageDown"},
        {Qt::Key_Left, Qt::AltModifier, "", "ArrowLeft"},
        {Qt::Key_Right, Qt::NoModifier, "", "ArrowRight"},
        {Qt::Key_Up, Qt::NoModifier, "", "ArrowUp"},
        {Qt::Key_Down, Qt::ShiftModifier, "", "ArrowDown"},
        // Tab keeps moving the focus, with or without Shift.
        {Qt::Key_Tab, Qt::NoModifier, "\t", std::nullopt},
        {Qt::Key_Backtab, Qt::ShiftModifier, "", std::nullopt},
        // Characters: as typed without command modifiers, Shift kept.
        {Qt::Key_K, Qt::NoModifier, "k", "k"},
        {Qt::Key_K, Qt::ShiftModifier, "K", "K"},
        {Qt::Key_Question, Qt::ShiftModifier, "?", "?"},
        {Qt::Key_BracketLeft, Qt::NoModifier, "[", "["},
        {Qt::Key_BraceLeft, Qt::ShiftModifier, "{", "{"},
        {Qt::Key_Adiaeresis, Qt::NoModifier, "ä", "ä"},
        {Qt::Key_unknown, Qt::NoModifier, "é", "é"},  // from an input method
        // With Ctrl, Alt or Super the text is a control character or the same letter: the key
        // code names the character, lower-case unless Shift is held.
        {Qt::Key_K, Qt::ControlModifier, "\x0b", "k"},
        {Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, "\x0b", "K"},
        {Qt::Key_K, Qt::MetaModifier, "k", "k"},
        {Qt::Key_BracketLeft, Qt::ControlModifier, "\x1b", "["},
        {Qt::Key_1, Qt::AltModifier, "1", "1"},
        {Qt::Key_Exclam, Qt::AltModifier | Qt::ShiftModifier, "!", "!"},
        {Qt::Key_Adiaeresis, Qt::ControlModifier, "", "ä"},
        // A letter key whose event carries no text still names its letter.
        {Qt::Key_A, Qt::NoModifier, "", "a"},
        // Keys without a name or a character.
        {Qt::Key_Shift, Qt::ShiftModifier, "", std::nullopt},
        {Qt::Key_Control, Qt::ControlModifier, "", std::nullopt},
        {Qt::Key_Meta, Qt::MetaModifier, "", std::nullopt},
        {Qt::Key_F1, Qt::NoModifier, "", std::nullopt},
        {Qt::Key_VolumeUp, Qt::NoModifier, "", std::nullopt},
        {Qt::Key_unknown, Qt::NoModifier, "", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<SongKey> key = keyOf(c.key, c.modifiers, c.text);
        // Names the row in a failure message by its hexadecimal key code and its text; Key_K with
        // "k" reads 4b "k".
        SCOPED_TRACE(QString::number(c.key, 16).toStdString() + " \"" + c.text.toStdString() + "\"");
        // Presence is compared first, so that whenever the key below exists, the expected name
        // exists too. A mismatch here ends the whole test, while a wrong name lets the remaining
        // rows run.
        ASSERT_EQ(key.has_value(), c.expected.has_value());
        if (key) {
            EXPECT_EQ(key->key, *c.expected);
        }
    }
}

// Checks the flags with the key and text held fixed, so that a difference between rows can come
// from the modifiers alone.
TEST(SongKey, ModifierFlags) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        // The flags are not exclusive. Meta with Shift and Alt sets all four, because Shift and
        // Alt do not count against ctrlOnly; adding Control to Meta clears it.
        bool mod, ctrlOnly, shift, alt;
    };
    const Case cases[] = {
        {Qt::NoModifier, false, false, false, false},
        {Qt::ControlModifier, true, false, false, false},                        // Command-K
        {Qt::MetaModifier, true, true, false, false},                            // Control-K
        {Qt::ControlModifier | Qt::MetaModifier, true, false, false, false},     // both
        {Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier, true, true, true, true},
        {Qt::ShiftModifier, false, false, true, false},
        {Qt::AltModifier, false, false, false, true},
        {Qt::KeypadModifier, false, false, false, false},
    };
    for (const Case& c : cases) {
        // The rows have no names, so a failure is identified by the numeric value of its
        // modifiers.
        SCOPED_TRACE(c.modifiers.toInt());
        const std::optional<SongKey> key = keyOf(Qt::Key_K, c.modifiers, "k");
        // Has to stop the test on an empty result, since the lines below read through the
        // optional.
        ASSERT_TRUE(key);
        EXPECT_EQ(key->mod, c.mod);
        EXPECT_EQ(key->ctrlOnly, c.ctrlOnly);
        EXPECT_EQ(key->shift, c.shift);
        EXPECT_EQ(key->alt, c.alt);
        // The helper's repeat argument defaults to false, and no combination of modifiers may turn
        // the flag on.
        EXPECT_FALSE(key->isRepeat);
    }
    // Repeat is a property of the event and not a modifier, so it gets a case outside the table.
    // Right is used because it has a name, which the result needs before its flag can be read.
    EXPECT_TRUE(keyOf(Qt::Key_Right, Qt::NoModifier, "", true)->isRepeat);
}
