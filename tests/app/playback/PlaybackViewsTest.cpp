// The speed trainer's and the tuner's sheets, loaded offscreen the way the song screen shows them.

#include <functional>
#include <memory>

#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/playback/SpeedTrainerSheet.h"
#include "app/playback/TrainerSettings.h"
#include "app/playback/TunerSheet.h"
#include "app/shell/Settings.h"
#include "tests/app/playback/FakeCapture.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/support/QmlFileViewTest.h"
#include "tests/support/QmlTestWindows.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Shows each sheet's QML view in a window of fixed size with a real sheet object behind it, then
// works it from both sides: clicks and toggles are invoked on named items, state is set on the C++
// object, and the texts and properties that result are read back. Items are looked up by name
// again after a change, because the views add and remove some of them. A call to settle() stands
// between a change and the checks on the view that depend on it.
class PlaybackViews : public QmlFileViewTest {
protected:
    // The sheet is handed over as the view's "sheet" property, as a plain QObject pointer, so the
    // caller's object must outlive the shown view.
    QQuickItem* show(const char* file, QObject* sheet, int width, int height) {
        return showView(QUrl(QStringLiteral("qrc:/Harmolade/Playback/") + QString::fromLatin1(file)),
                        {{QStringLiteral("sheet"), QVariant::fromValue(sheet)}}, width, height);
    }

    static QString textOf(QQuickItem* item) { return item->property("text").toString(); }

    // Every visible text lies within the view's width.
    static void expectTextsInside(QQuickItem* root, int width) {
        for (QQuickItem* item : allItems(root)) {
            // Hidden and empty texts are passed over, since their boxes say nothing about what the
            // user sees.
            if (!item->isVisible() || !item->inherits("QQuickText") || textOf(item).isEmpty()) continue;
            // An item's own x is relative to its parent, so its box is mapped to the root first.
            // Half a pixel of slack on either side allows for fractional positions.
            const QRectF box = item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height()));
            EXPECT_GE(box.left(), -0.5) << textOf(item).toStdString();
            EXPECT_LE(box.right(), width + 0.5) << textOf(item).toStdString();
        }
    }

};

}  // namespace

