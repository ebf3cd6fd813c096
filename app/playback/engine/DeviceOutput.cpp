#include "app/playback/engine/DeviceOutput.h"

namespace harmolade::audio {

DeviceOutput::DeviceOutput() : jack_(std::make_unique<JackOutput>()), portAudio_(std::make_unique<PortAudioOutput>()) {}

DeviceOutput::~DeviceOutput() { stop(); }

Result<void> DeviceOutput::start(AudioEngine& engine, double sampleRate) {
    if (isRunning()) return {};
    active_ = nullptr;
    if (jack_->start(engine, sampleRate)) {
        active_ = jack_.get();
        return {};
    }
    auto started = portAudio_->start(engine, sampleRate);
    if (started) active_ = portAudio_.get();
    return started;
}

void DeviceOutput::stop() {
    if (active_) active_->stop();
    active_ = nullptr;
}

double DeviceOutput::hostTime() const { return active_ ? active_->hostTime() : jack_->hostTime(); }

void DeviceOutput::setStreamLostHandler(std::function<void()> handler) {
    jack_->setStreamLostHandler(handler);
    portAudio_->setStreamLostHandler(std::move(handler));
}

}  // namespace harmolade::audio
