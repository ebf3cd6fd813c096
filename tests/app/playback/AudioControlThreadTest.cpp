#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/playback/engine/AudioControlThread.h"

using namespace harmolade::audio;
using namespace std::chrono_literals;

TEST(AudioControlThread, SettlingWaitsForWhatIsQueuedAndGivesUpOnAStuckDeviceCall) {
    AudioControlThread thread;
    EXPECT_TRUE(thread.settle(2s)) << "nothing queued";

    bool closed = false;
    thread.post([&] {
        std::this_thread::sleep_for(50ms);
        closed = true;
    });
    EXPECT_TRUE(thread.settle(5s));
    EXPECT_TRUE(closed) << "settled only after the queued close";

    // A close stuck in the device's library: the wait ends, and the thread is not taken as wedged.
    std::promise<void> release;
    thread.post([stuck = release.get_future().share()] { stuck.wait(); });
    EXPECT_FALSE(thread.settle(100ms));
    EXPECT_FALSE(thread.wedged());
    release.set_value();
    EXPECT_TRUE(thread.settle(5s));
    EXPECT_EQ(thread.call<int>([] { return 7; }), 7);
}
