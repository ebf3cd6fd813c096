/*
 * Runs macWording over a table of inputs and expected texts, which pins both the phone terms that
 * turn into desktop terms and the spellings that must come through unchanged.
 */
#include <gtest/gtest.h>

#include "shared/MacWording.h"

using namespace harmolade;

TEST(MacWording, RewritesPhoneWordsForTheDesktop) {
    // Matching inside a word holds for "tap" but not for "phone": "your phone" changes while
    // "microphone" stays whole.
    const std::pair<const char*, const char*> cases[] = {
        {"Tap one to loop it.", "Click one to loop it."},
        {"Double-tap to go to this chord. Touch and hold to fix it.",
         "Double-click to go to this chord. Click and hold to fix it."},
        {"touch and hold, double-tap, tap", "click and hold, double-click, click"},
        // Substrings, not words.
        {"Tapping the tempo", "Clickping the tempo"},
        {"untapped, Tapestry, tape", "unclickped, Clickestry, clicke"},
        // Case-sensitive: other spellings stay.
        {"TAP and TOUCH AND HOLD", "TAP and TOUCH AND HOLD"},
        {"Double-Tap", "Double-Click"},
        {"Touch the string", "Touch the string"},
        {"Open it on your phone.", "Open it on your computer."},
        {"Keep this iPhone nearby.", "Keep this computer nearby."},
        {"Files on this Mac", "Files on this computer"},
        {"Not downloaded to this Mac", "Not downloaded to this computer"},
        {"Allow the microphone in Settings.", "Allow the microphone in Settings."},
        {"", ""},
        {"Nothing to change.", "Nothing to change."},
    };
    // The left side is a std::string, so the comparison with the const char* goes by content, not
    // by pointer. A failure prints the input.
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(macWording(QString::fromUtf8(input)).toStdString(), expected) << input;
}
