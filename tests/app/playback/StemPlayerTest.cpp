/*
 * Drives the stem player without a sound card: sine files are written to a temporary folder,
 * loaded as stems, and output is rendered on demand so that song time advances by exact amounts.
 * The checks then compare the player's clock with the seconds rendered, and measure level or
 * frequency in windows of the returned interleaved samples. Playback begins after a start lead of
 * 0.05 s, so render lengths such as 0.55 s stand for 0.5 s of song. The last tests give the player
 * an output device that can vanish, and a manually advanced scheduler, to follow its failure state
 * and retries.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/playback/PlaybackTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Tolerance for clock checks: 512 frames, about 11.6 ms at 44,100 frames per second.
constexpr double kBlock = 512 / kRate;
constexpr std::int64_t kSecond = 44100;

// Two equally long sines of different pitch, so that each stem can be measured separately in the
// mix by its own frequency. The folder is declared before the player and is therefore destroyed
// after it, which keeps the files in place for the player's whole life.
struct TwoStems : ::testing::Test {
    TemporaryFolder folder;
    OfflinePlayer player;

    void SetUp() override {
        writeSine(folder / "a.caf", 440, 3.0);
        writeSine(folder / "b.caf", 660, 3.0);
        // The order matters: the first stem sets the duration and the sample rate. A fatal failure
        // in SetUp keeps the test body from running.
        auto loaded = player->load({{"a", folder / "a.caf"}, {"b", folder / "b.caf"}});
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    }
};

// Leaves the loading to each test, which picks its own length or writes its own files. The folder
// again outlives the player.
struct OneStem : ::testing::Test {
    TemporaryFolder folder;
    OfflinePlayer player;

    void load(double seconds, double frequency = 440) {
        writeSine(folder / "a.caf", frequency, seconds);
        auto loaded = player->load({{"a", folder / "a.caf"}});
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    }
};

}  // namespace

TEST_F(TwoStems, BothPlayAndTheClockFollowsTheRenderedFrames) {
    EXPECT_DOUBLE_EQ(player->duration(), 3.0);
    ASSERT_EQ(player->stems().size(), 2U);
    EXPECT_EQ(player->stems()[0].id, "a");
    player->play();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->keepsDisplayAwake());
    player.render(0.05);  // the start lead
    // With the lead already rendered, one second of output is one second of song. Levels are
    // measured in its second half, clear of the start.
    const auto out = player.render(1.0);
    EXPECT_NEAR(player->clock()->time(), 1.0, kBlock);
    EXPECT_EQ(player->clock()->time(), player->currentTime());
    EXPECT_GT(magnitudeAt(out, 440, kSecond / 2, kSecond), 0.05);
    EXPECT_GT(magnitudeAt(out, 660, kSecond / 2, kSecond), 0.05);
    player->pause();
    EXPECT_FALSE(player->keepsDisplayAwake());
}

// Runs each combination through the same seek, play, render and pause, and compares gains as
// ratios, so the absolute level that the output path produces does not matter.
TEST_F(TwoStems, SoloAndMuteFollowTheMixRules) {
    struct Case {
        const char* name;
        std::set<std::string> muted;
        std::optional<std::string> soloed;
        std::map<std::string, float> volumes;
        float a, b;  // expected gain of each stem
    };
    const Case cases[] = {
        {"nothing set", {}, std::nullopt, {{"a", 1}, {"b", 1}}, 1, 1},
        {"a muted", {"a"}, std::nullopt, {{"a", 1}, {"b", 1}}, 0, 1},
        {"both muted", {"a", "b"}, std::nullopt, {{"a", 1}, {"b", 1}}, 0, 0},
        {"a soloed and muted plays at its volume", {"a"}, "a", {{"a", 0.5F}, {"b", 1}}, 0.5F, 0},
        {"solo silences an unmuted stem", {}, "b", {{"a", 1}, {"b", 1}}, 0, 1},
        {"a volume without solo", {}, std::nullopt, {{"a", 0.25F}, {"b", 1}}, 0.25F, 1},
    };
    // Level of stem a in the first case, where it plays at full volume. That case must stay first,
    // because later ratios divide by it. Stem b can share the reference since both files are
    // written with the same default amplitude.
    double reference = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Volumes, mutes and solo persist in the player, so every case sets all three, or it would
        // inherit the previous case's mix.
        player->setVolumes(c.volumes);
        player->setMuted(c.muted);
        player->setSoloed(c.soloed);
        player->seek(0);
        player->play();
        const auto out = player.render(0.55);
        player->pause();
        // The window from 0.25 to 0.5 s skips the start lead and whatever the time-pitch stage
        // still held from the previous case, and ends before the 0.55 s rendered.
        const double a = magnitudeAt(out, 440, kSecond / 4, kSecond / 2);
        const double b = magnitudeAt(out, 660, kSecond / 4, kSecond / 2);
        if (reference == 0) reference = a;
        ASSERT_GT(reference, 0.05);
        // An expected gain of 0.25 passes from 0.22 to 0.28.
        EXPECT_NEAR(a / reference, c.a, 0.03);
        EXPECT_NEAR(b / reference, c.b, 0.03);
    }
}

// Two sines of opposite sign cancel only when they are aligned to the sample. A slip of one frame
// at 440 Hz and amplitude 0.25 would leave 2 × 0.25 × sin(π × 440 / 44,100), about 0.016 or -36
// dBFS, far above the -90 dBFS limit.
TEST_F(TwoStems, AStemAndItsInvertedCopyStartOnTheSameFrame) {
    writeSine(folder / "minus.caf", 440, 3.0, -0.25F);
    writeSine(folder / "plus.caf", 440, 3.0, 0.25F);
    ASSERT_TRUE(player->load({{"minus", folder / "minus.caf"}, {"plus", folder / "plus.caf"}}).ok());
    player->play();
    auto out = player.render(1.0);
    EXPECT_LT(dbfs(peakLevel(out, 0, kSecond)), -90);
    player->seek(1.3);  // restarts both, still together
    out = player.render(0.8);
    EXPECT_LT(dbfs(peakLevel(out, 0, static_cast<std::int64_t>(0.8 * kRate))), -90);

    // Rules out that the silence above came from stems that did not play: one sine of amplitude
    // 0.25 peaks near -12 dBFS, above the -20 asked for.
    player->setMuted({"minus"});  // and each is loud on its own
    player->seek(0);
    out = player.render(0.5);
    EXPECT_GT(dbfs(peakLevel(out, kSecond / 4, kSecond / 2)), -20);
}

TEST_F(OneStem, HalfSpeedAdvancesHalfASecondPerSecondAtTheSamePitch) {
    load(4.0);
    ASSERT_TRUE(player->setRate(0.5F));
    EXPECT_FLOAT_EQ(player->engine().rate(), 0.5F);
    player->play();
    player.render(0.05);
    // Two separate seconds are rendered so that the pitch is measured in the second one, away from
    // the start, while the clock is checked after each.
    const auto first = player.render(1.0);
    EXPECT_NEAR(player->clock()->time(), 0.5, kBlock);
    const auto second = player.render(1.0);
    EXPECT_NEAR(player->clock()->time(), 1.0, kBlock);
    // The tolerance is 1 %. Slowing down by plain resampling would give 220 Hz, which lies below
    // the searched range and could not pass as 440.
    EXPECT_NEAR(peakFrequency(second, 300, 1000, 0, kSecond), 440, 4.4);
    (void)first;
}

TEST_F(OneStem, ASpeedChangeWhilePlayingNeverMovesThePositionBack) {
    load(4.0);
    std::vector<double> times;
    player->onTime = [&](double t) { times.push_back(t); };
    player->play();
    player.render(0.55);
    ASSERT_TRUE(player->setRate(1.5F));
    player.render(0.3);
    ASSERT_TRUE(player->setRate(0.5F));
    player.render(0.3);
    // Taken 0.3 s after the last speed change, so the next second of output is entirely at half
    // speed and must add 0.5 s. The song is then near 0.5 + 0.3 × 1.5 + 0.3 × 0.5 = 1.1 s, well
    // short of the 4 s end.
    const double before = player->clock()->time();
    player.render(1.0);
    EXPECT_NEAR(player->clock()->time() - before, 0.5, kBlock);
    // Equal neighbours count as sorted, so a repeated time passes and a step back fails.
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

TEST_F(OneStem, TwelveSemitonesUpMovesThePeakAnOctave) {
    load(2.0);
    player->setSemitones(12);
    EXPECT_FLOAT_EQ(player->engine().pitchCents(), 1200);
    player->play();
    const auto out = player.render(1.05);
    // 12 semitones are 1,200 cents, a doubling from 440 to 880 Hz, checked to within 1 %.
    EXPECT_NEAR(peakFrequency(out, 300, 1200, kSecond / 4, kSecond), 880, 8.8);
    player->setSemitones(-2);
    EXPECT_EQ(player->semitones(), -2);
    EXPECT_FLOAT_EQ(player->engine().pitchCents(), -200);
}

TEST_F(OneStem, SpeedsThatAreNotPositiveNumbersAreRefused) {
    load(1.0);
    // NaN needs its own case because each ordered comparison with it is false, so a test for "zero
    // or less" alone would let it through. After a refusal both the player and the engine must
    // still hold the old speed.
    for (float bad : {0.0F, -1.0F, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(player->setRate(bad));
        EXPECT_FLOAT_EQ(player->rate(), 1.0F);
        EXPECT_FLOAT_EQ(player->engine().rate(), 1.0F);
    }
    EXPECT_TRUE(player->setRate(0.75F));
    EXPECT_FLOAT_EQ(player->rate(), 0.75F);
}

TEST_F(TwoStems, SeeksAreClampedAndResumeAtOnceWhilePlaying) {
    std::vector<double> times;
    player->onTime = [&](double t) { times.push_back(t); };
    player->seek(-3);
    EXPECT_EQ(player->currentTime(), 0);
    player->seek(10);
    EXPECT_EQ(player->currentTime(), 3.0);
    EXPECT_EQ(player->clock()->time(), 3.0);
    // Each seek reports its clamped target once, even while stopped.
    EXPECT_EQ(times, (std::vector<double>{0, 3.0}));

    player->seek(0);
    player->play();
    player.render(0.3);
    // The session number tells one start of playback from the next. A seek while playing is a new
    // start, hence the rise by one below.
    const int session = player->playSession();
    // Drops the times reported during playback, so the next check sees what the seek itself
    // reports before any further render.
    times.clear();
    player->seek(1.5);
    EXPECT_EQ(times, (std::vector<double>{1.5}));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->isCountingIn());
    EXPECT_EQ(player->playSession(), session + 1);
    player.render(0.55);
    // The restart has its own lead: 1.5 + 0.55 - 0.05 = 2.0.
    EXPECT_NEAR(player->clock()->time(), 2.0, kBlock);
}

TEST_F(TwoStems, PauseKeepsThePositionAndPlayResumesFromIt) {
    const int loaded = player->playSession();
    player->pause();  // not playing: nothing happens
    EXPECT_EQ(player->playSession(), loaded);
    player->play();
    const int session = player->playSession();
    player->play();  // already playing: nothing changes
    EXPECT_EQ(player->playSession(), session);
    player.render(0.55);
    player->pause();
    const double paused = player->currentTime();
    EXPECT_NEAR(paused, 0.5, kBlock);
    // The start frame is the paused position in frames, rounded down; it is where the next play
    // begins.
    EXPECT_EQ(player->startFrame(), static_cast<std::int64_t>(paused * kRate));
    const auto silent = player.render(1.5);  // long enough for the engine to idle
    EXPECT_EQ(player->currentTime(), paused);
    // What the time-pitch stage still held plays out, then nothing.
    EXPECT_LT(dbfs(peakLevel(silent, kSecond / 5, static_cast<std::int64_t>(1.5 * kRate))), -90);
    player->play();
    const auto resumed = player.render(0.55);
    EXPECT_NEAR(player->clock()->time(), paused + 0.5, kBlock);
    EXPECT_GT(magnitudeAt(resumed, 440, kSecond / 4, kSecond / 2), 0.05);
}

TEST_F(OneStem, TheSongEndPausesAndRewinds) {
    load(1.0);
    player->play();
    // Covers the 0.05 s lead and the 1 s song, with 0.15 s to spare for the end to be noticed.
    player.render(1.2);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0);
    EXPECT_EQ(player->clock()->time(), 0);

    // A loop reaching past the song's end never restarts; the song end rewinds to its start.
    player->setLoop(StemPlayer::LoopRange{0.4, 5.0});
    player->play();
    player.render(1.2);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0.4);
}

TEST_F(TwoStems, TheLoopRestartsInOrderAndPlaysOnFromItsStart) {
    std::vector<std::string> events;
    // Times are logged in whole milliseconds beside the restarts, so one list shows the order of
    // both callbacks. The prefix "time " is five characters long, which the substr(5) below relies
    // on.
    player->onTime = [&](double t) { events.push_back("time " + std::to_string(std::lround(t * 1000))); };
    player->onLoopRestart = [&] { events.push_back("restart"); };
    player->setLoop(StemPlayer::LoopRange{0.5, 1.0});
    player->play();
    player.render(1.1);
    const auto restart = std::find(events.begin(), events.end(), "restart");
    ASSERT_NE(restart, events.end());
    // A restart needs an event on either side before its neighbours can be read; these assertions
    // guard the iterator steps that follow.
    ASSERT_NE(restart, events.begin());
    ASSERT_NE(restart + 1, events.end());
    const long before = std::stol((restart - 1)->substr(5));
    EXPECT_GE(before, 1000);
    EXPECT_EQ(*(restart + 1), "time 500");
    EXPECT_TRUE(player->isPlaying());
    // From 0 the loop's end is reached after 0.05 + 1.0 s, which leaves 0.05 s of the 1.1 s
    // rendered, too little for another pass of 0.5 s.
    EXPECT_EQ(std::count(events.begin(), events.end(), "restart"), 1);

    // A loop that ends before the position jumps back at once: as soon as the engine's restart, made at
    // its next render, is heard (what the stretcher holds already comes out first).
    events.clear();
    player->setLoop(StemPlayer::LoopRange{0.1, 0.2});
    // Renders in steps of 1/60 s and stops at the first restart, at most 12 steps or 0.2 s.
    // Stopping early matters because the new loop lasts just 0.1 s and could restart again.
    for (int tick = 0; tick < 12 && std::count(events.begin(), events.end(), "restart") == 0; ++tick) player.render(1 / 60.0);
    const auto jump = std::find(events.begin(), events.end(), "restart");
    ASSERT_NE(jump, events.end()) << "no restart within 0.2 s";
    ASSERT_NE(jump, events.begin());
    ASSERT_NE(jump + 1, events.end());
    EXPECT_EQ(*(jump + 1), "time 100");
}

TEST_F(TwoStems, AStemThatCannotBeOpenedEndsTheLoadAndLeavesNoStems) {
    test::writeFile(folder / "notes.txt", "not audio at all");
    struct Case {
        const char* name;
        std::filesystem::path file;
        const char* message;
    };
    const Case cases[] = {
        {"missing", folder / "missing.caf", "No such file"},
        {"not audio", folder / "notes.txt", "unsupported audio format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads a good pair first in each case, so the failing load has stems to replace. Its own
        // first stem opens without trouble, and still nothing of either load may remain.
        ASSERT_TRUE(player->load({{"a", folder / "a.caf"}, {"b", folder / "b.caf"}}).ok());
        auto loaded = player->load({{"a", folder / "a.caf"}, {"c", c.file}});
        ASSERT_FALSE(loaded.ok());
        EXPECT_NE(loaded.error().message.find(c.message), std::string::npos) << loaded.error().message;
        EXPECT_TRUE(player->stems().empty());
        player->play();
        EXPECT_FALSE(player->isPlaying());
        player->seek(1.0);  // harmless without stems
        player.render(0.1);
    }
}

TEST_F(OneStem, StemsOfDifferentLengthsPlayUntilTheFirstStemEnds) {
    writeSine(folder / "a.caf", 440, 2.0);
    writeSine(folder / "b.caf", 660, 1.0);
    ASSERT_TRUE(player->load({{"a", folder / "a.caf"}, {"b", folder / "b.caf"}}).ok());
    EXPECT_DOUBLE_EQ(player->duration(), 2.0);
    player->seek(1.5);  // past the end of b: b gets no segment and stays silent
    player->play();
    auto out = player.render(0.4);
    // From 1.5 s there is 0.5 s of song left, so the 0.4 s render stays inside it and the window
    // ends before the output does.
    EXPECT_GT(magnitudeAt(out, 440, kSecond / 10, static_cast<std::int64_t>(0.35 * kRate)), 0.05);
    EXPECT_LT(magnitudeAt(out, 660, kSecond / 10, static_cast<std::int64_t>(0.35 * kRate)), 1e-3);

    // The first stem shorter: the duration is its length, the longer one plays on until then.
    ASSERT_TRUE(player->load({{"a", folder / "b.caf"}, {"b", folder / "a.caf"}}).ok());
    EXPECT_DOUBLE_EQ(player->duration(), 1.0);
    player->play();
    out = player.render(0.6);
    // The files are swapped here: 440 Hz now comes from the second, longer stem. The two renders
    // add up to 1.2 s, past the first stem's end at 1.05 s of output.
    EXPECT_GT(magnitudeAt(out, 440, kSecond / 4, kSecond / 2), 0.05);
    player.render(0.6);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0);
}

TEST_F(TwoStems, VolumesSurviveAReloadAndNewStemsStartAtFullVolume) {
    player->setVolumes({{"a", 0.3F}, {"b", 1.0F}});
    writeSine(folder / "c.caf", 880, 1.0);
    ASSERT_TRUE(player->load({{"a", folder / "a.caf"}, {"c", folder / "c.caf"}}).ok());
    // Volumes are kept by stem id whether or not that stem is loaded: b keeps its entry after it
    // is gone, and c gets 1.0.
    EXPECT_EQ(player->volumes(), (std::map<std::string, float>{{"a", 0.3F}, {"b", 1.0F}, {"c", 1.0F}}));
}

TEST_F(TwoStems, AnEmptyLoadLeavesThePlayerWithoutStemsAndStopped) {
    ASSERT_TRUE(player->load({}).ok());
    EXPECT_TRUE(player->stems().empty());
    EXPECT_FALSE(player->engine().isRunning());
    // An empty load succeeds and stops the engine, but the duration of the previous load stays.
    EXPECT_DOUBLE_EQ(player->duration(), 3.0);
    player->play();
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(OneStem, TheRecordingPlaysAsTheSingleStemOriginal) {
    // AAC, mono, 48 kHz: decoded for playback into a temporary stem at its own rate, which the
    // player then runs at.
    auto loaded = player->load({{"original", fixturesDir() / "audio" / "sine-440-mono-48k.m4a"}});
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(player->sampleRate(), 48000);
    EXPECT_EQ(player->engine().sampleRate(), 48000);
    EXPECT_NEAR(player->duration(), 1.0, 0.05);
    player->play();
    const auto out = player.render(0.9);  // 0.9 × 44,100 frames of output at 48 kHz
    // The 39,690 frames last about 0.83 s at 48 kHz, and the window runs from 0.25 to 0.75 s.
    // Playing the samples at 44,100 instead would lower the tone to about 404 Hz.
    EXPECT_NEAR(peakFrequency(out, 300, 1000, 12000, 36000, 48000), 440, 4.4);
}

TEST_F(OneStem, AStemAtAnotherRateIsConvertedToTheFirstStemsRate) {
    writeSine(folder / "a.caf", 440, 2.0);
    writeSine(folder / "b.caf", 660, 2.0, 0.25F, 48000);
    ASSERT_TRUE(player->load({{"a", folder / "a.caf"}, {"b", folder / "b.caf"}}).ok());
    // With a silent, the peak can come from b alone. Unconverted, its 48 kHz samples would sound
    // at 660 × 44,100 / 48,000, about 606 Hz, well outside the tolerance.
    player->setMuted({"a"});
    player->play();
    const auto out = player.render(0.8);
    EXPECT_NEAR(peakFrequency(out, 300, 1000, kSecond / 4, static_cast<std::int64_t>(0.75 * kRate)), 660, 6.6);
}

TEST_F(TwoStems, AConfigurationChangeKeepsOrResumesThePosition) {
    player->seek(1.0);
    player->handleConfigurationChange();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 1.0);
    EXPECT_TRUE(player->engine().isRunning());

    player->play();
    player.render(0.55);
    // While playing, the change acts as a restart from the current position, without a count-in.
    // The following render therefore spends 0.05 s on a new lead and moves the song by 0.5 s.
    player->handleConfigurationChange();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->isCountingIn());
    EXPECT_NEAR(player->currentTime(), 1.5, kBlock);
    const auto out = player.render(0.55);
    EXPECT_NEAR(player->clock()->time(), 2.0, kBlock);
    EXPECT_GT(magnitudeAt(out, 440, kSecond / 4, kSecond / 2), 0.05);
}

TEST_F(TwoStems, ClicksBypassTheTimePitchStageAndStemsComeOutItsLatencyLater) {
    auto& engine = player->engine();
    const double latency = engine.timePitchLatency();
    EXPECT_GT(latency, 0);
    player->setMuted({"b"});
    player.render(1.5);  // loaded but not playing: the engine idles, and its clocks must stay in step
    const double now = engine.hostTime();
    player->play();
    const double start = now + 0.05;  // the player's start lead
    auto click = std::make_shared<audio::PcmBuffer>();
    // The click's 0.9 is far above the stem's sine, so a threshold of 0.8 finds the click and 0.02
    // finds the stem.
    click->samples.assign(64, 0.9F);
    engine.clickNode().play();
    // A click skips the time-pitch stage, so it is scheduled later by that stage's latency to
    // sound together with the stem's beginning.
    engine.clickNode().scheduleBuffer(click, start + latency);
    const auto out = player.render(0.3);
    std::int64_t clickFrame = -1, stemFrame = -1;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(out.size() / 2); ++i) {
        // Samples are interleaved in pairs, so index 2 × i is the left channel of frame i.
        const float v = out[static_cast<std::size_t>(2 * i)];
        if (clickFrame < 0 && v > 0.8F) clickFrame = i;
        if (clickFrame < 0 && stemFrame < 0 && std::abs(v) > 0.02F) stemFrame = i;
    }
    EXPECT_EQ(clickFrame, std::llround((start + latency - now) * kRate));
    // The stem's first audible samples come out within a few milliseconds of the click.
    const auto firstStem = [&] {
        // Starts behind the click's 64 frames, which would otherwise be taken for the stem. The
        // limit of 0.01 s is 441 frames.
        for (std::int64_t i = clickFrame + 64; i < static_cast<std::int64_t>(out.size() / 2); ++i)
            if (std::abs(out[static_cast<std::size_t>(2 * i)]) > 0.02F) return i;
        return std::int64_t{-1};
    }();
    EXPECT_EQ(stemFrame, -1) << "no stem before the click";
    EXPECT_NEAR(static_cast<double>(firstStem - clickFrame) / kRate, 0.0, 0.01);
}

TEST_F(OneStem, ExtremeSpeedsAndTranspositionsStillRenderFiniteAudio) {
    load(2.0);
    // Pairs of speed and semitones. At 100 times the speed the 2 s stem is over after 0.02 s, so
    // the song end falls inside the render; at 0.01 the render covers a few milliseconds of song.
    const std::pair<float, int> settings[] = {{0.01F, 0}, {100.0F, 0}, {1.0F, 48}, {1.0F, -48}, {8.0F, 24}};
    for (const auto& [rate, semitones] : settings) {
        SCOPED_TRACE(testing::Message() << rate << " " << semitones);
        ASSERT_TRUE(player->setRate(rate));
        player->setSemitones(semitones);
        player->seek(0);
        player->play();
        const auto out = player.render(0.3);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v) && std::abs(v) < 4; }));
        player->pause();
    }
}

TEST_F(TwoStems, ManyChangesBetweenTwoRendersAreAllKept) {
    // More changes than the command queue holds, with no render in between.
    for (int i = 0; i < 3000; ++i) player->setMuted(i % 2 ? std::set<std::string>{"b"} : std::set<std::string>{});
    // The last index, 2999, is odd, so the final state mutes b. The render below checks that the
    // engine ends in this state too, not just the player.
    ASSERT_EQ(player->muted(), (std::set<std::string>{"b"}));
    player->play();
    const auto out = player.render(0.55);
    EXPECT_GT(magnitudeAt(out, 440, kSecond / 4, kSecond / 2), 0.05);
    EXPECT_LT(magnitudeAt(out, 660, kSecond / 4, kSecond / 2), 1e-3);
}

namespace {

// A sound device that can go away and come back: rendered on demand like the offline output while
// it is there; gone, its start fails and a running stream is reported lost, as a sound server that
// shut down is.
class DeviceThatGoes final : public audio::OutputDriver {
public:
    Result<void> start(audio::AudioEngine& engine, double sampleRate) override {
        // Counted before the device is checked, so failed attempts count as well; the retry test
        // depends on that.
        ++starts;
        if (!present) return makeError("AudioEngine", "No audio output device is available.");
        return inner_.start(engine, sampleRate);
    }
    void stop() override { inner_.stop(); }
    bool isRunning() const override { return inner_.isRunning(); }
    double hostTime() const override { return inner_.hostTime(); }
    bool rendersOffline() const override { return true; }
    // Kept here and not passed to the inner output, so a loss is reported when goAway says so.
    void setStreamLostHandler(audio::StreamLostHandler handler) override { lost_ = std::move(handler); }
    // Stays false after the device has left until the running stream is stopped as well.
    bool deviceGone() const override { return !present && !inner_.isRunning(); }

    void goAway() {
        // Cleared before the handler runs, so a start attempted in response already fails.
        present = false;
        if (lost_) lost_("the test took the device away");
    }
    void render(double seconds) { inner_.render(static_cast<std::int64_t>(seconds * kRate)); }
    std::int64_t framesRendered() const { return inner_.framesRendered(); }

    bool present = true;
    int starts = 0;

private:
    audio::OfflineOutput inner_;
    audio::StreamLostHandler lost_;
};

}  // namespace

// Play with no sound device: the player says so and stays stopped where it was, tries the output
// again every second, and once a device answers the state goes and Play plays from there.
TEST(StemPlayer, WithoutASoundDevicePlaySaysSoUntilOneAnswersAgain) {
    TemporaryFolder folder;
    writeSine(folder / "a.caf", 440, 3.0);
    auto owned = std::make_unique<DeviceThatGoes>();
    // The player takes ownership of the device, so this reference is valid as long as the player
    // lives. The scheduler is declared before the player and outlives it.
    DeviceThatGoes& device = *owned;
    ManualScheduler scheduler;
    StemPlayer player(std::move(owned), scheduler);
    ASSERT_TRUE(player.load({{"a", folder / "a.caf"}}).ok());
    EXPECT_FALSE(player.outputUnavailable());

    // The device goes while playing: stopped at its position, with the failure state.
    player.play();
    device.render(0.5);
    // Rendering goes straight to the device here, so the test calls tick itself to let the player
    // take up the new position.
    player.tick();
    const double kept = player.currentTime();
    EXPECT_GT(kept, 0.3);
    int notices = 0;
    QObject::connect(&player, &StemPlayer::outputUnavailableChanged, [&] { ++notices; });
    device.goAway();
    spinEvents(std::chrono::milliseconds(20));  // the loss reaches the main thread queued
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.outputUnavailable());
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(player.currentTime(), kept);
    EXPECT_FALSE(StemPlayer::outputUnavailableText().isEmpty());

    // Play does nothing but keep the state; the output is tried once a second meanwhile.
    const int startsBefore = device.starts;
    player.play();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.outputUnavailable());
    scheduler.advance(std::chrono::milliseconds(3000));
    // One attempt comes from Play, and three from the retries at 1, 2 and 3 seconds.
    EXPECT_EQ(device.starts, startsBefore + 1 + 3);
    EXPECT_TRUE(player.outputUnavailable());
    EXPECT_EQ(player.currentTime(), kept);

    // The device answers again: noticed within a second, without a Play.
    device.present = true;
    scheduler.advance(StemPlayer::kOutputRetry);
    EXPECT_FALSE(player.outputUnavailable());
    EXPECT_TRUE(player.engine().isRunning());
    EXPECT_EQ(scheduler.pendingCount(), 0) << "no more tries once a device answers";
    EXPECT_EQ(player.currentTime(), kept);

    player.play();
    EXPECT_TRUE(player.isPlaying());
    device.render(0.5);
    player.tick();
    EXPECT_GT(player.currentTime(), kept + 0.3);
}

// A load whose output cannot start (no device at all when the song opens) shows the same state, and
// the song plays from its start once a device answers.
TEST(StemPlayer, ALoadWithoutASoundDeviceWaitsForOne) {
    TemporaryFolder folder;
    writeSine(folder / "a.caf", 440, 3.0);
    auto owned = std::make_unique<DeviceThatGoes>();
    DeviceThatGoes& device = *owned;
    device.present = false;
    ManualScheduler scheduler;
    StemPlayer player(std::move(owned), scheduler);
    // The load reports an error although the file itself is readable. Unlike a stem that cannot be
    // opened, this leaves the stems loaded, so Play works later without another load.
    EXPECT_FALSE(player.load({{"a", folder / "a.caf"}}).ok());
    EXPECT_TRUE(player.outputUnavailable());
    device.present = true;
    // The failed load itself has scheduled the retry; nothing else asks for the output before this
    // step.
    scheduler.advance(StemPlayer::kOutputRetry);
    EXPECT_FALSE(player.outputUnavailable());
    player.play();
    ASSERT_TRUE(player.isPlaying());
    device.render(0.5);
    player.tick();
    EXPECT_GT(player.currentTime(), 0.3);
}
