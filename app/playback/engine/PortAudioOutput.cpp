#include "app/playback/engine/PortAudioOutput.h"

#include <chrono>
#include <string>

#include <portaudio.h>

#include "app/playback/engine/AudioEngine.h"

namespace harmolade::audio {

namespace {

constexpr const char* kDomain = "AudioEngine";
constexpr unsigned long kFramesPerBuffer = 512;
constexpr std::int64_t kConvertedBlockFrames = 512;  // engine frames rendered at a time when converting

Error portAudioError(const std::string& what, PaError error) {
    return makeError(kDomain, what + ": " + Pa_GetErrorText(error));
}

}  // namespace

struct PortAudioOutput::Callbacks {
    static int render(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* times,
                      PaStreamCallbackFlags, void* self) {
        auto* driver = static_cast<PortAudioOutput*>(self);
        double host = times ? times->outputBufferDacTime : 0;
        if (host <= 0) host = driver->hostTime();
        if (driver->converter_)
            driver->converter_->fill(static_cast<float*>(output), static_cast<std::int64_t>(frames), host);
        else
            driver->engine_->render(static_cast<float*>(output), static_cast<std::int64_t>(frames), host);
        return paContinue;
    }

    static void finished(void* self) {
        auto* driver = static_cast<PortAudioOutput*>(self);
        if (driver->stopping_) return;
        // The stream ended without being asked to: the device went away or changed.
        std::lock_guard lock(driver->handlerMutex_);
        if (driver->onStreamLost_) driver->onStreamLost_();
    }
};

PortAudioOutput::~PortAudioOutput() {
    stop();
    if (initialized_) Pa_Terminate();
}

Result<void> PortAudioOutput::start(AudioEngine& engine, double sampleRate) {
    if (stream_) return {};
    if (!initialized_) {
        if (const PaError error = Pa_Initialize(); error != paNoError)
            return portAudioError("Couldn't start audio output", error);
        initialized_ = true;
    }
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice) {
        // PortAudio lists devices only when it starts: start afresh next time, to find one plugged in since.
        Pa_Terminate();
        initialized_ = false;
        return makeError(kDomain, "No audio output device is available.");
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = 2;
    parameters.sampleFormat = paFloat32;
    parameters.suggestedLatency = info ? info->defaultLowOutputLatency : 0.02;
    engine_ = &engine;
    const double ownRate = info ? info->defaultSampleRate : 0;
    const bool canConvert = ownRate > 0 && ownRate != sampleRate;
    double deviceRate = sampleRate;
    // JACK runs at its server's rate only, and some ALSA hardware at a few rates.
    if (canConvert && Pa_IsFormatSupported(nullptr, &parameters, sampleRate) == paInvalidSampleRate)
        deviceRate = ownRate;
    PaStream* stream = nullptr;
    PaError error = Pa_OpenStream(&stream, nullptr, &parameters, deviceRate, kFramesPerBuffer, paNoFlag,
                                  &Callbacks::render, this);
    if (error == paInvalidSampleRate && canConvert && deviceRate == sampleRate) {
        deviceRate = ownRate;
        error = Pa_OpenStream(&stream, nullptr, &parameters, deviceRate, kFramesPerBuffer, paNoFlag,
                              &Callbacks::render, this);
    }
    if (error != paNoError) return portAudioError("Couldn't open the audio output", error);
    deviceRate_ = deviceRate;
    converter_.reset();
    if (deviceRate != sampleRate) {
        converter_ = std::make_unique<RateConvertingPull>(
            sampleRate, deviceRate, kConvertedBlockFrames,
            [&engine](float* interleaved, std::int64_t frames, double hostTime) { engine.render(interleaved, frames, hostTime); });
    }
    Pa_SetStreamFinishedCallback(stream, &Callbacks::finished);
    stopping_ = false;
    error = Pa_StartStream(stream);
    if (error != paNoError) {
        Pa_CloseStream(stream);
        converter_.reset();
        return portAudioError("Couldn't start the audio output", error);
    }
    stream_ = stream;
    return {};
}

void PortAudioOutput::stop() {
    if (!stream_) return;
    stopping_ = true;
    Pa_StopStream(stream_);  // waits for the callback to return
    Pa_CloseStream(stream_);
    stream_ = nullptr;
    converter_.reset();
}

double PortAudioOutput::hostTime() const {
    if (stream_) {
        const double now = Pa_GetStreamTime(stream_);
        if (now > 0) return now;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void PortAudioOutput::setStreamLostHandler(std::function<void()> handler) {
    std::lock_guard lock(handlerMutex_);
    onStreamLost_ = std::move(handler);
}

}  // namespace harmolade::audio
