// The sound device output on a real sound server: a JACK server with its dummy driver, which runs
// at its own rate only.

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "app/playback/engine/DeviceOutput.h"
#include "tests/app/playback/PlaybackTestSupport.h"
#include "tests/support/DummySoundServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

TEST(SoundServerOutput, StemsAtAnotherRateThanTheServersPlayConvertedToItsRate) {
    DummySoundServer sound(48000);
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();
    TemporaryFolder folder;
    writeSine(folder / "a.caf", 440, 3.0);  // 44.1 kHz, as separated stems are

    auto output = std::make_unique<audio::DeviceOutput>();
    const auto* device = output.get();
    StemPlayer player(std::move(output));
    const auto loaded = player.load({{"a", folder / "a.caf"}});
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(player.engine().sampleRate(), kRate);
    ASSERT_NE(device->jack(), nullptr) << "a JACK server is played through libjack";
    EXPECT_EQ(device->jack()->deviceSampleRate(), 48000);

    player.play();
    EXPECT_TRUE(waitUntil([&] { return player.currentTime() > 0.5; }, 20s)) << player.currentTime();
    EXPECT_TRUE(player.isPlaying());
    player.pause();
    // Again after a stop of the output, as when another song is loaded.
    ASSERT_TRUE(player.load({{"a", folder / "a.caf"}}).ok());
    const double from = player.currentTime();
    player.play();
    EXPECT_TRUE(waitUntil([&] { return player.currentTime() > from + 0.5; }, 20s)) << player.currentTime();
}
