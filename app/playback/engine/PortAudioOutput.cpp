/*
 * Opens a two-channel float stream on the default device and feeds it from the engine, directly or
 * through a rate converter. start() has the control thread run Stream::open(), then registers the
 * lost-stream handler and the liveness watch. From then on PortAudio calls render(), which passes
 * the gate before it touches the engine. stop() shuts that gate first and posts Stream::close()
 * for later, so shared ownership of the Stream has to outlast the PortAudioOutput's own pointer.
 */
#include "app/playback/engine/PortAudioOutput.h"

#include <algorithm>
#include <chrono>
#include <string>

#include <portaudio.h>

#include "app/playback/engine/AudioControlThread.h"
#include "app/playback/engine/AudioEngine.h"
#include "app/playback/engine/OutputLiveness.h"
#include "app/playback/engine/PortAudioLibrary.h"
#include "app/playback/engine/RateConvertingPull.h"
#include "app/playback/engine/RealTimePriority.h"
#include "app/playback/engine/RenderGate.h"

namespace harmolade::audio {

namespace {

constexpr const char* kPortAudioOutputDomain = "AudioEngine";
constexpr unsigned long kFramesPerBuffer = 512;
constexpr std::int64_t kConvertedBlockFrames = 512;  // engine frames rendered at a time when converting

std::string portAudioError(const std::string& what, PaError error) { return what + ": " + Pa_GetErrorText(error); }

}  // namespace

// What PortAudio's threads reach: kept alive until the stream is closed on the control thread.
struct PortAudioOutput::Stream {
    PaStream* stream = nullptr;
    bool initialized = false;
    AudioEngine* engine = nullptr;
    double rate = 0;
    // Null when the device runs at the engine's rate; render() then calls the engine directly.
    std::unique_ptr<RateConvertingPull> converter;
    RenderGate gate;
    OutputLiveness liveness;
    bool askedForPriority = false;  // by the callback thread, once

    // Control thread: the stream and the library go, whatever state the device left them in.
    void close() {
        // Copes with an open() that stopped at any step: without a stream only the library is
        // ended, and without a successful initialize nothing is. Clearing both fields makes a
        // second call harmless.
        if (stream) {
            Pa_AbortStream(stream);
            Pa_CloseStream(stream);
            stream = nullptr;
        }
        if (initialized) terminatePortAudio();
        initialized = false;
    }

    // Control thread. Empty when the stream runs, else why not.
    std::string open(double sampleRate) {
        if (const PaError error = initializePortAudio(); error != paNoError)
            return portAudioError("Couldn't start audio output", error);
        initialized = true;
        const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
        if (device == paNoDevice) return "No audio output device is available.";
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        PaStreamParameters parameters{};
        parameters.device = device;
        parameters.channelCount = 2;
        parameters.sampleFormat = paFloat32;
        parameters.suggestedLatency = info ? info->defaultLowOutputLatency : 0.02;
        const double ownRate = info ? info->defaultSampleRate : 0;
        // A fallback rate exists only if the device names one that differs from the engine's. For
        // an engine at 44100 and a device at 48000, a refusal of 44100 in the query below selects
        // 48000 before anything is opened.
        const bool canConvert = ownRate > 0 && ownRate != sampleRate;
        double deviceRate = sampleRate;
        // Some ALSA hardware runs at a few rates only.
        if (canConvert && Pa_IsFormatSupported(nullptr, &parameters, sampleRate) == paInvalidSampleRate) deviceRate = ownRate;
        PaError error = Pa_OpenStream(&stream, nullptr, &parameters, deviceRate, kFramesPerBuffer, paNoFlag, &render, this);
        // The query can pass and the open still refuse the rate. The last condition keeps a rate
        // that already was the device's own from being tried twice.
        if (error == paInvalidSampleRate && canConvert && deviceRate == sampleRate) {
            deviceRate = ownRate;
            error = Pa_OpenStream(&stream, nullptr, &parameters, deviceRate, kFramesPerBuffer, paNoFlag, &render, this);
        }
        if (error != paNoError) {
            // close() must not abort or close a stream that never opened.
            stream = nullptr;
            return portAudioError("Couldn't open the audio output", error);
        }
        rate = deviceRate;
        if (deviceRate != sampleRate) {
            // The converter has to exist before the stream starts, because the callback reads it
            // without a lock. It asks the engine for blocks at the engine's rate, whatever number
            // of frames the device wants.
            AudioEngine* target = engine;
            converter = std::make_unique<RateConvertingPull>(
                sampleRate, deviceRate, kConvertedBlockFrames,
                [target](float* interleaved, std::int64_t frames, double hostTime) { target->render(interleaved, frames, hostTime); });
        }
        // One callback period in seconds: 512 frames at 48000 are about 10.7 ms.
        liveness.fitToPeriod(kFramesPerBuffer / deviceRate);
        Pa_SetStreamFinishedCallback(stream, &finished);
        // Opened before the start, since the first callback may come before Pa_StartStream
        // returns.
        gate.open();
        if (error = Pa_StartStream(stream); error != paNoError) {
            gate.close();
            return portAudioError("Couldn't start the audio output", error);
        }
        return {};
    }

