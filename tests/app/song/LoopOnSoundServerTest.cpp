// A bar loop on the song screen, played through a JACK server of the test's own while the window thread
// is held for a second at a time (a long layout, a busy machine), recorded from outside and counted, not
// timed. Each stem sounds a tone of its own in every bar, so the recording says which bar is heard when:
// every pass is the loop's bar and nothing else, no pass falls silent, and the speed trainer's steps and
// listen-then-play's mutes land on the restarts (the guitar comes and goes with the passes, and each pass
// lasts the bar at the speed the plan gives it).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QTimer>
#include <gtest/gtest.h>

#include "app/playback/TrainerSettings.h"
#include "app/playback/engine/DeviceOutput.h"
#include "app/shell/Scheduler.h"
#include "app/song/SongSettings.h"
#include "tests/app/song/TransportScene.h"
#include "tests/support/BarTones.h"
#include "tests/support/DummySoundServer.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

constexpr double kRate = 44100;
constexpr double kBar = 2.0;
constexpr double kStemSeconds = 12.0;
constexpr int kLoopBar = 1;  // from 2 s to 4 s of the recording
constexpr int kPasses = 7;
constexpr float kSilent = 1e-4F;  // -80 dBFS
constexpr std::size_t kWindow = 2205;  // 50 ms
// A muted stem's tone fades over the first chunk the stretcher takes in; a boundary found within this
// much of where the speeds put it is on the restart.
constexpr double kBoundarySlack = 0.15;

const BarTones kGuitar{kBar, {500, 600, 700, 800, 900, 1000}};
const BarTones kOther{kBar, {1250, 1400, 1550, 1700, 1850, 2000}};

struct Case {
    const char* name;
    int semitones;
    bool trainer;
    std::vector<double> passRates;  // the speed of each pass, from the first
};

// The longest run of silent (or unrecorded) samples, in seconds.
double longestSilence(const std::vector<float>& samples) {
    std::size_t longest = 0;
    for (std::size_t i = 0; i < samples.size();) {
        std::size_t j = i;
        while (j < samples.size() && (std::isnan(samples[j]) || std::abs(samples[j]) < kSilent)) ++j;
        longest = std::max(longest, j - i);
        i = std::max(j, i + 1);
    }
    return static_cast<double>(longest) / kRate;
}

// The times (seconds from the recording's start) at which the guitar's tone comes or goes, each change
// holding for at least three windows.
std::vector<double> guitarChanges(const std::vector<std::optional<int>>& guitar) {
    std::vector<double> changes;
    std::optional<bool> heard;
    for (std::size_t w = 0; w + 3 <= guitar.size(); ++w) {
        const bool now = guitar[w].has_value();
        if (heard && now == *heard) continue;
        if (guitar[w + 1].has_value() != now || guitar[w + 2].has_value() != now) continue;
        if (heard) changes.push_back(static_cast<double>(w * kWindow) / kRate);
        heard = now;
    }
    return changes;
}

}  // namespace

