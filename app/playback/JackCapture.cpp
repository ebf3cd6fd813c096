/*
 * Records from a JACK server by joining two threads through a ring: the process callback pushes
 * samples in, and the reader thread takes them out as blocks. start() builds a Connection and
 * stores it only once everything has succeeded, so a null connection_ means not started. stop()
 * shuts the gate, joins the reader, then hands the client over to be closed later.
 */
#include "app/playback/JackCapture.h"

#include <jack/jack.h>

#include "app/playback/engine/JackServer.h"
#include "app/playback/engine/RenderGate.h"

namespace harmolade {

namespace {
constexpr double kRingSeconds = 2;
}

// What libjack's threads reach: kept alive until the client is closed.
struct JackCapture::Connection {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::shared_ptr<audio::SampleRing> ring;
    audio::RenderGate gate;
    std::shared_ptr<std::atomic<bool>> serverGone = std::make_shared<std::atomic<bool>>(false);

    static void shutdown(jack_status_t, const char*, void* self) { static_cast<Connection*>(self)->serverGone->store(true); }

    static int process(jack_nframes_t frames, void* self) {
        auto* c = static_cast<Connection*>(self);
        // Once the gate is closed the callback touches neither port nor ring; each successful
        // enter() needs its leave().
        if (!c->gate.enter()) return 0;
        const auto* in = static_cast<const float*>(jack_port_get_buffer(c->port, frames));
        c->ring->push(in, frames);
        c->gate.leave();
        return 0;
    }
};

JackCapture::~JackCapture() { stop(); }

AudioCapture::Start JackCapture::start(int blockFrames, BlockHandler onBlock) {
    stop();
    jack_client_t* client = audio::openJackClient(kClientName);
    if (!client) return {Outcome::noDevice, {}};
    auto c = std::make_shared<Connection>();
    c->client = client;
    const double rate = jack_get_sample_rate(client);
    c->port = jack_port_register(client, kPortName, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (!c->port || !(rate > 0)) {
        audio::closeJackClientLater(client);
        return {Outcome::failed, "Couldn't make the JACK input port"};
    }
    // Two seconds of mono samples: 96000 at a rate of 48000.
    c->ring = std::make_shared<audio::SampleRing>(static_cast<std::size_t>(rate * kRingSeconds));
    jack_set_process_callback(client, &Connection::process, c.get());
    jack_on_info_shutdown(client, &Connection::shutdown, c.get());
    // Opened before activation, so the first callbacks already deliver.
    c->gate.open();
    if (jack_activate(client) != 0) {
        c->gate.close();
        audio::closeJackClientLater(client);
        return {Outcome::failed, "Couldn't start the JACK input"};
    }
    // Every capture port of the server into the one input: JACK sums what is connected.
    if (const char** sources = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput)) {
        // A capture port is an output from the clients' side, hence the output flag above. JACK
        // connects only ports of an active client, so this follows jack_activate, and the list
        // ends with a null entry.
        for (int i = 0; sources[i]; ++i) jack_connect(client, sources[i], jack_port_name(c->port));
        jack_free(sources);
    }
    reader_.start(c->ring, blockFrames, rate, std::move(onBlock));
    connection_ = std::move(c);
    return {Outcome::started, {}};
}

void JackCapture::stop() {
    if (!connection_) {
        reader_.stop();
        return;
    }
    auto c = std::move(connection_);
    c->gate.close();
    reader_.stop();
    jack_client_t* client = c->client;
    // Copied out first because c itself is moved away in the call below. Passing c along keeps the
    // Connection alive for callbacks until the client is closed.
    auto gone = c->serverGone;
    audio::closeJackClientLater(client, std::move(gone), std::move(c));
}

std::string JackCapture::portName() const {
    return connection_ ? std::string(jack_port_name(connection_->port)) : std::string();
}

}  // namespace harmolade
