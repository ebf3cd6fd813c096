#pragma once
// Decodes any audio file FFmpeg can read into 32-bit float stereo at a requested sample rate,
// streamed in blocks. A mono file feeds both channels; more channels are mixed down to two.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/Result.h"

namespace harmolade {

class AudioFileDecoder {
public:
    static constexpr const char* kErrorDomain = "AudioFileDecoder";

    // A file that cannot be opened fails with the system's reason; one without a decodable audio
    // stream fails with "unsupported audio format".
    static Result<AudioFileDecoder> open(const std::filesystem::path& path, double sampleRate);

    AudioFileDecoder(AudioFileDecoder&&) noexcept;
    AudioFileDecoder& operator=(AudioFileDecoder&&) noexcept;
    ~AudioFileDecoder();

    double sampleRate() const;
    // Reads up to `frames` interleaved stereo frames into `out`; 0 at the end. A damaged stretch of
    // the file is skipped.
    Result<std::int64_t> read(float* out, std::int64_t frames);

private:
    struct State;
    explicit AudioFileDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Decodes `source` into a stem file (float CAF, stereo) at `sampleRate`, written atomically.
// Returns the number of frames written.
Result<std::int64_t> decodeToStemFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                                      double sampleRate);

}  // namespace harmolade
