// The tuner: its engine's smoothing and capture, what the sheet makes of a reading, and the meter.

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "app/playback/PortAudioCapture.h"
#include "app/playback/TunerEngine.h"
#include "app/playback/TunerMeterGeometry.h"
#include "app/playback/TunerReading.h"
#include "app/playback/TunerSheet.h"
#include "app/playback/engine/SampleRing.h"
#include "tests/app/playback/FakeCapture.h"
#include "tests/app/shell/ManualScheduler.h"

using namespace harmolade;
using namespace harmolade::test;
using Reading = PitchDetector::Reading;

namespace {

constexpr double kTunerRate = 44100;

std::vector<float> sine(double frequency, float amplitude = 0.3F, int frames = TunerEngine::kBlockFrames) {
    std::vector<float> block(static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / kTunerRate));
    return block;
}

double centsAbove(double frequency, double cents) { return frequency * std::pow(2.0, cents / 1200); }

struct Tuner : ::testing::Test {
    ManualScheduler scheduler;
    FakeCapture* capture = nullptr;
    std::unique_ptr<TunerEngine> engine;

    void SetUp() override {
        auto fake = std::make_unique<FakeCapture>();
        capture = fake.get();
        engine = std::make_unique<TunerEngine>(std::move(fake), scheduler);
    }

    std::vector<double> publish(const std::vector<double>& frequencies, double clarity = 0.95) {
        std::vector<double> published;
        for (double f : frequencies) {
            engine->update(Reading{f, clarity});
            published.push_back(engine->frequency().value_or(-1));
        }
        return published;
    }

    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
};

}  // namespace

TEST_F(Tuner, TheMedianOfTheLastFiveReadingsIsPublished) {
    EXPECT_EQ(publish({100, 101, 102, 103}), (std::vector<double>{100, 101, 101, 102}));
    // Six close readings keep the last five.
    publish({104, 105});
    EXPECT_EQ(std::vector<double>(engine->recent().begin(), engine->recent().end()),
              (std::vector<double>{101, 102, 103, 104, 105}));
    EXPECT_EQ(engine->frequency(), 103);
}

TEST_F(Tuner, AJumpOfMoreThanEightyCentsStartsAfresh) {
    EXPECT_EQ(publish({110, 111, 109, 250}).back(), 250);
    EXPECT_EQ(std::vector<double>(engine->recent().begin(), engine->recent().end()), std::vector<double>{250});

    // Measured from the newest reading, not the published median; exactly 80 cents is no jump.
    publish({centsAbove(250, 80)});
    EXPECT_EQ(engine->recent().size(), 2U);
    publish({centsAbove(engine->recent().back(), 80.01)});
    EXPECT_EQ(engine->recent().size(), 1U);
}

TEST_F(Tuner, WeakReadingsAreNoReadingsAndSilenceClearsAfterPointEightSeconds) {
    publish({110});
    // A clarity of exactly 0.85 is no reading: nothing is added.
    engine->update(Reading{220, 0.85});
    EXPECT_EQ(engine->recent().size(), 1U);
    EXPECT_EQ(engine->frequency(), 110);

    scheduler.advance(std::chrono::milliseconds(800));
    engine->update(std::nullopt);
    EXPECT_EQ(engine->frequency(), 110);  // 0.8 s or less keeps it
    scheduler.advance(std::chrono::milliseconds(1));
    engine->update(Reading{220, 0.5});
    EXPECT_FALSE(engine->frequency());
    EXPECT_TRUE(engine->recent().empty());

    // Without any reading ever, the first empty block finds nothing to keep.
    TunerEngine fresh(std::make_unique<FakeCapture>(), scheduler);
    fresh.update(std::nullopt);
    EXPECT_FALSE(fresh.frequency());
}

TEST_F(Tuner, StartsAndStopsOnce) {
    engine->stop();  // idle: nothing
    EXPECT_EQ(capture->stops, 0);
    engine->start();
    EXPECT_TRUE(engine->running());
    engine->start();  // listening: nothing
    EXPECT_EQ(capture->starts, 1);
    EXPECT_EQ(capture->blockFrames, 4096);
    publish({110});
    engine->stop();
    EXPECT_FALSE(engine->running());
    EXPECT_EQ(capture->stops, 1);
    EXPECT_EQ(engine->frequency(), 110);  // kept while stopped
}

