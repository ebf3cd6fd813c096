#pragma once
// A recording as a PCMSource: the whole file is decoded once, strictly, into 32-bit float stereo at
// the requested rate in a temporary stem file ("<UUID>.caf" in the folder the caller passes), which
// then serves random-access reads. The temporary file goes with the source.

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <vector>

#include "core/Result.h"
#include "core/audio/StemFile.h"
#include "core/separation/PCMSource.h"

namespace harmolade {

class AudioFilePCMSource final : public PCMSource {
public:
    static constexpr const char* kErrorDomain = "AudioFilePCMSource";

    // A file that cannot be opened fails with the system's reason; one without decodable audio with
    // "unsupported audio format"; a damaged one (a read or decode error, or audio that ends well short
    // of its stated length) with "the audio file is damaged". A failure leaves no temporary file.
    // Asked through `stop`, the decode fails at its next block (AudioFileDecoder::kStopped).
    static Result<AudioFilePCMSource> open(const std::filesystem::path& file, double sampleRate,
                                           const std::filesystem::path& temporaryFolder, std::stop_token stop = {});

    AudioFilePCMSource(AudioFilePCMSource&& other) noexcept;
    AudioFilePCMSource& operator=(AudioFilePCMSource&& other) noexcept;
    ~AudioFilePCMSource() override;

    std::int64_t frameCount() const override { return frameCount_; }
    std::int64_t channelCount() const override { return 2; }
    Result<std::vector<float>> read(std::int64_t start, std::int64_t count) override;

    double sampleRate() const { return reader_.format().sampleRate; }
    const std::filesystem::path& temporaryFile() const { return temporary_; }

private:
    AudioFilePCMSource(StemFileReader reader, std::filesystem::path temporary);
    void removeTemporaryFile();

    StemFileReader reader_;
    std::filesystem::path temporary_;
    std::int64_t frameCount_ = 0;
    std::vector<float> interleaved_;  // read buffer, kept between reads
};

}  // namespace harmolade
