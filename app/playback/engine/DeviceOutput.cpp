/*
 * Tries JACK first at each start and falls back to PortAudio, then forwards stop and clock calls
 * to whichever started. With neither active, the clock and the device-gone answer come from the
 * JACK output.
 */
#include "app/playback/engine/DeviceOutput.h"

#include "app/playback/engine/AudioControlThread.h"
#include "app/playback/engine/PortAudioLibrary.h"

namespace harmolade::audio {

DeviceOutput::DeviceOutput() : jack_(std::make_unique<JackOutput>()), portAudio_(std::make_unique<PortAudioOutput>()) {}

DeviceOutput::~DeviceOutput() { stop(); }

Result<void> DeviceOutput::start(AudioEngine& engine, double sampleRate) {
    if (isRunning()) return {};
    active_ = nullptr;
    if (jack_->start(engine, sampleRate)) {
        active_ = jack_.get();
        probePortAudioLater();
        return {};
    }
    // Only a known 0 fails at once; -1 (not asked yet) still tries PortAudio, and that start's
    // result becomes the new answer.
    if (probe_->found.load() == 0) {
        probePortAudioLater();
        return makeError("AudioEngine", "No audio output device is available.");
    }
    auto started = portAudio_->start(engine, sampleRate);
    probe_->found.store(started ? 1 : 0);
    if (started) active_ = portAudio_.get();
    return started;
}

void DeviceOutput::probePortAudioLater() {
    // The exchange lets one probe wait at a time. The job holds its own reference to the probe
    // state, so it may finish after this output is destroyed.
    if (probe_->pending.exchange(true)) return;
    AudioControlThread::shared().post([probe = probe_] {
        probe->found.store(portAudioHasOutputDevice() ? 1 : 0);
        probe->pending.store(false);
    });
}

void DeviceOutput::stop() {
    if (active_) active_->stop();
    active_ = nullptr;
}

bool DeviceOutput::deviceGone() const { return !active_ && jack_->deviceGone(); }

double DeviceOutput::hostTime() const { return active_ ? active_->hostTime() : jack_->hostTime(); }

void DeviceOutput::setStreamLostHandler(StreamLostHandler handler) {
    jack_->setStreamLostHandler(handler);
    portAudio_->setStreamLostHandler(std::move(handler));
}

}  // namespace harmolade::audio
