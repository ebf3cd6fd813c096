#pragma once
// Small test audio: stems written as float CAF files, and test signals.

#include <filesystem>
#include <vector>

namespace harmolade::test {

// Writes channels of equal length (planar) as a float CAF stem file.
void writeStem(const std::filesystem::path& path, const std::vector<std::vector<float>>& channels,
               double sampleRate = 44100);
inline void writeMonoStem(const std::filesystem::path& path, const std::vector<float>& samples,
                          double sampleRate = 44100) {
    writeStem(path, {samples}, sampleRate);
}

// Quiet noise with a short decaying noise burst starting at each time.
std::vector<float> burstsAt(double seconds, const std::vector<double>& times, double sampleRate = 44100,
                            unsigned seed = 1);

}  // namespace harmolade::test
