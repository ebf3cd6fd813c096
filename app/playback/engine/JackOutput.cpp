#include "app/playback/engine/JackOutput.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

#include <jack/jack.h>

#include "app/playback/engine/AudioControlThread.h"
#include "app/playback/engine/AudioEngine.h"
#include "app/playback/engine/JackServer.h"
#include "app/playback/engine/OutputLiveness.h"
#include "app/playback/engine/RateConvertingPull.h"
#include "app/playback/engine/RealTimePriority.h"
#include "app/playback/engine/RenderGate.h"

namespace harmolade::audio {

namespace {
constexpr const char* kJackOutputDomain = "AudioEngine";
constexpr std::int64_t kChunkFrames = 1024;  // rendered at a time, whatever the server's period
}  // namespace

// What libjack's threads reach: kept alive until the client is closed, after the output may be gone.
struct JackOutput::Connection {
    jack_client_t* client = nullptr;
    jack_port_t* ports[2] = {nullptr, nullptr};
    AudioEngine* engine = nullptr;
    double rate = 0;
    std::unique_ptr<RateConvertingPull> converter;
    std::vector<float> interleaved = std::vector<float>(2 * kChunkFrames);
    std::shared_ptr<std::atomic<std::uint64_t>> framesPlayed;
    RenderGate gate;
    OutputLiveness liveness;
    std::shared_ptr<std::atomic<bool>> serverGone = std::make_shared<std::atomic<bool>>(false);
    bool askedForPriority = false;  // by the process thread, once
    // For the log, when the stream counts as lost: how long renders took at most, and since when.
    std::atomic<std::int64_t> longestRenderNs{0};
    std::atomic<std::int64_t> renders{0};

    static int process(jack_nframes_t frames, void* self) {
        auto* c = static_cast<Connection*>(self);
        auto* left = static_cast<float*>(jack_port_get_buffer(c->ports[0], frames));
        auto* right = static_cast<float*>(jack_port_get_buffer(c->ports[1], frames));
        if (!c->gate.enter()) {
            std::fill_n(left, frames, 0.0F);
            std::fill_n(right, frames, 0.0F);
            return 0;
        }
        if (!c->askedForPriority) {
            // A server that does not run real-time (or a user it would not give it) leaves its clients'
            // threads ordinary ones, which a busy machine keeps waiting past their cycles.
            c->askedForPriority = true;
            c->engine->prefetcher().keepBelow(takeRealTimePriority(kRenderPriority));
        }
        c->liveness.beat();
        const auto began = std::chrono::steady_clock::now();
        // Heard one period after this cycle. Taken from the clock that starts are asked on, not from the
        // server's cycle estimate: a server that runs late (a busy machine) keeps an estimate that lags
        // that clock by as much as it was late, and every start would come that much late.
        double host = static_cast<double>(jack_get_time()) * 1e-6 + static_cast<double>(frames) / c->rate;
        for (jack_nframes_t done = 0; done < frames;) {
            const auto n = std::min<std::int64_t>(kChunkFrames, frames - done);
            float* out = c->interleaved.data();
            if (c->converter)
                c->converter->fill(out, n, host);
            else
                c->engine->render(out, n, host);
            for (std::int64_t i = 0; i < n; ++i) {
                left[done + i] = out[2 * i];
                right[done + i] = out[2 * i + 1];
            }
            done += static_cast<jack_nframes_t>(n);
            host += static_cast<double>(n) / c->rate;
        }
        c->framesPlayed->fetch_add(frames, std::memory_order_relaxed);
        const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began).count();
        if (took > c->longestRenderNs.load(std::memory_order_relaxed)) c->longestRenderNs.store(took, std::memory_order_relaxed);
        c->renders.fetch_add(1, std::memory_order_relaxed);
        c->gate.leave();
        return 0;
    }

    static void shutdown(jack_status_t status, const char* reason, void* self) {
        // On a libjack thread: only hand the news on.
        auto* c = static_cast<Connection*>(self);
        c->serverGone->store(true);
        c->liveness.reportLost("the JACK server closed the output's client (" + std::string(reason ? reason : "no reason given") +
                               ", status " + std::to_string(static_cast<int>(status)) + ")");
    }

    std::string detail() const {
        return std::to_string(renders.load(std::memory_order_relaxed)) + " renders, the longest " +
               std::to_string(longestRenderNs.load(std::memory_order_relaxed) / 1'000'000) + " ms";
    }
};

// A client whose output stopped without a loss is kept running, silent, for a moment: the next output
// to start (the next song's, which opens as the last one closes) takes it over instead of the main
// thread waiting on the server twice, for one client to close and another to open and activate.
namespace {

constexpr std::chrono::seconds kSpareLife{2};

struct SpareClient {
    std::mutex mutex;
    std::shared_ptr<JackOutput::Connection> connection;
    std::string server;  // the server it belongs to (the environment's name when it was kept)
    std::chrono::steady_clock::time_point until;
};

// Never destroyed: libjack's threads may still call a spare's process callback while the process ends.
SpareClient& spare() {
    static auto* slot = new SpareClient;
    return *slot;
}

std::string serverName() {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name ? std::string(name) : std::string();
}

std::atomic<std::uint64_t> openedClients{0};

// Closed like any stopped client: on the control thread, or left for good when its server died.
void closeClient(std::shared_ptr<JackOutput::Connection> c) {
    jack_client_t* client = c->client;
    auto gone = c->serverGone;
    closeJackClientLater(client, std::move(gone), std::move(c));
}

void keepAsSpare(std::shared_ptr<JackOutput::Connection> c) {
    // On the control thread, where clients are closed: a spare nobody took goes after its time.
    static const bool watched = [] {
        AudioControlThread::shared().addWatch([] {
            SpareClient& slot = spare();
            std::shared_ptr<JackOutput::Connection> expired;
            {
                std::lock_guard lock(slot.mutex);
                if (slot.connection && std::chrono::steady_clock::now() >= slot.until) expired = std::move(slot.connection);
            }
            if (expired) closeClient(std::move(expired));
        });
        return true;
    }();
    (void)watched;
    SpareClient& slot = spare();
    std::shared_ptr<JackOutput::Connection> older;
    {
        std::lock_guard lock(slot.mutex);
        older = std::exchange(slot.connection, std::move(c));
        slot.server = serverName();
        slot.until = std::chrono::steady_clock::now() + kSpareLife;
    }
    if (older) closeClient(std::move(older));
}

// The spare client, when it belongs to the server this output would open one on and still plays.
std::shared_ptr<JackOutput::Connection> takeSpare() {
    SpareClient& slot = spare();
    std::shared_ptr<JackOutput::Connection> c;
    {
        std::lock_guard lock(slot.mutex);
        if (!slot.connection || slot.server != serverName()) return nullptr;  // another server's waits out its time
        c = std::move(slot.connection);
    }
    if (c->serverGone->load() || c->liveness.reportedLost()) {
        closeClient(std::move(c));
        return nullptr;
    }
    return c;
}

}  // namespace

