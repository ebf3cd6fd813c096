// The song screen's notices, its time text and its settings.

#include <cmath>
#include <limits>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/song/SongSettings.h"
#include "tests/app/song/SongScreenScene.h"

namespace harmolade {
namespace {

using namespace std::chrono_literals;
using test::SongScreenScene;

// The manual scheduler sets the time, so each check sits at an exact moment: A is shown at 0 s and
// B at 1 s, A's end would fall at 4 s and B's falls at 5 s. A timer left over from A would clear B
// at the second check.
TEST(SongScreenNotice, ANewerNoticeReplacesTheOlderAndLastsItsOwnFourSeconds) {
    SongScreenScene scene;
    auto screen = scene.makeScreen(scene.addSong().id);
    QSignalSpy changed(screen.get(), &SongScreen::noteChanged);

    screen->showNote("A");
    scene.scheduler.advance(1s);
    screen->showNote("B");
    EXPECT_EQ(screen->note(), "B");
    scene.scheduler.advance(3s);  // A's four seconds: B stays
    EXPECT_EQ(screen->note(), "B");
    scene.scheduler.advance(999ms);
    EXPECT_EQ(screen->note(), "B");
    scene.scheduler.advance(1ms);  // B's four seconds
    EXPECT_FALSE(screen->note());
    // The three changes are A shown, B shown and B cleared; the end of A's own time must not add a
    // fourth.
    EXPECT_EQ(changed.count(), 3);

    // The same text again within four seconds goes four seconds after it was first shown.
    screen->showNote("C");
    scene.scheduler.advance(2s);
    screen->showNote("C");
    scene.scheduler.advance(2s);
    EXPECT_FALSE(screen->note());
}

TEST(SongScreenTimeText, MinutesAndTwoDigitSeconds) {
    // From 2^53 on a double can no longer hold each whole second, and the text falls back to 0:00
    // on both sides of zero. The whole number just below, 9007199254740991, is 150119987579016
    // full minutes and 31 seconds. Fractions are cut towards zero: 65.9 gives 1:05, -65.9 gives
    // -1:05, and -0.5 gives 0:00 without a minus sign.
    const double huge = std::ldexp(1.0, 53);
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},
        {59.99, "0:59"},
        {65.9, "1:05"},
        {600, "10:00"},
        {3600, "60:00"},
        {-0.5, "0:00"},
        {-65.9, "-1:05"},
        {huge - 1, "150119987579016:31"},
        {huge, "0:00"},
        {-huge, "0:00"},
        {1e300, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
        {-std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(SongScreen::timeText(seconds), QString::fromLatin1(text));
    }
}

// The settings file lies in the scene's new temporary folder, so nothing is stored yet and the
// getters have to answer with their defaults.
TEST(SongSettings, ReadTheirDefaultsWhileAbsentOrUnreadable) {
    SongScreenScene scene;
    SongSettings settings(scene.settings);
    EXPECT_EQ(settings.explainersShown(), 0);
    EXPECT_FALSE(settings.controlsCollapsed());
    EXPECT_TRUE(settings.simpleChords());
    EXPECT_TRUE(settings.chordLaneShown());
    EXPECT_EQ(settings.tabSize(), 1.0);
    EXPECT_EQ(settings.chordSize(), 1.0);
    EXPECT_EQ(settings.wordsAutomatic(), "");
    EXPECT_FALSE(settings.showSwearWords());
    EXPECT_EQ(settings.sharedEdits(), "");
    EXPECT_EQ(settings.tutorialStep(), -1);
    EXPECT_FALSE(settings.countIn());
    EXPECT_FALSE(settings.metronome());
    EXPECT_FALSE(settings.trainerOn());
    EXPECT_EQ(settings.trainerStart(), 0.6);
    EXPECT_EQ(settings.trainerEnd(), 1.0);
    EXPECT_EQ(settings.trainerStep(), 0.05);
    EXPECT_EQ(settings.trainerEvery(), 2);
    EXPECT_FALSE(settings.listenThenPlay());
    EXPECT_EQ(settings.instrumentRaw(), "guitar");  // the library window reads it as empty
    EXPECT_EQ(settings.guitarStyleRaw(), "");

    // Values of another type, and numbers that are not finite, read as the default.
    QSettings& store = scene.settings.store();
    // These values go straight into the QSettings store, past the typed setters, which could not
    // write a text as a size. A plain QVariant conversion would turn "big" into 0.0 and "two" into
    // 0, so the expected 1.0 and -1 show that an unreadable value is told apart from a real zero.
    store.setValue("size.tab", "big");
    store.setValue("size.chords", std::numeric_limits<double>::infinity());
    store.setValue("trainer.start", std::numeric_limits<double>::quiet_NaN());
    store.setValue("chords.lane", 3.5);
    store.setValue("tutorial.step", "two");
    EXPECT_EQ(settings.tabSize(), 1.0);
    EXPECT_EQ(settings.chordSize(), 1.0);
    EXPECT_EQ(settings.trainerStart(), 0.6);
    EXPECT_TRUE(settings.chordLaneShown());
    EXPECT_EQ(settings.tutorialStep(), -1);
}

// Two SongSettings share one Settings, so a write through one must reach the signals of the other.
// What counts is the value as it reads, not whether the stored entry changed.
TEST(SongSettings, SignalOnlyWhenTheValueTheyReadChanges) {
    SongScreenScene scene;
    SongSettings settings(scene.settings);
    SongSettings otherWindow(scene.settings);
    QSignalSpy size(&settings, &SongSettings::tabSizeChanged);
    QSignalSpy instrument(&settings, &SongSettings::instrumentRawChanged);

    otherWindow.setTabSize(1.0);  // the default written out
    EXPECT_EQ(size.count(), 0);
    otherWindow.setTabSize(1.5);
    EXPECT_EQ(size.count(), 1);
    EXPECT_EQ(settings.tabSize(), 1.5);
    otherWindow.setTabSize(std::numeric_limits<double>::quiet_NaN());  // reads as 1.0 again
    EXPECT_EQ(size.count(), 2);
    EXPECT_EQ(settings.tabSize(), 1.0);
    // The stored entry changes from not-a-number to 1.0, but both read as 1.0, so the count stays
    // at 2.
    otherWindow.setTabSize(1.0);
    EXPECT_EQ(size.count(), 2);

    // The default is "guitar", so storing it and then removing the key both leave the reading as
    // it was. "bass" is the first real change, and the object that writes it signals too.
    scene.settings.setValue(SongSettings::instrument, QStringLiteral("guitar"));
    EXPECT_EQ(instrument.count(), 0);
    scene.settings.remove(SongSettings::instrument);
    EXPECT_EQ(instrument.count(), 0);
    settings.setInstrumentRaw("bass");
    EXPECT_EQ(instrument.count(), 1);
}

}  // namespace
}  // namespace harmolade