TEST(LoopOnSoundServer, EveryPassIsTheLoopsBarAndItsChangesComeAtTheRestartsWhileTheWindowThreadIsHeld) {
    DummySoundServer sound(static_cast<int>(kRate));
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();
    const Case cases[] = {
        {"100 %, listen then play", 0, false, std::vector<double>(kPasses, 1.0)},
        {"75 % two half steps up, trainer and listen then play", 2, true, {0.75, 0.75, 0.8, 0.8, 0.85, 0.85, 0.9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransportScene scene;
        QtScheduler clock;
        scene.adjustEnv = [&clock](SongScreenEnv& env) {
            env.makePlayer = [&clock] { return std::make_unique<StemPlayer>(std::make_unique<audio::DeviceOutput>(), clock); };
        };
        const Song song = scene.addSong([](Song& s) { s.tabOffset = 0; }, {"guitar", "other"});
        writeBarToneStem(scene.folderOf(song) / "stems" / "guitar.caf", kGuitar, kStemSeconds, 0.15F);
        writeBarToneStem(scene.folderOf(song) / "stems" / "other.caf", kOther, kStemSeconds, 0.15F);
        scene.settings.setValue(keys::practiceListenThenPlay, true);
        scene.settings.setValue(trainerOn, c.trainer);
        scene.settings.setValue(trainerStart, 0.75);
        scene.settings.setValue(trainerEnd, 1.0);
        scene.settings.setValue(trainerStep, 0.05);
        scene.settings.setValue(trainerEvery, 2);
        std::vector<PlayedBar> bars;
        for (int bar = 0; bar < 6; ++bar) bars.push_back(PlayedBar{bar * kBar, (bar + 1) * kBar, bar});
        auto screen = scene.openWithBars(song, bars);
        StemPlayer& player = *screen->player();
        ASSERT_TRUE(waitUntil([&] { return player.stemNames().size() == 2 && player.duration() > 0; }, 20s));
        player.setSemitones(c.semitones);

        // The server may still be taking the last case's clients away: a new client is asked for again.
        std::optional<JackRecorder> made;
        for (int attempt = 0; attempt < 10 && !(made && made->ok()); ++attempt) {
            if (attempt > 0) spinEvents(200ms);
            made.emplace(90);
        }
        ASSERT_TRUE(made->ok());
        JackRecorder& recorder = *made;
        ASSERT_TRUE(recorder.connectFrom("^harmolade[^:]*:out_1$"));
        spinEvents(300ms);

        // A second of every one and a half the window thread does nothing else.
        QTimer holder;
        QObject::connect(&holder, &QTimer::timeout, [] { std::this_thread::sleep_for(1s); });
        const auto began = recorder.frameNow();
        screen->transport()->loopBars(kLoopBar, kLoopBar);
        ASSERT_TRUE(player.isPlaying());
        holder.start(1500);
        double seconds = 0.5;
        for (const double rate : c.passRates) seconds += kBar / rate;
        spinEvents(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
        holder.stop();
        const auto ended = recorder.frameNow();
        player.pause();
        ASSERT_TRUE(waitUntil([&] { return recorder.reached(ended); }, 10s));

        // From the first sound on.
        auto samples = recorder.samples(began, ended);
        const auto first = std::find_if(samples.begin(), samples.end(), [](float v) { return std::abs(v) >= kSilent; });
        ASSERT_NE(first, samples.end()) << "nothing was heard";
        samples.erase(samples.begin(), first);

        double outside = 0;
        std::vector<std::optional<int>> guitar;
        for (std::size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
            const auto other = barHeard(samples, kOther, c.semitones, at, at + kWindow, 0.02, kRate);
            const auto part = barHeard(samples, kGuitar, c.semitones, at, at + kWindow, 0.02, kRate);
            if ((other && *other != kLoopBar) || (part && *part != kLoopBar)) outside += static_cast<double>(kWindow) / kRate;
            guitar.push_back(part);
        }
        EXPECT_EQ(outside, 0.0) << "seconds heard outside the loop's bar";
        const auto late = recorder.xrunsBetween(began, ended);
        EXPECT_LE(longestSilence(samples), 0.05 + static_cast<double>(late * recorder.periodFrames()) / kRate)
            << late << " late cycles reported by the server";

        // The guitar is heard in the first pass, muted in the second, and so on: its changes are the
        // restarts, each pass the bar's length at its speed after the one before.
        const auto changes = guitarChanges(guitar);
        ASSERT_GE(changes.size(), c.passRates.size() - 2) << "the guitar did not come and go with the passes";
        for (std::size_t k = 1; k < changes.size() && k < c.passRates.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "pass " << k);
            EXPECT_NEAR(changes[k] - changes[k - 1], kBar / c.passRates[k], kBoundarySlack);
        }
        EXPECT_NEAR(player.rate(), static_cast<float>(c.passRates.back()), 0.001) << "the speed the window shows";
    }
}
