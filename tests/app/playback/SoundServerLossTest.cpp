// A sound server that dies under a playing song and comes back: a JACK server with its dummy driver,
// started by the test under a name of its own, killed with SIGKILL as a crash would, and restarted
// once reaped. The player must stop where it was without ever blocking the main thread, and play
// from there once the server is back.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <signal.h>

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "app/playback/engine/AudioEngine.h"
#include "app/playback/engine/DeviceOutput.h"
#include "app/playback/engine/JackOutput.h"
#include "tests/app/playback/PlaybackTestSupport.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/DummySoundServer.h"
#include "tests/support/MainThreadLateness.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

struct ServerLossCase {
    const char* name;
    bool countingIn;
};

class SoundServerLoss : public ::testing::TestWithParam<ServerLossCase> {};

const audio::DeviceOutput& deviceOf(StemPlayer& player) {
    return dynamic_cast<const audio::DeviceOutput&>(player.engine().driver());
}

// The desktop's output, counting how often the player starts it.
class CountedDeviceOutput final : public audio::OutputDriver {
public:
    Result<void> start(audio::AudioEngine& engine, double sampleRate) override {
        ++starts;
        return device.start(engine, sampleRate);
    }
    void stop() override { device.stop(); }
    bool isRunning() const override { return device.isRunning(); }
    double hostTime() const override { return device.hostTime(); }
    void setStreamLostHandler(audio::StreamLostHandler handler) override { device.setStreamLostHandler(std::move(handler)); }
    bool deviceGone() const override { return device.deviceGone(); }

    audio::DeviceOutput device;
    std::atomic<int> starts{0};
};

}  // namespace

// A song playing on a server of the test's own, through an output that counts its starts.
class SoundServerLossNotice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sound.running()) << sound.output().toStdString();
        writeSine(folder / "a.caf", 440, 30.0);
        auto counted = std::make_unique<CountedDeviceOutput>();
        output = counted.get();
        player = std::make_unique<StemPlayer>(std::move(counted));
        const auto loaded = player->load({{"a", folder / "a.caf"}});
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
        ASSERT_NE(output->device.jack(), nullptr) << "the server is played through JACK";
        player->play();
        ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 0.5; }, 10s)) << player->currentTime();
    }

    DummySoundServer sound{44100};
    TemporaryFolder folder;
    CountedDeviceOutput* output = nullptr;
    std::unique_ptr<StemPlayer> player;
};

TEST_F(SoundServerLossNotice, TheServersShutdownNoticeStopsThePlayerAndNothingStartsTheOutputUntilPlay) {
    const int startsBefore = output->starts.load();
    CollectedWarnings log;
    sound.kill();
    // libjack's shutdown notice marks the server gone; the output's silence watch alone would stop the
    // player too, but could not tell a dead server from a stalled one.
    ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }, 2s)) << "still playing after the server died";
    EXPECT_TRUE(output->device.jackOutput().deviceGone()) << "the loss was not noticed as the server going";
    EXPECT_TRUE(output->deviceGone());
    // The log says why the output went.
    ASSERT_TRUE(waitUntil([&] { return !log.messages().isEmpty(); }, 2s));
    EXPECT_TRUE(log.messages().first().contains(QStringLiteral("the JACK server closed the output's client")))
        << log.messages().join(u'\n').toStdString();
    const double kept = player->currentTime();
    // A start now could only fail: none is made until the user presses Play.
    spinEvents(500ms);
    EXPECT_EQ(output->starts.load(), startsBefore) << "the output was started again with its server gone";
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), kept);

    player->play();
    EXPECT_GT(output->starts.load(), startsBefore) << "Play tries the output again";
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), kept);
}

// A server that runs no cycle for a while (a busy machine keeping a server that does not run real-time
// from the processor; here it is stopped for 0.6 s) is late, not gone: the output waits for it and plays
// on, without starting again, which would lose far more than the wait. Before, the output took the
// quarter second without a call for a lost stream and started again.
TEST_F(SoundServerLossNotice, AServerThatRunsLateIsWaitedForInsteadOfStartingTheOutputAgain) {
    const int startsBefore = output->starts.load();
    ASSERT_EQ(::kill(static_cast<pid_t>(sound.pid()), SIGSTOP), 0);
    spinEvents(600ms);
    ASSERT_EQ(::kill(static_cast<pid_t>(sound.pid()), SIGCONT), 0);
    const double resumed = player->currentTime();
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > resumed + 0.5; }, 10s)) << "the player did not play on";
    EXPECT_EQ(output->starts.load(), startsBefore) << "the output was started again under a late server";
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(output->deviceGone());
}

