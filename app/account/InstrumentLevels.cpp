/*
 * Estimates how loud each stem is and turns the results into shares of the whole. stemLevel()
 * takes the root mean square of a thin sample of one file, and instrumentLevels() divides each
 * level by their sum. Stems that can't be measured are left out, so the shares of the others still
 * add up to about 1.
 */
#include "app/account/InstrumentLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/audio/StemFile.h"

namespace harmolade {

namespace {

constexpr std::int64_t kEveryNthFrame = 4;
constexpr double kSecondsBetweenReads = 10;

}  // namespace

std::optional<float> stemLevel(const std::filesystem::path& stem) {
    auto reader = StemFileReader::open(stem);
    if (!reader) return std::nullopt;
    const double rate = reader->format().sampleRate;
    // Below one frame a second the chunk would be empty and the position would never move on.
    if (!(rate >= 1)) return std::nullopt;
    const auto chunk = static_cast<std::int64_t>(rate);  // one second
    const std::int64_t length = reader->frameCount();
    const int channels = reader->format().channels;
    if (length <= 0 || channels <= 0) return std::nullopt;
    // Steps from start to start: a 25-second stem is read at 0, 10 and 20 seconds, one second each
    // time.
    const std::int64_t step = std::max(chunk, static_cast<std::int64_t>(kSecondsBetweenReads * rate));

    std::vector<float> buffer(static_cast<std::size_t>(chunk * channels));
    double sumOfSquares = 0;
    std::int64_t samples = 0;
    for (std::int64_t position = 0; position < length; position += step) {
        if (!reader->seek(position)) break;
        const auto read = reader->readInterleaved(buffer.data(), chunk);
        if (!read || *read <= 0) break;  // an error or a file shorter than it said: what was read counts
        const std::int64_t frames = *read;
        for (int channel = 0; channel < channels; ++channel) {
            for (std::int64_t frame = 0; frame < frames; frame += kEveryNthFrame) {
                // Samples are interleaved by frame: in stereo, frame 8 of channel 1 is at 8 * 2 +
                // 1 = 17.
                const float sample = buffer[static_cast<std::size_t>(frame * channels + channel)];
                const float square = sample * sample;
                sumOfSquares += square;
            }
            // Rounded up to match the loop above: 10 frames use frames 0, 4 and 8, and (10 + 3) /
            // 4 is 3.
            samples += (frames + kEveryNthFrame - 1) / kEveryNthFrame;
        }
    }
    if (samples == 0) return std::nullopt;
    return static_cast<float>(std::sqrt(sumOfSquares / static_cast<double>(samples)));
}

std::map<std::string, float> instrumentLevels(const std::map<std::string, std::filesystem::path>& stems) {
    std::map<std::string, float> levels;
    for (const auto& [name, file] : stems)
        if (const auto level = stemLevel(file)) levels[name] = *level;
    float sum = 0;
    for (const auto& [name, level] : levels) sum += level;
    // No measurable stems, or only silent ones, give an empty map instead of a division by zero.
    if (!(sum > 0)) return {};
    // Levels 0.3 and 0.1 become 0.75 and 0.25.
    for (auto& [name, level] : levels) level /= sum;
    return levels;
}

}  // namespace harmolade
