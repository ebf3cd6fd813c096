// Pictures of the speed trainer's and the tuner's sheets on Xvfb, for the closing notes.

#include <cmath>
#include <memory>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/playback/SpeedTrainerSheet.h"
#include "app/playback/TrainerSettings.h"
#include "app/playback/TunerSheet.h"
#include "app/shell/Settings.h"
#include "tests/app/playback/FakeCapture.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// The view does not own the sheet, so callers declare the sheet first and it is destroyed last.
// Initial properties must be set before the source, because they are applied while the root object
// is being created.
std::unique_ptr<QQuickView> viewOf(const char* file, QObject* sheet, int width, int height) {
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/"));
    view->setInitialProperties({{QStringLiteral("sheet"), QVariant::fromValue(sheet)}});
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(width, height);
    view->setSource(QUrl(QStringLiteral("qrc:/Harmolade/Playback/") + QString::fromLatin1(file)));
    // A qrc source loads synchronously, so a QML error already shows here as another status.
    EXPECT_EQ(view->status(), QQuickView::Ready);
    return view;
}

void keep(QQuickView& view, const char* name) {
    view.show();
    spinEvents(std::chrono::milliseconds(700));  // springs and fades settle
    EXPECT_FALSE(saveScreenshot(view, QString::fromLatin1(name)).empty()) << name;
}

// Equal temperament with note 69 at 440 Hz: note 45 and 12 cents give 440 · 2^(-23.88 / 12), about
// 110.8 Hz. Negative cents go below the note.
double centsAbove(int note, double cents) { return 440 * std::pow(2.0, (note - 69 + cents / 100) / 12); }

}  // namespace

TEST(PlaybackScreenshots, SpeedTrainer) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    TemporaryFolder folder;
    // A settings file in a fresh folder keeps values saved on this machine out of the pictures.
    Settings settings(QString::fromStdString((folder / "settings.conf").string()));
    SpeedTrainerSheet sheet(settings);
    auto view = viewOf("SpeedTrainerView.qml", &sheet, 440, 560);
    keep(*view, "speed-trainer-off");

    // The same sheet and view serve the whole test, so each picture builds on the state the one
    // before it left.
    settings.setValue(trainerOn, true);
    keep(*view, "speed-trainer-on-no-loop");

    sheet.setLooping(true);
    sheet.setCurrentRate(0.75F);
    keep(*view, "speed-trainer-looping-at-75");

    // From 0.5 to 1.2 in steps of 0.02 makes 35 steps; the rate of 1.02 set below lies 26 steps
    // in.
    settings.setValue(trainerStart, 0.5);
    settings.setValue(trainerEnd, 1.2);
    settings.setValue(trainerStep, 0.02);
    settings.setValue(trainerEvery, 1);
    sheet.setCurrentRate(1.02F);
    keep(*view, "speed-trainer-many-steps-past-100");
}

TEST(PlaybackScreenshots, Tuner) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    ManualScheduler scheduler;
    // The pointer is kept so the test can hand readings straight to the engine, with no audio
    // block passing through the capture. The scheduler is declared first and so outlives the
    // sheets.
    auto* engine = new TunerEngine(std::make_unique<FakeCapture>(), scheduler);
    TunerSheet sheet(engine);
    sheet.setStrings({40, 45, 50, 55, 59, 64});
    auto view = viewOf("TunerView.qml", &sheet, 480, 560);
    keep(*view, "tuner-listening");

    engine->update(PitchDetector::Reading{centsAbove(45, 12), 0.95});
    keep(*view, "tuner-a2-12-cents-sharp");

    // Index 0 is the first note set above, 40; the readings that follow are two cents under it,
    // about 82.3 Hz.
    sheet.tapString(0);
    engine->update(PitchDetector::Reading{centsAbove(40, -2), 0.95});
    engine->update(PitchDetector::Reading{centsAbove(40, -2), 0.95});
    engine->update(PitchDetector::Reading{centsAbove(40, -2), 0.95});
    keep(*view, "tuner-e2-locked-in-tune");

    TunerSheet drop(new TunerEngine(std::make_unique<FakeCapture>(), scheduler));
    drop.setStrings({38, 45, 50, 55, 59, 64});
    drop.tapString(0);
    auto dropView = viewOf("TunerView.qml", &drop, 480, 560);
    keep(*dropView, "tuner-drop-d-locked-nothing-heard");

    auto refused = std::make_unique<FakeCapture>();
    // Set before the capture is moved into the engine, as the test has no pointer to it
    // afterwards. With this outcome the fake's start() returns a refusal and keeps no handler.
    refused->outcome = AudioCapture::Outcome::permissionDenied;
    TunerSheet off(new TunerEngine(std::move(refused), scheduler));
    off.setStrings({40, 45, 50, 55, 59, 64});
    auto offView = viewOf("TunerView.qml", &off, 480, 560);
    keep(*offView, "tuner-microphone-off");
}
