#pragma once
// Converts stems between the library's 32-bit float CAF files and MPEG-4 AAC in ".m4a" files (FFmpeg).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>

#include "core/Result.h"

namespace harmolade::songfile {

inline constexpr const char* kAacErrorDomain = "AAC";

// Encodes the PCM stem at its own sample rate and channel count, in blocks of one second, reporting the
// fraction done after each block. A stem without frames gives a file without audio. Asked through
// `stop`, it fails before its next block.
Result<void> encodeAacStem(const std::filesystem::path& pcmStem, const std::filesystem::path& m4a, int bitRate,
                           const std::function<void(double)>& progress, std::stop_token stop = {});

// Decodes to a 32-bit float CAF stem at the compressed stem's sample rate and channel count. The encoder's
// priming and padding are trimmed, so the stem has exactly the frame count the container declares. A file
// without an audio track (what an empty stem encodes to) gives an empty 44.1 kHz stereo stem.
Result<void> decodeAacStem(const std::filesystem::path& m4a, const std::filesystem::path& pcmStem);

}  // namespace harmolade::songfile