// The player's render thread is late by 0.6 s (a busy machine kept it from running) while the server runs
// its cycles on time: the client keeps its place and plays on. Before, a quarter second without a call
// while the server cycled counted as the client passed over, and the output was started again, losing
// seconds on a busy machine.
TEST_F(SoundServerLossNotice, AClientThatRunsLateKeepsItsPlaceWhileTheServerRunsOn) {
    const int startsBefore = output->starts.load();
    const auto clients = audio::JackOutput::clientsOpened();
    CollectedWarnings log;
    player->engine().delayNextRender(600ms);
    spinEvents(1500ms);
    EXPECT_EQ(output->starts.load(), startsBefore) << "the output was started again for a late render";
    EXPECT_EQ(audio::JackOutput::clientsOpened(), clients);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join(u'\n').toStdString();
}

TEST_P(SoundServerLoss, ThePlayerStopsWhereItWasWithoutBlockingAndPlaysOnOnceTheServerIsBack) {
    DummySoundServer sound(44100);
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();
    TemporaryFolder folder;
    writeSine(folder / "a.caf", 440, 30.0);
    writeSine(folder / "b.caf", 330, 5.0);

    auto player = std::make_unique<StemPlayer>();  // the desktop's output, as the application plays
    const auto loaded = player->load({{"a", folder / "a.caf"}});
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    ASSERT_NE(deviceOf(*player).jack(), nullptr) << "the server is played through JACK";
    player->countIn = [](double) { return std::optional(StemPlayer::CountIn{8, 0.5}); };
    if (GetParam().countingIn) {
        player->seek(2.0);
        player->play(true);
        ASSERT_TRUE(player->isCountingIn());
        spinEvents(300ms);
    } else {
        player->play();
        ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 1.0; }, 10s)) << player->currentTime();
    }
    const double before = player->currentTime();

    MainThreadLateness lateness;
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    sound.kill();
    ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }, 2s)) << "still playing after the server died";
    const auto stoppedAfter = sinceLoss.elapsed();
    EXPECT_FALSE(player->isCountingIn());
    const double kept = player->currentTime();
    EXPECT_GE(kept, before);
    EXPECT_LT(kept, before + 1.0);
    // Play (Space) with no device: the player stays stopped at its position, no frozen clock.
    player->play();
    EXPECT_FALSE(player->isPlaying());
    spinEvents(300ms);
    EXPECT_EQ(player->currentTime(), kept);
    const qint64 lateAtLoss = lateness.worstMs();
    EXPECT_LT(lateAtLoss, MainThreadLateness::kHangMs) << "the main thread was blocked";

    // The server comes back (the killed one reaped): the next Play plays on from the kept position.
    // The test's own start of the server blocks its main thread, so here each Play is timed instead.
    QElapsedTimer sinceReturn;
    ASSERT_TRUE(sound.start()) << sound.output().toStdString();
    sinceReturn.start();
    std::optional<std::uint64_t> framesBefore;
    qint64 longestPlay = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            QElapsedTimer playing;
            playing.start();
            player->play();
            longestPlay = std::max(longestPlay, playing.elapsed());
            if (!player->isPlaying()) return false;
            if (!framesBefore) framesBefore = deviceOf(*player).jackOutput().framesPlayed();
            return deviceOf(*player).jackOutput().framesPlayed() > *framesBefore + 4096 && player->currentTime() > kept;
        },
        5s));
    const auto soundAfter = sinceReturn.elapsed();
    EXPECT_GE(player->currentTime(), kept);
    EXPECT_LT(player->currentTime(), kept + 2.0);
    EXPECT_LT(longestPlay, MainThreadLateness::kHangMs) << "Play blocked the main thread";
    std::printf("[ figures ] %s: stopped %lld ms after the server died, main thread late by %lld ms at worst meanwhile; "
                "sound %lld ms after it returned, the longest Play %lld ms\n",
                GetParam().name, static_cast<long long>(stoppedAfter), static_cast<long long>(lateAtLoss),
                static_cast<long long>(soundAfter), static_cast<long long>(longestPlay));

    // Killed again: opening another song and closing return promptly.
    MainThreadLateness afterReturn;
    sound.kill();
    ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }, 2s));
    QElapsedTimer step;
    step.start();
    (void)player->load({{"b", folder / "b.caf"}});
    EXPECT_LT(step.elapsed(), MainThreadLateness::kHangMs) << "opening another song";
    step.restart();
    player.reset();
    EXPECT_LT(step.elapsed(), MainThreadLateness::kHangMs) << "closing";
    EXPECT_LT(afterReturn.worstMs(), MainThreadLateness::kHangMs) << "the main thread was blocked";
}

INSTANTIATE_TEST_SUITE_P(WhilePlayingOrCountingIn, SoundServerLoss,
                         ::testing::Values(ServerLossCase{"playing", false}, ServerLossCase{"counting in", true}),
                         [](const auto& lossCase) { return std::string(lossCase.param.countingIn ? "CountingIn" : "Playing"); });
