#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/playback/engine/AudioEngine.h"
#include "app/playback/engine/JackOutput.h"
#include "app/playback/engine/OutputHeartbeat.h"
#include "tests/app/playback/PlaybackTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Renders on its own thread, like a sound device, for as long as it runs.
class ThreadedOutput final : public audio::OutputDriver {
public:
    ~ThreadedOutput() override { stop(); }
    Result<void> start(audio::AudioEngine& engine, double sampleRate) override {
        engine_ = &engine;
        sampleRate_ = sampleRate;
        running_ = true;
        thread_ = std::thread([this] {
            std::vector<float> buffer(2 * 256);
            while (running_) {
                engine_->render(buffer.data(), 256, hostTime());
                frames_ += 256;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        return {};
    }
    void stop() override {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    bool isRunning() const override { return thread_.joinable(); }
    std::int64_t framesRendered() const { return frames_.load(); }
    double hostTime() const override { return static_cast<double>(frames_.load()) / sampleRate_; }

private:
    audio::AudioEngine* engine_ = nullptr;
    double sampleRate_ = 44100;
    std::atomic<bool> running_{false};
    std::atomic<std::int64_t> frames_{0};
    std::thread thread_;
};

}  // namespace

TEST(Output, APlayerGoingAwayStopsItsOutputBeforeItsNodesAreFreed) {
    TemporaryFolder folder;
    writeSine(folder / "a.caf", 440, 1.0);
    writeSine(folder / "b.caf", 660, 1.0);
    for (int round = 0; round < 10; ++round) {
        auto player = std::make_unique<StemPlayer>(std::make_unique<ThreadedOutput>());
        ASSERT_TRUE(player->load({{"a", folder / "a.caf"}, {"b", folder / "b.caf"}}).ok());
        player->play();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        player->seek(0.5);
        player.reset();  // with the output still rendering
    }
}

TEST(Output, AnOutputOnItsOwnThreadTakesEveryChangeThroughTheQueues) {
    TemporaryFolder folder;
    writeSine(folder / "a.caf", 440, 4.0);
    writeSine(folder / "b.caf", 660, 4.0);
    auto driver = std::make_unique<ThreadedOutput>();
    auto* output = driver.get();
    StemPlayer player(std::move(driver));
    ASSERT_TRUE(player.load({{"a", folder / "a.caf"}, {"b", folder / "b.caf"}}).ok());
    auto click = std::make_shared<audio::PcmBuffer>();
    click->samples.assign(441, 0.1F);
    player.play();
    player.engine().clickNode().play();
    double last = 0;
    for (int round = 0; round < 40; ++round) {
        const auto target = output->framesRendered() + 1024;
        while (output->framesRendered() < target) std::this_thread::yield();
        player.tick();
        EXPECT_GE(player.currentTime(), last);
        last = player.currentTime();
        player.setRate(round % 2 ? 0.75F : 1.25F);
        player.setSemitones(round % 3 - 1);
        player.setMuted(round % 2 ? std::set<std::string>{"a"} : std::set<std::string>{});
        player.engine().clickNode().scheduleBuffer(click, player.engine().hostTime() + 0.01);
    }
    EXPECT_GT(player.currentTime(), 0);
    player.seek(1.0);
    player.pause();
    EXPECT_GE(player.currentTime(), 1.0);
}

TEST(Output, WithoutASoundServerStartingFailsClearlyAndThePlayerStaysUsable) {
    // A server name of this test's own that nothing serves: the same on every machine.
    qputenv("JACK_DEFAULT_SERVER", "harmolade-test-output-no-server");
    qputenv("JACK_NO_START_SERVER", "1");
    TemporaryFolder folder;
    writeSine(folder / "a.caf", 440, 1.0);
    StemPlayer player(std::make_unique<audio::JackOutput>());
    auto loaded = player.load({{"a", folder / "a.caf"}});
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().domain, "AudioEngine");
    EXPECT_FALSE(loaded.error().message.empty());
    EXPECT_EQ(player.stems().size(), 1U) << "the stems are in place before the output starts";
    EXPECT_DOUBLE_EQ(player.duration(), 1.0);
    player.play();
    EXPECT_FALSE(player.isPlaying()) << "nothing would render";
    player.seek(0.5);
    EXPECT_EQ(player.currentTime(), 0.5);
    player.setMuted({"a"});
    EXPECT_TRUE(player.setRate(0.5F));
}

namespace {
// A clock for the heartbeat below: while `preempt` is set, reading it lets 0.5 s pass and the callback
// beat meanwhile, as when the watch's thread is kept from running right after it read the time.
std::int64_t heartbeatNow = 1'000'000'000;
bool preempt = false;
audio::OutputHeartbeat* beating = nullptr;
std::chrono::steady_clock::rep testClock() {
    if (preempt) {
        preempt = false;
        heartbeatNow += 500'000'000;
        beating->beat();
    }
    return std::chrono::steady_clock::duration(std::chrono::nanoseconds(heartbeatNow)).count();
}
}  // namespace

// On a busy machine the thread that watches the heartbeat can be kept from running between the two
// times it compares: the callback that beat meanwhile is not silent. Before, the watch read the last
// beat first and the clock after the wait, and took the wait for a silent callback: the output was
// started again under a server that ran on time.
TEST(Output, AWatchKeptFromRunningDoesNotCountItsOwnWaitAsTheCallbacksSilence) {
    audio::OutputHeartbeat heartbeat(&testClock);
    beating = &heartbeat;
    heartbeat.beat();
    preempt = true;
    EXPECT_FALSE(heartbeat.stalled(std::chrono::milliseconds(250)));
    heartbeatNow += 300'000'000;
    EXPECT_TRUE(heartbeat.stalled(std::chrono::milliseconds(250))) << "a callback silent for 0.3 s is";
}
