// The tuner on a real sound server: a JACK server with its dummy driver, started by the test under a
// name of its own, fed a known tone by a small JACK client (straight into the tuner's input, or into a
// capture channel of the server), and killed while the tuner listens.

#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <jack/jack.h>

#include "app/playback/DeviceCapture.h"
#include "app/playback/TunerEngine.h"
#include "app/playback/TunerReading.h"
#include "app/shell/Scheduler.h"
#include "tests/support/DummySoundServer.h"
#include "tests/support/JackToneClient.h"
#include "tests/support/MainThreadLateness.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

// A tuner listening to the desktop's input as the application's does.
struct ListeningTuner {
    QtScheduler scheduler;
    DeviceCapture* capture = nullptr;
    std::unique_ptr<TunerEngine> engine;

    ListeningTuner() {
        auto device = std::make_unique<DeviceCapture>();
        capture = device.get();
        engine = std::make_unique<TunerEngine>(std::move(device), scheduler);
        engine->start();
    }
    double centsFrom(double frequency) const { return 1200 * std::log2(engine->frequency().value_or(0) / frequency); }
};

std::string tunerPortPattern(const DeviceCapture& capture) { return "^" + capture.jack().portName() + "$"; }

}  // namespace

TEST(SoundServerTuner, AToneIntoTheServersInputReadsAsItsNoteWithinTwoCents) {
    DummySoundServer sound(48000);
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();
    struct ToneCase {
        double frequency;
        int midiNote;
    };
    for (const ToneCase tone : {ToneCase{440.0, 69}, ToneCase{82.41, 40}}) {
        SCOPED_TRACE(tone.frequency);
        ListeningTuner tuner;
        ASSERT_TRUE(tuner.engine->running()) << "the JACK input must open";
        ASSERT_FALSE(tuner.capture->jack().portName().empty()) << "the input is read through JACK";
        JackToneClient source(tone.frequency);
        ASSERT_TRUE(source.ok());
        ASSERT_TRUE(source.connectTo(tunerPortPattern(*tuner.capture)));
        EXPECT_TRUE(waitUntil([&] { return tuner.engine->frequency() && std::abs(tuner.centsFrom(tone.frequency)) <= 2; }, 10s))
            << tuner.engine->frequency().value_or(0);
        EXPECT_EQ(std::lround(TunerReading::midiNote(tuner.engine->frequency().value_or(0))), tone.midiNote);
        tuner.engine->stop();
        EXPECT_FALSE(tuner.engine->running());
    }
}

TEST(SoundServerTuner, TheTunerHearsEveryCaptureChannelOfTheServer) {
    // Beside the dummy driver's capture channels, a loopback pair: what is played into
    // "loopback:playback_1" comes out of "loopback:capture_1", a capture channel as a sound card's input is.
    DummySoundServer sound(48000, {}, {QStringLiteral("-L"), QStringLiteral("1")});
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();
    ListeningTuner tuner;
    ASSERT_TRUE(tuner.engine->running());
    const std::string input = tuner.capture->jack().portName();
    ASSERT_FALSE(input.empty()) << "the input is read through JACK";

    // Once started, the input is connected to each capture channel, and to nothing else.
    jack_client_t* probe = jack_client_open("test-probe", JackNoStartServer, nullptr);
    ASSERT_NE(probe, nullptr);
    std::set<std::string> captureChannels;
    if (const char** ports = jack_get_ports(probe, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput)) {
        for (int i = 0; ports[i]; ++i) captureChannels.insert(ports[i]);
        jack_free(ports);
    }
    EXPECT_EQ(captureChannels, (std::set<std::string>{"system:capture_1", "system:capture_2", "loopback:capture_1"}));
    std::set<std::string> connected;
    if (const char** ports = jack_port_get_all_connections(probe, jack_port_by_name(probe, input.c_str()))) {
        for (int i = 0; ports[i]; ++i) connected.insert(ports[i]);
        jack_free(ports);
    }
    EXPECT_EQ(connected, captureChannels);
    jack_client_close(probe);

    // A tone into a capture channel reads as its note.
    JackToneClient source(440.0);
    ASSERT_TRUE(source.ok());
    ASSERT_TRUE(source.connectTo("^loopback:playback_1$"));
    EXPECT_TRUE(waitUntil([&] { return tuner.engine->frequency() && std::abs(tuner.centsFrom(440.0)) <= 2; }, 10s))
        << tuner.engine->frequency().value_or(0);
    EXPECT_EQ(std::lround(TunerReading::midiNote(tuner.engine->frequency().value_or(0))), 69);
    tuner.engine->stop();
}

TEST(SoundServerTuner, AServerWithoutCaptureChannelsLeavesTheTunerListening) {
    {
        // A server with no capture ports: the tuner's input hears nothing, and says nothing.
        DummySoundServer sound(44100, {QStringLiteral("-C"), QStringLiteral("0")});
        ASSERT_TRUE(sound.running()) << sound.output().toStdString();
        ListeningTuner tuner;
        EXPECT_TRUE(tuner.engine->running());
        spinEvents(1500ms);
        EXPECT_FALSE(tuner.engine->frequency());
    }
}

// In a process of its own: libjack can deadlock opening a client after an earlier client of the
// process saw its server go (a libjack thread stuck in strerror's lock while holding libjack's own).
TEST(SoundServerTuner, WithoutAServerTheInputHasNothingToListenTo) {
    // No server under the name the process uses, and no other device on a test machine: the input
    // reports that there is nothing to listen to.
    qputenv("JACK_DEFAULT_SERVER", "harmolade-test-no-such-server");
    JackCapture capture;
    const auto started = capture.start(TunerEngine::kBlockFrames, [](std::span<const float>, double) {});
    EXPECT_EQ(started.outcome, AudioCapture::Outcome::noDevice) << started.message;
    capture.stop();
    capture.stop();  // twice is harmless
}

TEST(SoundServerTuner, AServerThatDiesWhileTheTunerListensClearsTheReadingWithoutAHang) {
    DummySoundServer sound(48000);
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();
    ListeningTuner tuner;
    ASSERT_TRUE(tuner.engine->running());
    JackToneClient source(196.0);
    ASSERT_TRUE(source.ok());
    ASSERT_TRUE(source.connectTo(tunerPortPattern(*tuner.capture)));
    ASSERT_TRUE(waitUntil([&] { return tuner.engine->frequency().has_value(); }, 10s));

    MainThreadLateness lateness;
    sound.kill();
    // Nothing arrives any more: the reading clears as for silence, and the sheet listens again.
    EXPECT_TRUE(waitUntil([&] { return !tuner.engine->frequency(); }, 3s));
    QElapsedTimer stopping;
    stopping.start();
    tuner.engine->stop();
    EXPECT_LT(stopping.elapsed(), MainThreadLateness::kHangMs);
    EXPECT_LT(lateness.worstMs(), MainThreadLateness::kHangMs);
    // Listening again with the server gone finds nothing, promptly.
    stopping.restart();
    tuner.engine->start();
    EXPECT_LT(stopping.elapsed(), MainThreadLateness::kHangMs);
}
