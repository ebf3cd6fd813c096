/*
 * Writes a 44-byte WAV header field by field and then the samples, each rounded to 16 bits, with
 * every number passing through one little-endian helper.
 */
#include "tests/support/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace harmolade::test {

namespace {

// Puts the lowest byte first whatever the machine's own byte order: 44100 in 4 bytes becomes 44 AC
// 00 00.
void putLittleEndian(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

bool writePcm16Wav(const std::filesystem::path& file, int sampleRate, int channels, std::span<const float> interleaved) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    const auto channelCount = static_cast<std::uint32_t>(channels);
    const auto dataBytes = static_cast<std::uint32_t>(interleaved.size() * 2);
    std::ofstream out(file, std::ios::binary);
    out.write("RIFF", 4);
    // Counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and 8 for the data
    // chunk's header make 36.
    putLittleEndian(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    putLittleEndian(out, 16, 4);
    putLittleEndian(out, 1, 2);  // PCM
    putLittleEndian(out, channelCount, 2);
    putLittleEndian(out, rate, 4);
    // Bytes per second: 44100 Hz in stereo gives 176400.
    putLittleEndian(out, rate * channelCount * 2, 4);
    putLittleEndian(out, channelCount * 2, 2);
    putLittleEndian(out, 16, 2);
    out.write("data", 4);
    putLittleEndian(out, dataBytes, 4);
    for (const float sample : interleaved) {
        // Clipping comes first because a larger value would not fit 16 bits. 1.0 becomes 32767 and
        // -1.0 becomes -32767.
        const auto value = static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0F, 1.0F) * 32767));
        putLittleEndian(out, static_cast<std::uint16_t>(value), 2);
    }
    return out.good();
}

}  // namespace harmolade::test
