#pragma once
// Test recordings as plain 16-bit PCM WAV files, the simplest file every audio reader takes.

#include <filesystem>
#include <span>

namespace harmolade::test {

// Writes interleaved samples (-1…1, clipped) with `channels` channels at `sampleRate`; creates the
// folder. False when the file cannot be written.
bool writePcm16Wav(const std::filesystem::path& file, int sampleRate, int channels, std::span<const float> interleaved);

}  // namespace harmolade::test
