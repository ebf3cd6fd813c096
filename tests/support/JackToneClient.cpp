/*
 * Plays a steady sine into JACK: the constructor opens a client, works out the phase step and
 * registers a port, and once activated JACK calls process() to fill each buffer. connectTo() then
 * routes the port to an input. Step and port are set before activation because process() reads
 * them without a lock.
 */
#include "tests/support/JackToneClient.h"

#include <cmath>
#include <numbers>
#include <cerrno>
#include <thread>

#include <jack/jack.h>

namespace harmolade::test {

namespace {
void markToneServerGone(jack_status_t, const char*, void* gone) { static_cast<std::atomic<bool>*>(gone)->store(true); }
}  // namespace

JackToneClient::JackToneClient(double frequency, float amplitude) : amplitude_(amplitude) {
    client_ = jack_client_open("test-tone", JackNoStartServer, nullptr);
    if (!client_) return;
    // Radians per frame: 440 Hz at 48000 frames a second gives about 0.0576.
    step_ = 2 * std::numbers::pi * frequency / jack_get_sample_rate(client_);
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &JackToneClient::process, this);
    jack_on_info_shutdown(client_, &markToneServerGone, &serverGone_);
    if (!port_ || jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackToneClient::~JackToneClient() {
    // Closing a client whose server was killed crashes inside libjack: a test's client is left.
    if (client_ && !serverGone_) jack_client_close(client_);
}

int JackToneClient::process(unsigned frames, void* self) {
    auto* tone = static_cast<JackToneClient*>(self);
    auto* out = static_cast<float*>(jack_port_get_buffer(tone->port_, frames));
    for (unsigned i = 0; i < frames; ++i) {
        out[i] = tone->amplitude_ * static_cast<float>(std::sin(tone->phase_));
        // Carrying the phase over between calls joins the buffers without a click; wrapping it at
        // a full turn keeps its precision on long runs.
        tone->phase_ = std::fmod(tone->phase_ + tone->step_, 2 * std::numbers::pi);
    }
    return 0;
}

bool JackToneClient::connectTo(const std::string& pattern, std::chrono::milliseconds timeout) {
    if (!client_) return false;
    const auto until = std::chrono::steady_clock::now() + timeout;
    // Tries at least once, even with a zero timeout.
    do {
        if (const char** ports = jack_get_ports(client_, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput)) {
            const int connected = jack_connect(client_, jack_port_name(port_), ports[0]);
            jack_free(ports);
            // EEXIST means the two ports were connected already, which serves the caller as well.
            if (connected == 0 || connected == EEXIST) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

}  // namespace harmolade::test