TEST_F(Tuner, NoDeviceLeavesItIdleAndARefusalSetsPermissionDenied) {
    capture->outcome = AudioCapture::Outcome::noDevice;
    engine->start();
    EXPECT_FALSE(engine->running());
    EXPECT_FALSE(engine->permissionDenied());
    capture->outcome = AudioCapture::Outcome::failed;
    engine->start();
    EXPECT_FALSE(engine->running());
    EXPECT_FALSE(engine->permissionDenied());
    capture->outcome = AudioCapture::Outcome::permissionDenied;
    int denied = 0;
    QObject::connect(engine.get(), &TunerEngine::permissionDeniedChanged, [&] { ++denied; });
    engine->start();
    EXPECT_FALSE(engine->running());
    EXPECT_TRUE(engine->permissionDenied());
    EXPECT_EQ(denied, 1);
}

TEST_F(Tuner, BlocksAreReadOnTheCaptureThreadAndTheReadingsArriveOnTheMainThread) {
    engine->start();
    capture->feedFromThread(sine(110));
    EXPECT_FALSE(engine->frequency());  // not before the main thread runs the posted reading
    settle();
    ASSERT_TRUE(engine->frequency());
    EXPECT_NEAR(*engine->frequency(), 110, 0.3);
    EXPECT_NE(capture->lastThread, std::this_thread::get_id());

    // Blocks with samples that are not numbers give no reading: the frequency stays for a while.
    auto broken = sine(220);
    broken[100] = std::numeric_limits<float>::quiet_NaN();
    capture->feedFromThread(broken);
    broken[100] = std::numeric_limits<float>::infinity();
    capture->feedFromThread(broken);
    settle();
    EXPECT_NEAR(*engine->frequency(), 110, 0.3);
    scheduler.advance(std::chrono::seconds(1));
    capture->feedFromThread(broken);
    settle();
    EXPECT_FALSE(engine->frequency());
}

