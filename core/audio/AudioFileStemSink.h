#pragma once
// A StemSink that writes one stem file ("<stem>.caf": 32-bit float, stereo) per stem into a folder.
// The files appear only when finish() succeeds; a sink dropped unfinished leaves no stem files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Result.h"
#include "core/audio/StemFile.h"
#include "core/separation/StemSink.h"

namespace harmolade {

class AudioFileStemSink final : public StemSink {
public:
    // Creates `directory` with its parents, then a writer for every stem, in order.
    static Result<AudioFileStemSink> create(const std::filesystem::path& directory, const std::vector<std::string>& stems,
                                            double sampleRate);

    // Each entry (at most one per stem) holds at least 2 · count floats, planar by channel. The first
    // write error ends the call; the remaining stems of that call are not written.
    Result<void> write(const std::vector<std::vector<float>>& stems, std::int64_t count) override;
    // Completes every stem file. On a failure the files this call had completed are removed again.
    Result<void> finish();

    const std::filesystem::path& directory() const { return directory_; }

private:
    AudioFileStemSink(std::filesystem::path directory, std::vector<std::filesystem::path> paths,
                      std::vector<StemFileWriter> files);

    std::filesystem::path directory_;
    std::vector<std::filesystem::path> paths_;
    std::vector<StemFileWriter> files_;
};

}  // namespace harmolade
