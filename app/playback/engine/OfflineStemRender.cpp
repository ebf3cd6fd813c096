/*
 * Builds a private engine over an offline output, attaches the stems, and pulls the mix block by
 * block into the sink. The first stem sets the sample rate and the length; a later one at another
 * rate ends the call with an error. Nothing reaches the sink until every file has opened and the
 * engine has started.
 */
#include "app/playback/engine/OfflineStemRender.h"

#include <algorithm>
#include <cmath>

#include "app/playback/engine/AudioEngine.h"
#include "app/playback/engine/OfflineOutput.h"

namespace harmolade::audio {

Result<double> renderStems(const std::vector<std::filesystem::path>& files, const StemRenderSettings& settings,
                           const std::function<void(const float*, std::int64_t)>& sink) {
    if (files.empty()) return makeError("AudioEngine", "No stems to render.");
    // Written as a negation so that NaN fails too; isfinite then rejects infinity.
    if (!(settings.rate > 0) || !std::isfinite(settings.rate)) return makeError("AudioEngine", "The speed must be positive.");
    auto output = std::make_unique<OfflineOutput>();
    // Taken before the move: ownership passes to the engine, but the object stays where it is.
    OfflineOutput& offline = *output;
    AudioEngine engine(std::move(output));
    for (const auto& file : files) {
        auto reader = StemFileReader::open(file);
        if (!reader) return reader.error();
        if (!engine.stems().empty() && reader->format().sampleRate != engine.sampleRate())
            return makeError("AudioEngine", file.filename().string() + " has another sample rate than the first stem.");
        if (engine.stems().empty()) engine.setSampleRate(reader->format().sampleRate);
        engine.attachStem(std::make_unique<StemStream>(std::move(reader).value()));
    }
    const double sampleRate = engine.sampleRate();
    engine.setRate(settings.rate);
    engine.setPitchCents(settings.cents);
    if (auto started = engine.start(); !started) return started.error();

    const auto firstFrames = engine.stems().front()->frameCount();
    // A start past the end clamps to the first stem's length, which leaves no input frames, so the
    // sink is never called.
    const auto startFrame = std::clamp<std::int64_t>(static_cast<std::int64_t>(settings.start * sampleRate), 0, firstFrames);
    std::int64_t inputFrames = firstFrames - startFrame;
    if (settings.seconds) inputFrames = std::min(inputFrames, static_cast<std::int64_t>(*settings.seconds * sampleRate));
    engine.scheduleStems(StemStream::Program{startFrame, firstFrames, -1});
    engine.startStems(engine.hostTime());

    const auto delay = static_cast<std::int64_t>(std::llround(engine.timePitchLatency() * sampleRate));
    // Input frames become output frames here: 44101 at rate 2 give 22050.5, rounded up to 22051 to
    // keep the tail.
    const auto outputFrames = static_cast<std::int64_t>(std::ceil(static_cast<double>(inputFrames) / settings.rate));
    constexpr std::int64_t kBlock = 4096;
    std::vector<float> block(2 * kBlock);
    // The delay's frames are rendered and dropped, which moves the engine on to the mix's first
    // frame.
    for (std::int64_t skipped = 0; skipped < delay;) {
        const auto n = std::min(kBlock, delay - skipped);
        offline.render(block.data(), n);
        skipped += n;
    }
    for (std::int64_t done = 0; done < outputFrames;) {
        const auto n = std::min(kBlock, outputFrames - done);
        offline.render(block.data(), n);
        sink(block.data(), n);
        done += n;
    }
    return sampleRate;
}

}  // namespace harmolade::audio
