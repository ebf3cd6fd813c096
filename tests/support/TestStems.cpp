#include "tests/support/TestStems.h"

#include <cmath>
#include <random>
#include <stdexcept>

#include "core/audio/StemFile.h"

namespace harmolade::test {

void writeStem(const std::filesystem::path& path, const std::vector<std::vector<float>>& channels, double sampleRate) {
    const auto frames = static_cast<std::int64_t>(channels.at(0).size());
    std::vector<float> planar;
    for (const auto& channel : channels) planar.insert(planar.end(), channel.begin(), channel.end());
    auto writer = StemFileWriter::create(path, StemFormat{sampleRate, static_cast<int>(channels.size())});
    if (!writer) throw std::runtime_error(writer.error().message);
    if (!writer->appendPlanar(planar, frames) || !writer->finish()) throw std::runtime_error("cannot write a stem");
}

std::vector<float> burstsAt(double seconds, const std::vector<double>& times, double sampleRate, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0F, 1.0F);
    std::vector<float> x(static_cast<std::size_t>(seconds * sampleRate));
    for (float& v : x) v = 0.001F * uniform(random);
    const auto length = static_cast<std::size_t>(0.2 * sampleRate);
    for (const double t : times) {
        const auto first = static_cast<std::size_t>(std::llround(t * sampleRate));
        for (std::size_t i = first; i < std::min(x.size(), first + length); ++i)
            x[i] += 0.5F * std::exp(-static_cast<float>(i - first) / static_cast<float>(0.045 * sampleRate)) * uniform(random);
    }
    return x;
}

}  // namespace harmolade::test