TEST_F(Tuner, ReadingABlock) {
    EXPECT_NEAR(TunerEngine::read(sine(82.41), kTunerRate)->frequency, 82.41, 0.2);
    EXPECT_FALSE(TunerEngine::read(sine(440, 0.001F), kTunerRate));  // quiet
    EXPECT_FALSE(TunerEngine::read(sine(440), 0));               // no input format
    EXPECT_FALSE(TunerEngine::read(sine(440), std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(TunerEngine::read({}, kTunerRate));                 // an input that went quiet
    EXPECT_FALSE(TunerEngine::read({}, kTunerRate));
}

TEST_F(Tuner, AnEngineGoingAwayWhileBlocksArriveStopsItsCaptureFirst) {
    engine->start();
    auto keep = std::make_unique<FakeCapture::Observer>(*capture);
    capture->feedContinuously(sine(196));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    engine.reset();  // stops the capture, whose thread ends, before the engine is gone
    EXPECT_FALSE(keep->feeding());
    settle();        // what it posted and nobody ran went with the engine
}

TEST(TunerReading, TargetNoteCentsAndStatus) {
    const std::vector<int> standard = {40, 45, 50, 55, 59, 64};
    const double e2 = 440 * std::pow(2.0, (40 - 69) / 12.0);
    // The nearest string, the first of two equally near ones, or the locked one.
    EXPECT_EQ(TunerReading::targetNote(standard, std::nullopt, e2 * 1.01), 40);
    EXPECT_EQ(TunerReading::targetNote({57, 81}, std::nullopt, 440.0), 57);
    EXPECT_EQ(TunerReading::targetNote(standard, 5, e2), 64);
    EXPECT_EQ(TunerReading::targetNote(standard, std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(TunerReading::targetNote({}, std::nullopt, 440.0), std::nullopt);

    const struct {
        std::optional<double> cents;
        std::optional<int> locked;
        const char* status;
        bool inTune;
    } cases[] = {
        {4.4, std::nullopt, "4\u00A2 sharp, loosen", false},
        {4.0, std::nullopt, "In tune", true},
        {-4.0, std::nullopt, "In tune", true},
        {-12.5, std::nullopt, "13\u00A2 flat, tighten", false},
        {75, std::nullopt, "75\u00A2 sharp, loosen", false},
        {std::nullopt, std::nullopt, "Play a string", false},
        {std::nullopt, 0, "Play the E2 string", false},
        {std::nullopt, 3, "Play the G3 string", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TunerReading::statusText(c.cents, standard, c.locked), c.status);
        EXPECT_EQ(TunerReading::inTune(c.cents), c.inTune);
    }
    EXPECT_NEAR(*TunerReading::cents(centsAbove(e2, 12), 40), 12, 1e-9);
    EXPECT_FALSE(TunerReading::cents(std::nullopt, 40));
}

TEST_F(Tuner, TheSheetLocksStringsAndAsksForTheirNotes) {
    auto* sheetEngine = engine.release();
    TunerSheet sheet(sheetEngine);
    sheet.setStrings({40, 45, 50, 55, 59, 64});
    std::vector<int> played;
    QObject::connect(&sheet, &TunerSheet::referenceRequested, [&](int note) { played.push_back(note); });
    EXPECT_EQ(sheet.tuningName(), "Standard tuning");
    EXPECT_FALSE(sheet.hasTarget());
    EXPECT_EQ(sheet.statusText(), "Play a string");

    sheet.tapString(0);  // locks and plays
    EXPECT_EQ(sheet.locked(), 0);
    EXPECT_EQ(sheet.statusText(), "Play the E2 string");
    EXPECT_EQ(sheet.noteLetters(), "E");
    EXPECT_EQ(sheet.noteOctave(), "2");
    EXPECT_EQ(sheet.noteAccessibleName(), "Note E2");
    EXPECT_FALSE(sheet.hearing());  // the letters show muted
    sheet.tapString(2);  // moves the lock and plays
    sheet.tapString(2);  // unlocks silently
    EXPECT_EQ(sheet.locked(), std::nullopt);
    EXPECT_EQ(played, (std::vector<int>{40, 50}));

    // Heard a little sharp of A2: that string lights up; 75 cents puts the needle at the end.
    sheetEngine->update(Reading{centsAbove(110, 12), 0.95});
    EXPECT_EQ(sheet.targetNote(), 45);
    EXPECT_EQ(sheet.statusText(), "12\u00A2 sharp, loosen");
    const auto buttons = sheet.stringButtons();
    ASSERT_EQ(buttons.size(), 6);
    EXPECT_TRUE(buttons[1].toMap()["highlighted"].toBool());
    EXPECT_FALSE(buttons[0].toMap()["highlighted"].toBool());
    EXPECT_EQ(buttons[0].toMap()["accessibleName"].toString(), "String 6, E2");
    EXPECT_EQ(buttons[0].toMap()["letters"].toString(), "E");
    EXPECT_EQ(buttons[0].toMap()["accessibleHint"].toString(), "Click to tune this string and hear its note.");
    sheetEngine->update(Reading{centsAbove(110, 75), 0.95});
    sheetEngine->update(Reading{centsAbove(110, 75), 0.95});
    EXPECT_EQ(sheet.targetNote(), 45);
    EXPECT_EQ(sheet.statusText(), "75\u00A2 sharp, loosen");
    EXPECT_EQ(sheet.meterCents(), 50);

    sheet.tapString(4);
    EXPECT_EQ(sheet.stringButtons()[4].toMap()["accessibleHint"].toString(), "Locked. Click to tune any string.");
    EXPECT_TRUE(sheet.stringButtons()[4].toMap()["locked"].toBool());
    EXPECT_FALSE(sheet.stringButtons()[1].toMap()["highlighted"].toBool());  // only the locked one now
    sheet.tapString(9);  // no such string
    EXPECT_EQ(sheet.locked(), 4);
}

TEST_F(Tuner, AnEmptyStringListShowsNoButtonsAndNoName) {
    auto* sheetEngine = engine.release();
    TunerSheet sheet(sheetEngine);
    EXPECT_TRUE(sheet.stringButtons().isEmpty());
    EXPECT_EQ(sheet.tuningName(), "");
    sheetEngine->update(Reading{110, 0.95});
    EXPECT_FALSE(sheet.hasTarget());  // the microphone stays
    EXPECT_EQ(sheet.statusText(), "Play a string");
    sheet.setStrings({28, 33, 38, 43});
    EXPECT_EQ(sheet.tuningName(), "E A D G");
}

TEST(TunerMeterGeometry, BandTicksAndNeedle) {
    auto g = TunerMeterGeometry::layout(std::nullopt, 4, 400, 64);
    EXPECT_EQ(g.band, QRectF(184, 0, 32, 64));
    ASSERT_EQ(g.ticks.size(), 11U);
    EXPECT_EQ(g.ticks[5].rect, QRectF(199, 64 * 0.15, 2, 64 * 0.7));
    EXPECT_TRUE(g.ticks[5].center);
    EXPECT_EQ(g.ticks[0].rect.height(), 64 * 0.45);
    EXPECT_EQ(g.ticks[0].rect.center().x(), 0);
    EXPECT_EQ(g.ticks[10].rect.center().x(), 400);
    EXPECT_EQ(g.ticks[1].rect.height(), 64 * 0.3);
    EXPECT_FALSE(g.needle);

    g = TunerMeterGeometry::layout(50, 4, 400, 64);  // 75 cents, as clamped by the sheet
    ASSERT_TRUE(g.needle);
    EXPECT_EQ(g.needle->center().x(), 400);
    EXPECT_FALSE(g.needleInTune);
    g = TunerMeterGeometry::layout(-4, 4, 400, 64);
    EXPECT_EQ(g.needle->center().x(), 184);
    EXPECT_TRUE(g.needleInTune);
}

TEST(PortAudioCapture, TheDefaultDeviceEitherListensOrHasNothingToListenToAndStopsPromptly) {
    // JACK is left out of PortAudio: on a test machine without a sound card there is no input; on one
    // with a microphone the capture starts, and either way a stop is harmless and prompt.
    PortAudioCapture capture;
    const auto started = capture.start(TunerEngine::kBlockFrames, [](std::span<const float>, double) {});
    EXPECT_TRUE(started.outcome == AudioCapture::Outcome::started || started.outcome == AudioCapture::Outcome::noDevice)
        << started.message;
    const auto before = std::chrono::steady_clock::now();
    capture.stop();
    capture.stop();  // twice is harmless
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
}

TEST(SampleRing, AStereoInputIsMixedToMonoFrameByFrame) {
    // A stereo input (the microphone input of most sound cards) reaches the tuner as the mean of each
    // frame's two channels: the frames keep their order and their number.
    audio::SampleRing ring(16);
    const std::vector<float> frames = {1, 3, 5, 7, 9, 11};  // left, right of three frames
    ring.pushMixed(frames.data(), 3, 2);
    std::vector<float> mono(4);
    ASSERT_EQ(ring.pop(mono.data(), mono.size()), 3U);
    EXPECT_EQ(mono, (std::vector<float>{2, 6, 10, 0}));

    // A tone in both channels reads as that tone, not an octave lower.
    const std::vector<float> tone = sine(440);
    std::vector<float> stereo;
    for (const float sample : tone) stereo.insert(stereo.end(), {sample, sample});
    audio::SampleRing toneRing(tone.size());
    toneRing.pushMixed(stereo.data(), tone.size(), 2);
    std::vector<float> heard(tone.size());
    ASSERT_EQ(toneRing.pop(heard.data(), heard.size()), tone.size());
    const auto reading = TunerEngine::read(heard, kTunerRate);
    ASSERT_TRUE(reading);
    EXPECT_NEAR(reading->frequency, 440, 0.5);
}