TEST_F(PlaybackViews, TheSpeedTrainerSheetShowsThePlanAndChangesTheSettings) {
    TemporaryFolder folder;
    // Settings kept in a fresh temporary folder start from the defaults, which the texts below
    // rely on.
    Settings settings(QString::fromStdString((folder / "settings.conf").string()));
    SpeedTrainerSheet sheet(settings);
    QQuickItem* root = show("SpeedTrainerView.qml", &sheet, 440, 560);
    ASSERT_NE(root, nullptr);

    ASSERT_EQ(named(root, "stepperRow").size(), 4);
    EXPECT_FALSE(named(root, "stepperRow").front()->isEnabled());  // off
    EXPECT_EQ(named(root, "ramp").front()->opacity() < 1, true);
    EXPECT_TRUE(named(root, "footer").isEmpty());
    EXPECT_EQ(textOf(named(root, "summary").front()), "Off. Loops play at the speed you pick.");

    QObject* toggle = named(root, "trainerSwitch").front();
    toggle->setProperty("checked", true);
    // Setting the property stands for the switch's new state only; the signal is invoked by hand
    // to play the part of the user's toggle.
    QMetaObject::invokeMethod(toggle, "toggled");
    settle();
    EXPECT_TRUE(settings.value(trainerOn));
    EXPECT_TRUE(named(root, "stepperRow").front()->isEnabled());
    EXPECT_EQ(named(root, "footer").size(), 1);
    // From 60% to 100% in steps of 5% is eight raises of two loops each: sixteen loops below the
    // target, so loop 17 is the first at 100%.
    EXPECT_EQ(textOf(named(root, "summary").front()),
              "60% to 100%, up 5% every 2 loops. Reaches 100% on loop 17.");

    // The first raise button belongs to the start speed: one click adds a single 5% step, 0.60 to
    // 0.65, and leaves the other three rows alone.
    QMetaObject::invokeMethod(named(root, "raiseButton").front(), "clicked");
    settle();
    EXPECT_NEAR(settings.value(trainerStart), 0.65, 1e-12);
    const QStringList values = {"65%", "100%", "+5%", "2 loops"};
    const auto shown = named(root, "stepperValue");
    ASSERT_EQ(shown.size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(textOf(shown[i]), values[i]);

    sheet.setLooping(true);
    sheet.setCurrentRate(0.7F);
    settle();
    // The footer is there only while the trainer is on and nothing loops: absent when off, shown
    // once switched on, gone again now.
    EXPECT_TRUE(named(root, "footer").isEmpty());
    // The rate goes in as a float, and 0.7F is not exactly the double 0.7, hence the tolerance.
    EXPECT_NEAR(named(root, "ramp").front()->property("current").toDouble(), 0.7, 1e-6);

    // The signal is declared in QML, so it has no C++ member to connect to; a string-based
    // connection to a timer's start() records it without a receiver class. The long interval keeps
    // the timer from firing during the test.
    QTimer dismissed;  // started by the view's dismissed()
    dismissed.setInterval(60000);
    QObject::connect(root, SIGNAL(dismissed()), &dismissed, SLOT(start()));
    QMetaObject::invokeMethod(named(root, "doneButton").front(), "clicked");
    EXPECT_TRUE(dismissed.isActive());
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

TEST_F(PlaybackViews, TheSpeedTrainerSheetFitsItsWidth) {
    TemporaryFolder folder;
    Settings settings(QString::fromStdString((folder / "settings.conf").string()));
    // Switched on before the sheet is built, so the widths are measured with the full plan's
    // texts.
    settings.setValue(trainerOn, true);
    SpeedTrainerSheet sheet(settings);
    sheet.setLooping(true);
    QQuickItem* root = show("SpeedTrainerView.qml", &sheet, 440, 560);
    ASSERT_NE(root, nullptr);
    expectTextsInside(root, 440);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

TEST_F(PlaybackViews, TheTunerSheetListensWhileOnScreenAndLocksStrings) {
    ManualScheduler scheduler;
    auto capture = std::make_unique<FakeCapture>();
    // The capture moves into the engine and the engine goes to the sheet, so these plain pointers
    // are good only while the sheet lives. The scheduler is declared earlier and so outlives the
    // sheet.
    FakeCapture* input = capture.get();
    auto* engine = new TunerEngine(std::move(capture), scheduler);
    TunerSheet sheet(engine);
    // MIDI notes of a guitar's open strings, E2 A2 D3 G3 B3 E4, which the view names as the
    // standard tuning.
    sheet.setStrings({40, 45, 50, 55, 59, 64});
    std::vector<int> played;
    QObject::connect(&sheet, &TunerSheet::referenceRequested, [&](int note) { played.push_back(note); });

    QQuickItem* root = show("TunerView.qml", &sheet, 480, 560);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(input->starts, 1);  // on screen: listening
    EXPECT_TRUE(engine->running());
    EXPECT_EQ(textOf(named(root, "tuningName").front()), "Standard tuning");
    EXPECT_EQ(named(root, "listening").size(), 1);
    EXPECT_TRUE(named(root, "note").isEmpty());
    EXPECT_EQ(textOf(named(root, "status").front()), "Play a string");
    const auto buttons = named(root, "stringButton");
    ASSERT_EQ(buttons.size(), 6);
    // The buttons share the row, lowest string first, each at least 48 tall.
    for (int i = 1; i < 6; ++i) {
        EXPECT_GT(buttons[i]->x(), buttons[i - 1]->x());
        EXPECT_NEAR(buttons[i]->width(), buttons[0]->width(), 1);
    }
    EXPECT_GE(buttons[0]->height(), 48);

    QMetaObject::invokeMethod(buttons[0], "clicked");
    settle();
    // One click does two things: it asks for the string's reference note and locks the tuner to
    // it, so the note appears before anything has been heard.
    EXPECT_EQ(played, std::vector<int>{40});
    EXPECT_EQ(textOf(named(root, "status").front()), "Play the E2 string");
    ASSERT_EQ(named(root, "note").size(), 1);
    EXPECT_EQ(textOf(named(root, "noteLetters").front()), "E");
    EXPECT_EQ(textOf(named(root, "noteOctave").front()), "2");

    // A reading a little flat of the locked string.
    engine->update(PitchDetector::Reading{82.0, 0.95});
    settle();
    // E2 is about 82.41 Hz; 1200 * log2(82.0 / 82.41) is about -8.6 cents, shown rounded as 9
    // flat.
    EXPECT_EQ(textOf(named(root, "status").front()), "9\u00A2 flat, tighten");
    EXPECT_TRUE(named(root, "meter").front()->property("cents").isValid());

    // Leaving the screen stops listening.
    view_->hide();
    settle();
    EXPECT_FALSE(engine->running());
    EXPECT_EQ(input->stops, 1);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

TEST_F(PlaybackViews, TheTunerSheetWithoutStringsAndWithTheMicrophoneOff) {
    ManualScheduler scheduler;
    auto capture = std::make_unique<FakeCapture>();
    // Set before the capture moves into the engine, so that the start made when the view appears
    // is already refused.
    capture->outcome = AudioCapture::Outcome::permissionDenied;
    auto* engine = new TunerEngine(std::move(capture), scheduler);
    TunerSheet sheet(engine);
    QQuickItem* root = show("TunerView.qml", &sheet, 480, 560);
    ASSERT_NE(root, nullptr);
    // No strings were set, so there is neither a button row nor a tuning name.
    EXPECT_TRUE(named(root, "stringButton").isEmpty());
    EXPECT_EQ(textOf(named(root, "tuningName").front()), "");
    EXPECT_TRUE(engine->permissionDenied());
    EXPECT_EQ(named(root, "microphoneOff").size(), 1);
    expectTextsInside(root, 480);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}
