/*
 * Captures the default input with a PortAudio stream whose callback mixes frames into a ring,
 * which the reader thread empties as blocks. start() has the control thread open the stream and
 * waits for the result; stop() only posts the closing and returns. Both tasks hold the Stream by
 * shared pointer, so it outlives this object's own reference for as long as a task needs it.
 */
#include "app/playback/PortAudioCapture.h"

#include <algorithm>
#include <cerrno>

#include <portaudio.h>

#include "app/playback/engine/AudioControlThread.h"
#include "app/playback/engine/PortAudioLibrary.h"
#include "app/playback/engine/RenderGate.h"

namespace harmolade {

namespace {

constexpr double kCaptureRingSeconds = 2;

// ALSA reports a device the user may not open as EACCES or EPERM, negated.
bool isPermissionError(PaError error) {
    // Only this error code says that the host API left details of its own to look up.
    if (error != paUnanticipatedHostError) return false;
    const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
    if (!info) return false;
    // Drops the sign so that both forms match: -13 becomes 13, which is EACCES on Linux.
    const long code = info->errorCode < 0 ? -info->errorCode : info->errorCode;
    return code == EACCES || code == EPERM;
}

AudioCapture::Start captureFailure(PaError error, const char* what) {
    if (isPermissionError(error)) return {AudioCapture::Outcome::permissionDenied, what};
    return {AudioCapture::Outcome::failed, std::string(what) + ": " + Pa_GetErrorText(error)};
}

}  // namespace

// What PortAudio's threads reach: kept alive until the stream is closed on the control thread.
struct PortAudioCapture::Stream {
    PaStream* stream = nullptr;
    // Records that PortAudio was started, so that close() ends it exactly once for a successful
    // start.
    bool initialized = false;
    int channels = 1;
    double rate = 0;
    std::shared_ptr<audio::SampleRing> ring;
    audio::RenderGate gate;

    static int capture(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                       PaStreamCallbackFlags, void* self) {
        auto* s = static_cast<Stream*>(self);
        // The null test comes first, so the gate is not entered on a path that would skip leave().
        // Returning paContinue keeps the stream running even while samples are being dropped.
        if (!input || !s->gate.enter()) return paContinue;
        s->ring->pushMixed(static_cast<const float*>(input), frames, static_cast<std::size_t>(s->channels));
        s->gate.leave();
        return paContinue;
    }

    // Control thread.
    AudioCapture::Start open() {
        // Failures return at once without cleaning up; the caller runs close(), which copes with
        // whichever steps were reached.
        if (const PaError error = audio::initializePortAudio(); error != paNoError)
            return captureFailure(error, "Couldn't start audio input");
        initialized = true;
        const PaDeviceIndex device = Pa_GetDefaultInputDevice();
        const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
        // Written as a negated comparison so that a rate that is not a number is refused too.
        if (!info || info->maxInputChannels < 1 || !(info->defaultSampleRate > 0)) return {AudioCapture::Outcome::noDevice, {}};
        PaStreamParameters input{};
        input.device = device;
        // A device with eight inputs is opened with two, a mono one with one; the callback needs
        // the same count to mix correctly.
        input.channelCount = std::min(info->maxInputChannels, 2);
        input.sampleFormat = paFloat32;
        input.suggestedLatency = info->defaultHighInputLatency;
        channels = input.channelCount;
        rate = info->defaultSampleRate;
        // Sized for mono, after mixing: 88200 samples at a rate of 44100.
        ring = std::make_shared<audio::SampleRing>(static_cast<std::size_t>(rate * kCaptureRingSeconds));
        PaStream* opened = nullptr;
        PaError error = Pa_OpenStream(&opened, &input, nullptr, rate, paFramesPerBufferUnspecified, paClipOff, &capture, this);
        if (error != paNoError) return captureFailure(error, "Couldn't open the audio input");
        stream = opened;
        // Opened before the stream starts, so the first callback's frames are kept.
        gate.open();
        if (error = Pa_StartStream(stream); error != paNoError) {
            gate.close();
            return captureFailure(error, "Couldn't start the audio input");
        }
        return {AudioCapture::Outcome::started, {}};
    }

    // Control thread: the stream and the library go, whatever state the device left them in.
    void close() {
        // The stream must go before the library that owns it. Clearing both fields makes a
        // repeated call do nothing.
        if (stream) {
            Pa_AbortStream(stream);
            Pa_CloseStream(stream);
            stream = nullptr;
        }
        if (initialized) audio::terminatePortAudio();
        initialized = false;
    }
};

PortAudioCapture::~PortAudioCapture() { stop(); }

AudioCapture::Start PortAudioCapture::start(int blockFrames, BlockHandler onBlock) {
    stop();
    auto s = std::make_shared<Stream>();
    const auto started = audio::AudioControlThread::shared().call<Start>([s] {
        auto result = s->open();
        if (result.outcome != Outcome::started) s->close();
        return result;
    });
    // An empty result means the control thread gave no answer, which is different from an answer
    // reporting failure.
    if (!started) return {Outcome::failed, "The audio input doesn't answer."};
    if (started->outcome != Outcome::started) return *started;
    // The reader needs the ring and the rate that open() filled in, so it starts only after
    // success.
    reader_.start(s->ring, blockFrames, s->rate, std::move(onBlock));
    stream_ = std::move(s);
    return *started;
}

void PortAudioCapture::stop() {
    if (!stream_) {
        reader_.stop();
        return;
    }
    auto s = std::move(stream_);
    // The gate closes first so that no new samples enter, then the reader is joined, so the
    // handler has made its last call before stop() returns even though the stream closes later.
    s->gate.close();
    reader_.stop();
    // Stopping a stream whose device died may never return: never on this thread.
    audio::AudioControlThread::shared().post([s] { s->close(); });
}

}  // namespace harmolade
