#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/playback/engine/AudioEngine.h"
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
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        return {};
    }
    void stop() override {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    bool isRunning() const override { return thread_.joinable(); }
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

TEST(Output, WithoutASoundDeviceStartingFailsClearlyAndThePlayerStaysUsable) {
    TemporaryFolder folder;
    writeSine(folder / "a.caf", 440, 1.0);
    StemPlayer player;  // the default sound device
    auto loaded = player.load({{"a", folder / "a.caf"}});
    if (loaded.ok()) GTEST_SKIP() << "this machine has a sound device";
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
