#pragma once
// Reading and writing stem files: 32-bit float linear PCM in a CAF container (stems/<source>.caf).
// Every area reads and writes stems through these two classes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "core/Result.h"

struct sf_private_tag;

namespace harmolade {

struct StemFormat {
    double sampleRate = 44100;
    int channels = 2;
};

class StemFileReader {
public:
    static Result<StemFileReader> open(const std::filesystem::path& path);
    // How many files this process has opened for reading so far, successfully or not (lets tests
    // check that a cached analysis reads nothing).
    static std::uint64_t openCount();

    std::int64_t frameCount() const { return frames_; }
    const StemFormat& format() const { return format_; }

    // Moves the read position to `frame` (clamped to [0, frameCount]).
    Result<void> seek(std::int64_t frame);
    // Reads up to `frames` interleaved frames into `out` (which holds at least frames · channels floats);
    // returns how many were read (0 at the end).
    Result<std::int64_t> readInterleaved(float* out, std::int64_t frames);

private:
    struct Closer {
        void operator()(sf_private_tag* file) const;
    };
    std::unique_ptr<sf_private_tag, Closer> file_;
    std::int64_t frames_ = 0;
    StemFormat format_;
};

// Writes into "<name>.tmp-<random>" beside the destination and renames it into place on finish(),
// so a stem file is never seen half written. Dropping an unfinished writer removes the temporary file.
class StemFileWriter {
public:
    static Result<StemFileWriter> create(const std::filesystem::path& path, StemFormat format = {});

    StemFileWriter(StemFileWriter&&) noexcept;
    StemFileWriter& operator=(StemFileWriter&&) noexcept;
    ~StemFileWriter();

    const StemFormat& format() const { return format_; }
    std::int64_t framesWritten() const { return written_; }

    Result<void> appendInterleaved(std::span<const float> samples);  // size a multiple of channels
    // Planar channels of equal length (channel c at c · frames … c · frames + frames − 1).
    Result<void> appendPlanar(std::span<const float> samples, std::int64_t frames);
    Result<void> finish();

private:
    StemFileWriter() = default;
    void discard();

    sf_private_tag* file_ = nullptr;
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    StemFormat format_;
    std::int64_t written_ = 0;
    std::unique_ptr<float[]> interleaveBuffer_;
    std::int64_t interleaveCapacity_ = 0;
};

}  // namespace harmolade
