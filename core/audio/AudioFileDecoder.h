#pragma once
// Decodes any audio file FFmpeg can read into 32-bit float stereo at a requested sample rate,
// streamed in blocks. A mono file feeds both channels; more channels are mixed down to two.
// Files this system wrote itself can instead be decoded as stored (their own rate and channels).
// Playback skips damage; decoding for separation and analysis is strict and fails on it instead.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

#include "core/Result.h"

namespace harmolade {

class AudioFileDecoder {
public:
    static constexpr const char* kErrorDomain = "AudioFileDecoder";
    // The message of a file without decodable audio.
    static constexpr const char* kUnsupportedFormat = "unsupported audio format";
    // The code of the "unsupported audio format" error for a container that holds no track at all.
    static constexpr int kNoTracks = 2;
    // The code of a strict read's failure on a damaged file.
    static constexpr int kDamaged = 3;
    // The code of a read asked to stop before its end.
    static constexpr int kStopped = 4;
    // As the rate to decode at: the file's own sample rate.
    static constexpr double kOwnRate = 0;

    // A file that cannot be opened fails with the system's reason; one without a decodable audio
    // stream fails with "unsupported audio format". A damaged stretch of the file is skipped.
    // `sampleRate` kOwnRate keeps the file's own rate.
    static Result<AudioFileDecoder> open(const std::filesystem::path& path, double sampleRate);
    // Decodes at the file's own sample rate and channel count. The audio ends at the duration the
    // container states, so an encoder's priming and padding never lengthen it, and a damaged file
    // fails the read instead of being skipped.
    static Result<AudioFileDecoder> openAsStored(const std::filesystem::path& path);
    // As open(), but a read or decode error fails the read (code kDamaged), and so does audio that
    // ends more than half a second short of the duration the audio stream states (a duration the
    // container only estimates from the bit rate is not checked).
    static Result<AudioFileDecoder> openStrict(const std::filesystem::path& path, double sampleRate);

    AudioFileDecoder(AudioFileDecoder&&) noexcept;
    AudioFileDecoder& operator=(AudioFileDecoder&&) noexcept;
    ~AudioFileDecoder();

    double sampleRate() const;
    int channels() const;  // 2, or the file's own count when opened as stored
    // Reads up to `frames` interleaved frames of channels() samples into `out`; 0 at the end.
    Result<std::int64_t> read(float* out, std::int64_t frames);

private:
    struct State;
    explicit AudioFileDecoder(std::unique_ptr<State> state);
    enum class Mode { lenient, strict, asStored };
    static Result<AudioFileDecoder> open(const std::filesystem::path& path, double sampleRate, Mode mode);
    std::unique_ptr<State> state_;
};

// Decodes `source` into a stem file (float CAF, stereo) at `sampleRate` (kOwnRate: the file's own),
// written atomically. Returns the number of frames written.
Result<std::int64_t> decodeToStemFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                                      double sampleRate);
// Decodes the rest of `decoder` into a stem file of its rate and channel count, written atomically.
// Asked through `stop`, it fails at its next block with code kStopped and leaves nothing.
Result<std::int64_t> decodeToStemFile(AudioFileDecoder& decoder, const std::filesystem::path& destination,
                                      std::stop_token stop = {});

// The length of the file's audio in seconds: its frames at its own sample rate, as the container
// states them (decoded and counted when it states none). Nothing when the file cannot be opened or
// holds no decodable audio.
std::optional<double> audioDuration(const std::filesystem::path& file);

// The length in seconds of the audio the whole file decodes to, read strictly at its own rate: a file
// that is no audio, is damaged, is cut short of what its header states, shows by its own structure
// that it was cut (core/audio/CutAudioFile.h) or holds no audio at all fails.
// What an import asks before a file becomes a song that could never be prepared, and what a song
// file's recording must pass before it becomes a song's or replaces one. Asked through `stop` to end
// early (its owner goes), it fails at its next block with code kStopped.
Result<double> decodedAudioDuration(const std::filesystem::path& file, std::stop_token stop = {});

}  // namespace harmolade
