/*
 * Turns interleaved blocks of an audio file into mono samples handed one at a time to a sink. Both
 * public ways of reading, into a new vector or added onto an existing one, run through the same
 * streaming loop and differ only in their sink. The loop seeks first, then reads until the wanted
 * count is reached or the data stops, and its return value is the number of frames really
 * delivered.
 */
#include "core/alignment/MonoStemReader.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>

namespace harmolade {

namespace {

constexpr std::int64_t blockFrames = 16384;

}  // namespace

std::optional<MonoStemReader> MonoStemReader::open(const std::filesystem::path& path) {
    auto file = StemFileReader::open(path);
    if (!file) return std::nullopt;
    const StemFormat& format = file->format();
    // Written as a negated comparison so that a NaN sample rate is turned away too.
    if (format.channels < 1 || !(format.sampleRate > 0) || !std::isfinite(format.sampleRate)) return std::nullopt;
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
    // An unknown size becomes 0, which merely means that read() reserves nothing in advance.
    return MonoStemReader(std::move(*file), ec ? 0 : bytes);
}

template <class Sink>
std::int64_t MonoStemReader::stream(std::int64_t first, std::int64_t frames, ChannelMix mix, Sink&& sink) {
    // Checked before the seek; a start at or past the stated frame count gives 0 frames, not an
    // error.
    if (frames < 1 || first < 0 || first >= frameCount()) return 0;
    if (!file_.seek(first)) return 0;
    const int count = channels();
    const auto stride = static_cast<std::size_t>(count);
    const float scale = 1.0F / static_cast<float>(count);
    const auto divisor = static_cast<float>(count);
    // One block is the loop's whole working memory, 16384 frames times the channel count, however
    // long the file is.
    const auto block = std::make_unique<float[]>(static_cast<std::size_t>(blockFrames) * stride);

    std::int64_t done = 0;
    while (done < frames) {
        const auto got = file_.readInterleaved(block.get(), std::min(blockFrames, frames - done));
        if (!got || *got <= 0) break;  // the end of the data, or a damaged stretch: keep what was read
        for (std::int64_t f = 0; f < *got; ++f) {
            const float* frame = block.get() + static_cast<std::size_t>(f) * stride;
            float sample;
            if (mix == ChannelMix::sumThenScale) {
                sample = frame[0];
                if (count > 1) {
                    for (int c = 1; c < count; ++c) sample += frame[c];
                    sample *= scale;
                }
            } else {
                sample = 0.0F;
                for (int c = 0; c < count; ++c) sample += frame[c] / divisor;
            }
            sink(done + f, sample);
        }
        done += *got;
    }
    return done;
}

std::optional<std::vector<float>> MonoStemReader::read(std::int64_t first, std::int64_t frames, ChannelMix mix) {
    std::vector<float> samples;
    // Size on disk if each sample took four bytes: 8,000,000 stereo bytes give 1,000,000 frames.
    // This bounds the reservation, not the read; a file with smaller samples holds more frames,
    // and push_back grows the vector for them.
    const auto onDisk = static_cast<std::int64_t>(bytes_ / (sizeof(float) * static_cast<std::size_t>(channels())));
    samples.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(frames, onDisk))));
    stream(first, frames, mix, [&](std::int64_t, float sample) { samples.push_back(sample); });
    if (samples.empty()) return std::nullopt;
    return samples;
}

bool MonoStemReader::addInto(std::vector<float>& into, std::int64_t frames, ChannelMix mix, bool cut) {
    // The limit of into.size() keeps the sink's index inside the vector.
    const auto read = stream(0, std::min(frames, static_cast<std::int64_t>(into.size())), mix,
                             [&](std::int64_t i, float sample) { into[static_cast<std::size_t>(i)] += sample; });
    if (read == 0) return false;
    if (cut) into.resize(static_cast<std::size_t>(read));
    return true;
}

}  // namespace harmolade
