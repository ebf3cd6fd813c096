#pragma once
// Reads a stem file (or any file libsndfile opens) block by block straight into mono samples.
// Files may come from other people's song files: a header that claims more frames than the file
// holds, or a damaged stretch, ends the read where the data ends; memory grows with what is really
// read, never with what a header claims.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/audio/StemFile.h"

namespace harmolade {

// How a frame's channels become one sample (the two differ in float rounding).
enum class ChannelMix {
    sumThenScale,  // (c₀ + c₁ + …) · (1 / channels)
    sumOfScaled,   // c₀ / channels + c₁ / channels + …
};

class MonoStemReader {
public:
    // Nothing when the file cannot be opened or states no channel or no positive sample rate.
    static std::optional<MonoStemReader> open(const std::filesystem::path& path);

    double sampleRate() const { return file_.format().sampleRate; }
    int channels() const { return file_.format().channels; }
    std::int64_t frameCount() const { return file_.frameCount(); }  // as the header states

    // Up to `frames` frames from `first`, as far as the file goes; nothing when no frame was read.
    std::optional<std::vector<float>> read(std::int64_t first, std::int64_t frames, ChannelMix mix);

    // Adds up to min(into.size(), frames) frames from the start of the file into `into`, sample by
    // sample. With `cut`, `into` is shortened to the frames read. False (and `into` unchanged) when
    // none was read.
    bool addInto(std::vector<float>& into, std::int64_t frames, ChannelMix mix, bool cut);

private:
    MonoStemReader(StemFileReader file, std::uintmax_t bytes) : file_(std::move(file)), bytes_(bytes) {}

    // Streams up to `frames` mono samples from `first` to sink(position, sample); returns the count.
    template <class Sink>
    std::int64_t stream(std::int64_t first, std::int64_t frames, ChannelMix mix, Sink&& sink);

    StemFileReader file_;
    std::uintmax_t bytes_;  // the file's size on disk, which bounds what a read can really return
};

}  // namespace harmolade
