#include "app/playback/PortAudioCapture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include <portaudio.h>

namespace harmolade {

namespace {

// ALSA reports a device the user may not open as EACCES or EPERM, negated.
bool isPermissionError(PaError error) {
    if (error != paUnanticipatedHostError) return false;
    const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
    if (!info) return false;
    const long code = info->errorCode < 0 ? -info->errorCode : info->errorCode;
    return code == EACCES || code == EPERM;
}

AudioCapture::Start failure(PaError error, const char* what) {
    if (isPermissionError(error)) return {AudioCapture::Outcome::permissionDenied, what};
    return {AudioCapture::Outcome::failed, std::string(what) + ": " + Pa_GetErrorText(error)};
}

}  // namespace

PortAudioCapture::~PortAudioCapture() { stop(); }

AudioCapture::Start PortAudioCapture::start(int blockFrames, BlockHandler onBlock) {
    stop();
    if (const PaError error = Pa_Initialize(); error != paNoError) return failure(error, "Couldn't start audio input");
    initialized_ = true;
    const PaDeviceIndex device = Pa_GetDefaultInputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info || info->maxInputChannels < 1 || !(info->defaultSampleRate > 0)) {
        stop();
        return {Outcome::noDevice, {}};
    }
    PaStreamParameters input{};
    input.device = device;
    input.channelCount = 1;
    input.sampleFormat = paFloat32;
    input.suggestedLatency = info->defaultHighInputLatency;
    const double sampleRate = info->defaultSampleRate;
    PaStream* stream = nullptr;
    PaError error = Pa_OpenStream(&stream, &input, nullptr, sampleRate, paFramesPerBufferUnspecified, paClipOff,
                                  nullptr, nullptr);
    if (error != paNoError) {
        const auto started = failure(error, "Couldn't open the audio input");
        stop();
        return started;
    }
    stream_ = stream;
    if (error = Pa_StartStream(stream); error != paNoError) {
        const auto started = failure(error, "Couldn't start the audio input");
        stop();
        return started;
    }
    stopping_ = false;
    reader_ = std::thread([this, blockFrames, sampleRate, onBlock = std::move(onBlock)] { read(blockFrames, sampleRate, onBlock); });
    return {Outcome::started, {}};
}

void PortAudioCapture::read(int blockFrames, double sampleRate, BlockHandler onBlock) {
    std::vector<float> block(static_cast<std::size_t>(blockFrames));
    long filled = 0;
    while (!stopping_) {
        // Only what is there, so that a stop never waits on a device that has gone quiet.
        const long available = Pa_GetStreamReadAvailable(stream_);
        if (available < 0) break;  // the device went away
        if (available == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const long count = std::min<long>(available, blockFrames - filled);
        const PaError error = Pa_ReadStream(stream_, block.data() + filled, static_cast<unsigned long>(count));
        if (error != paNoError && error != paInputOverflowed) break;
        filled += count;
        if (filled == blockFrames) {
            onBlock(block, sampleRate);
            filled = 0;
        }
    }
}

void PortAudioCapture::stop() {
    stopping_ = true;
    if (reader_.joinable()) reader_.join();
    if (stream_) {
        Pa_StopStream(stream_);
        Pa_CloseStream(stream_);
        stream_ = nullptr;
    }
    if (initialized_) {
        Pa_Terminate();
        initialized_ = false;
    }
}

}  // namespace harmolade