    static int render(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* times,
                      PaStreamCallbackFlags, void* self) {
        auto* s = static_cast<Stream*>(self);
        auto* out = static_cast<float*>(output);
        // With the gate shut the engine may already be gone, so only silence is written, two
        // values per frame. The stream goes on until the control thread aborts it.
        if (!s->gate.enter()) {
            std::fill_n(out, 2 * frames, 0.0F);
            return paContinue;
        }
        if (!s->askedForPriority) {
            s->askedForPriority = true;  // PortAudio's own callback thread runs real-time only where asked for
            // The stem reader is told the priority actually obtained: if this thread got 20, the
            // reader goes down to 19 at most.
            s->engine->prefetcher().keepBelow(takeRealTimePriority(kRenderPriority));
        }
        s->liveness.beat();
        // Some host APIs leave this time stamp at zero; the stream's current time is on the same
        // clock.
        double host = times ? times->outputBufferDacTime : 0;
        if (host <= 0) host = Pa_GetStreamTime(s->stream);
        if (s->converter)
            s->converter->fill(out, static_cast<std::int64_t>(frames), host);
        else
            s->engine->render(out, static_cast<std::int64_t>(frames), host);
        // Needed after every successful enter(): close() waits for as long as the state says a
        // render is running.
        s->gate.leave();
        return paContinue;
    }

    // The stream ended without being asked to (ALSA says so; JACK would not).
    static void finished(void* self) {
        static_cast<Stream*>(self)->liveness.reportLost("the audio device ended the stream");
    }
};

PortAudioOutput::~PortAudioOutput() { stop(); }

Result<void> PortAudioOutput::start(AudioEngine& engine, double sampleRate) {
    // Starting again while started succeeds without looking at the engine or rate passed in.
    if (stream_) return {};
    auto s = std::make_shared<Stream>();
    s->engine = &engine;
    auto& control = AudioControlThread::shared();
    const auto failure = control.call<std::string>([s, sampleRate] {
        auto why = s->open(sampleRate);
        // Undoes whatever part of open() succeeded, on the same thread.
        if (!why.empty()) s->close();
        return why;
    });
    // No result means the control thread gave no answer; a non-empty string is open()'s own
    // reason.
    if (!failure) return makeError(kPortAudioOutputDomain, "The audio output doesn't answer.");
    if (!failure->empty()) return makeError(kPortAudioOutputDomain, *failure);
    {
        std::lock_guard lock(handlerMutex_);
        s->liveness.setHandler(onStreamLost_);
    }
    // This pointer refers to the liveness member but shares ownership of the whole Stream, so the
    // member cannot vanish under whoever holds it.
    OutputLiveness::watch(std::shared_ptr<OutputLiveness>(s, &s->liveness));
    stream_ = std::move(s);
    return {};
}

void PortAudioOutput::stop() {
    if (!stream_) return;
    // Moving the pointer out makes isRunning() false at once and leaves this function holding the
    // Stream until the posted task takes its share.
    auto s = std::move(stream_);
    // Waits for a render in progress; after this the callback no longer reaches the engine.
    s->gate.close();
    s->liveness.stopWatching();
    // Stopping a stream whose device died may never return: never on this thread.
    AudioControlThread::shared().post([s] { s->close(); });
}

double PortAudioOutput::hostTime() const {
    // The stream's clock when it has one (the callback's time stamps use it); read without waiting.
    if (stream_ && stream_->stream) {
        const double now = Pa_GetStreamTime(stream_->stream);
        if (now > 0) return now;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void PortAudioOutput::setStreamLostHandler(StreamLostHandler handler) {
    std::lock_guard lock(handlerMutex_);
    // Kept for later starts as well as handed to a stream that is already running.
    onStreamLost_ = std::move(handler);
    if (stream_) stream_->liveness.setHandler(onStreamLost_);
}

double PortAudioOutput::deviceSampleRate() const { return stream_ ? stream_->rate : 0; }

}  // namespace harmolade::audio
