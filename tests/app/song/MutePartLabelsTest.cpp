// What the mute-your-part button shows and says for the user's instrument, the part's mute and
// listen-then-play.

#include <gtest/gtest.h>

#include "app/song/transport/MutePartLabels.h"

namespace harmolade {
namespace {

namespace labels = mutePartLabels;

// kazoo stands for an instrument the labels don't know and must come out with the guitar's icon.
// The flag beside the name is true for bass and drums, and the panel passes it on as
// instrumentIsImage.
TEST(MutePartLabels, InstrumentIcon) {
    struct Case {
        QString setting;
        labels::InstrumentIcon icon;
    };
    const Case cases[] = {
        {"guitar", {"guitars", false}},     {"bass", {"instrument.bass", true}},
        {"drums", {"instrument.drums", true}}, {"keys", {"pianokeys", false}},
        {"vocals", {"music.mic", false}},   {"kazoo", {"guitars", false}},
        {"", {"guitars", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        EXPECT_EQ(labels::instrumentIcon(c.setting), c.icon);
    }
}

// The symbol shows the state the part is in, while the name says what a press would do: a muted
// part has the slashed speaker and is called "Unmute the drums".
TEST(MutePartLabels, MutedAndListenThenPlay) {
    EXPECT_EQ(labels::speakerSymbol(false), "speaker.wave.2.fill");
    EXPECT_EQ(labels::speakerSymbol(true), "speaker.slash.fill");
    EXPECT_EQ(labels::accessibleName(false, "the drums"), "Mute the drums");
    EXPECT_EQ(labels::accessibleName(true, "the drums"), "Unmute the drums");
    EXPECT_EQ(labels::accessibleValue(true), "Listen, then play is on");
    EXPECT_EQ(labels::accessibleValue(false), "");

    const auto on = labels::listenThenPlayItem(true);
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments. The subtitle is the same in both states.
    EXPECT_EQ(on, (labels::ListenThenPlayItem{"Turn off Listen, then play", "Loops alternate: hear it, then play it",
                                              "ear.fill"}));
    const auto off = labels::listenThenPlayItem(false);
    EXPECT_EQ(off, (labels::ListenThenPlayItem{"Listen, then play", "Loops alternate: hear it, then play it", "ear"}));
}

}  // namespace
}  // namespace harmolade
