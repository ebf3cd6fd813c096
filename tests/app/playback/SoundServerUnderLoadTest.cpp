// The player on a real-time sound server while every core the test may use is kept busy twice over at
// normal priority, counted in the recorded output rather than timed: a one-bar loop plays every pass
// whole. Real-time is what a user's server runs with; a server refused it (by the system) is late
// whenever the machine is busy, and what it skips is lost whatever the player does, so the test then
// has nothing to say. Even a real-time server is now and then late on a shared machine (a virtual
// processor taken away for a moment): a pass may lose what the server reported it was late by, a cycle
// for each time and its delay, and nothing else.

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/playback/engine/DeviceOutput.h"
#include "tests/app/playback/PlaybackTestSupport.h"
#include "tests/support/DummySoundServer.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

constexpr float kSilent = 1e-4F;
constexpr std::size_t kShortestRun = 64;  // a sine's zero crossing is shorter

bool runsRealTime(long pid) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const int policy = sched_getscheduler(static_cast<pid_t>(std::stol(task.path().filename().string())));
        if (policy == SCHED_FIFO || policy == SCHED_RR) return true;
    }
    return false;
}

// Frames in silent (or unrecorded) runs of kShortestRun or more.
std::size_t silentFrames(const std::vector<float>& samples) {
    std::size_t silent = 0;
    for (std::size_t i = 0; i < samples.size();) {
        std::size_t j = i;
        while (j < samples.size() && (std::isnan(samples[j]) || std::abs(samples[j]) < kSilent)) ++j;
        if (j - i >= kShortestRun) silent += j - i;
        i = std::max(j, i + 1);
    }
    return silent;
}

// Threads of busy arithmetic at normal priority, two for each core this process may run on.
class BusyThreads {
public:
    BusyThreads() {
        cpu_set_t cpus;
        const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
        for (int i = 0; i < 2 * cores; ++i)
            threads_.emplace_back([this] {
                volatile double x = 1;
                while (!stop_.load(std::memory_order_relaxed))
                    for (int k = 0; k < 10000; ++k) x = std::sin(x) + 1.0;
            });
    }
    ~BusyThreads() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace

TEST(SoundServerUnderLoad, ALoopPlaysEveryPassWholeWhileEveryCoreIsBusyTwiceOver) {
    DummySoundServer sound(kRate);
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();
    if (!runsRealTime(sound.pid())) GTEST_SKIP() << "the system grants the sound server no real-time scheduling";
    TemporaryFolder folder;
    writeSine(folder / "a.caf", 440, 10.0);
    writeSine(folder / "b.caf", 660, 10.0);
    JackRecorder recorder(60);
    ASSERT_TRUE(recorder.ok());

    StemPlayer player;  // the desktop's output, as the application plays
    ASSERT_TRUE(player.load({{"a", folder / "a.caf"}, {"b", folder / "b.caf"}}).ok());
    ASSERT_TRUE(recorder.connectFrom("^harmolade[^:]*:out_1$"));
    // Slowed and transposed, the stretcher's heaviest work, on a bar of a second.
    player.setRate(0.75F);
    player.setSemitones(2);
    std::vector<std::uint32_t> restarts;
    player.onLoopRestart = [&] { restarts.push_back(recorder.frameNow()); };
    player.setLoop(StemPlayer::LoopRange{1.0, 2.0});
    player.seek(1.0);

    std::uint64_t xrunsBefore = 0;
    {
        BusyThreads busy;
        xrunsBefore = recorder.xruns();
        player.play();
        ASSERT_TRUE(waitUntil([&] { return restarts.size() >= 6; }, 30s)) << restarts.size() << " restarts";
        player.pause();
    }
    ASSERT_TRUE(waitUntil([&] { return recorder.reached(restarts.back()); }, 10s));
    const std::uint32_t period = recorder.periodFrames();
    for (std::size_t pass = 0; pass + 1 < restarts.size(); ++pass) {
        SCOPED_TRACE(testing::Message() << "pass " << pass);
        const auto samples = recorder.samples(restarts[pass], restarts[pass + 1]);
        EXPECT_GT(samples.size(), static_cast<std::size_t>(kRate)) << "the whole bar is heard";
        // The report of a late cycle comes a little after it.
        const auto from = restarts[pass] - 4 * period, to = restarts[pass + 1] + 4 * period;
        EXPECT_LE(silentFrames(samples), recorder.lateFramesBetween(from, to))
            << recorder.xrunsBetween(from, to) << " late cycles reported by the server";
    }
    const auto late = recorder.xruns() - xrunsBefore;
    if (late > 0) std::cout << "the server reported " << late << " late cycles\n";
}
