#pragma once
// Small test audio: stems written as float CAF files, test signals, and note times to go with them.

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

// `count` times from `first`, `step` apart.
std::vector<double> evenTimes(std::size_t count, double first, double step);
// Note times from `from` up to `to` in a riff that does not repeat every bar, so that only one
// offset lines it up with itself.
std::vector<double> irregularRiff(double from, double to);

}  // namespace harmolade::test