JackOutput::~JackOutput() { stop(); }

std::uint64_t JackOutput::clientsOpened() { return openedClients.load(); }

Result<void> JackOutput::start(AudioEngine& engine, double sampleRate) {
    if (connection_) return {};
    if (auto c = takeSpare()) {
        bind(c, engine, sampleRate);
        c->liveness.rearm();
        c->gate.open();
        adopt(std::move(c));
        return {};
    }
    std::string failure;
    jack_client_t* client = openJackClient(kJackClientName, &failure);
    if (!client) return makeError(kJackOutputDomain, failure);
    openedClients.fetch_add(1);
    auto c = std::make_shared<Connection>();
    c->client = client;
    c->rate = jack_get_sample_rate(client);
    c->ports[0] = jack_port_register(client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    c->ports[1] = jack_port_register(client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (!c->ports[0] || !c->ports[1] || !(c->rate > 0)) {
        closeJackClientLater(client);
        return makeError(kJackOutputDomain, "Couldn't make the JACK output ports");
    }
    bind(c, engine, sampleRate);
    c->liveness.fitToPeriod(jack_get_buffer_size(client) / c->rate);
    c->liveness.setDetail([raw = c.get()] { return raw->detail(); });
    // The server tells the client when it drops it (the shutdown notice): a silent callback meanwhile
    // is a late one (a busy machine kept this thread or the server from running), and waited for.
    c->liveness.waitOutLateness();
    jack_set_process_callback(client, &Connection::process, c.get());
    jack_on_info_shutdown(client, &Connection::shutdown, c.get());
    c->gate.open();
    if (jack_activate(client) != 0) {
        c->gate.close();
        closeJackClientLater(client);
        return makeError(kJackOutputDomain, "Couldn't start the JACK output");
    }
    // To the server's speakers, left and right; a server without any still plays (to nothing).
    // Connecting waits for the server to redo its graph, a tenth of a second or more: done on the
    // control thread, ahead of any close of this client queued there.
    AudioControlThread::shared().post([c] {
        if (c->serverGone->load()) return;
        const char** playback = jack_get_ports(c->client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
        if (!playback) return;
        for (int i = 0; i < 2 && playback[i]; ++i) jack_connect(c->client, jack_port_name(c->ports[i]), playback[i]);
        if (playback[0] && !playback[1]) jack_connect(c->client, jack_port_name(c->ports[1]), playback[0]);
        jack_free(playback);
    });
    adopt(std::move(c));
    return {};
}

// What the process callback renders, set while its gate is closed.
void JackOutput::bind(const std::shared_ptr<Connection>& c, AudioEngine& engine, double sampleRate) {
    c->engine = &engine;
    c->framesPlayed = framesPlayed_;
    c->askedForPriority = false;  // this engine's prefetcher is kept below the render thread too
    c->converter.reset();
    if (c->rate != sampleRate) {
        c->converter = std::make_unique<RateConvertingPull>(
            sampleRate, c->rate, kChunkFrames,
            [&engine](float* interleaved, std::int64_t frames, double hostTime) { engine.render(interleaved, frames, hostTime); });
    }
    std::lock_guard lock(handlerMutex_);
    c->liveness.setHandler(onStreamLost_);
}

void JackOutput::adopt(std::shared_ptr<Connection> c) {
    serverWentAway_ = false;
    OutputLiveness::watch(std::shared_ptr<OutputLiveness>(c, &c->liveness));
    connection_ = std::move(c);
}

void JackOutput::stop() {
    if (!connection_) return;
    auto c = std::move(connection_);
    serverWentAway_ = c->serverGone->load();
    c->gate.close();
    c->liveness.stopWatching();
    // The connection lives on until its client is closed: libjack may still call it until then.
    if (!serverWentAway_ && !c->liveness.reportedLost())
        keepAsSpare(std::move(c));
    else
        closeClient(std::move(c));
}

double JackOutput::hostTime() const { return static_cast<double>(jack_get_time()) * 1e-6; }

void JackOutput::setStreamLostHandler(StreamLostHandler handler) {
    std::lock_guard lock(handlerMutex_);
    onStreamLost_ = std::move(handler);
    if (connection_) connection_->liveness.setHandler(onStreamLost_);
}

double JackOutput::deviceSampleRate() const { return connection_ ? connection_->rate : 0; }

std::string JackOutput::clientName() const {
    return connection_ ? std::string(jack_get_client_name(connection_->client)) : std::string();
}

}  // namespace harmolade::audio
