// The sound device output on a real sound server: a JACK server with its dummy driver, which runs
// at its own rate only.

#include <chrono>
#include <memory>
#include <string>

#include <jack/jack.h>

#include <gtest/gtest.h>

#include "app/playback/engine/DeviceOutput.h"
#include "app/playback/engine/JackOutput.h"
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

namespace {

// The application's output ports on the server, as another client sees them.
int applicationPorts() {
    jack_client_t* probe = jack_client_open("test-probe", JackNoStartServer, nullptr);
    if (!probe) return -1;
    int count = 0;
    if (const char** ports = jack_get_ports(probe, "^harmolade", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput)) {
        while (ports[count]) ++count;
        jack_free(ports);
    }
    jack_client_close(probe);
    return count;
}

}  // namespace

// Opening a song while another plays: the new song's player takes over the client the last one let
// go, instead of the main thread waiting for one client to close and another to open and activate.
// Before, every song opened made a client of its own (and a reload of the same player another).
TEST(SoundServerOutput, TheNextSongsPlayerTakesOverTheOutputTheLastOneLetGo) {
    DummySoundServer sound(44100);
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();
    TemporaryFolder folder;
    writeSine(folder / "a.caf", 440, 3.0);
    writeSine(folder / "b.caf", 660, 3.0);
    writeSine(folder / "c.caf", 550, 3.0, 0.25F, 48000);  // another rate: converted in the same client

    auto playing = std::make_unique<StemPlayer>(std::make_unique<audio::DeviceOutput>());
    ASSERT_TRUE(playing->load({{"a", folder / "a.caf"}}).ok());
    playing->play();
    ASSERT_TRUE(waitUntil([&] { return playing->currentTime() > 0.3; }, 20s)) << playing->currentTime();
    const auto opened = audio::JackOutput::clientsOpened();

    playing->releaseOutput();
    EXPECT_FALSE(playing->isPlaying());
    auto output = std::make_unique<audio::DeviceOutput>();
    const auto* device = output.get();
    StemPlayer next(std::move(output));
    ASSERT_TRUE(next.load({{"b", folder / "b.caf"}}).ok());
    ASSERT_NE(device->jack(), nullptr);
    EXPECT_EQ(audio::JackOutput::clientsOpened(), opened) << "the next song's player opened a client of its own";
    playing.reset();  // the player that let its output go ends later; the output plays on
    next.play();
    EXPECT_TRUE(waitUntil([&] { return next.currentTime() > 0.5; }, 20s)) << next.currentTime();

    // A reload of the same player keeps its client too, at any rate of the stems.
    next.pause();
    ASSERT_TRUE(next.load({{"c", folder / "c.caf"}}).ok());
    EXPECT_EQ(audio::JackOutput::clientsOpened(), opened);
    EXPECT_EQ(next.engine().sampleRate(), 48000);
    next.play();
    EXPECT_TRUE(waitUntil([&] { return next.currentTime() > 0.5; }, 20s)) << next.currentTime();
    EXPECT_EQ(applicationPorts(), 2);

    // A client nobody takes over is closed after a moment, as when the song screen closes.
    next.releaseOutput();
    EXPECT_TRUE(waitUntil([] { return applicationPorts() == 0; }, 20s)) << applicationPorts() << " ports left";
}
