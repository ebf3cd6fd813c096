/*
 * Makes synthetic audio and the note times that go with it. The two time functions yield onset
 * lists, burstsAt() turns such a list into a signal, and writeStem() stores signals as a stem
 * file.
 */
#include "tests/support/TestStems.h"

#include <cmath>
#include <random>
#include <stdexcept>

#include "core/audio/StemFile.h"

namespace harmolade::test {

// The first channel sets the frame count for all; an empty channel list throws from at(). Samples
// are laid out one whole channel after another, as appendPlanar() is given them.
void writeStem(const std::filesystem::path& path, const std::vector<std::vector<float>>& channels, double sampleRate) {
    const auto frames = static_cast<std::int64_t>(channels.at(0).size());
    std::vector<float> planar;
    for (const auto& channel : channels) planar.insert(planar.end(), channel.begin(), channel.end());
    auto writer = StemFileWriter::create(path, StemFormat{sampleRate, static_cast<int>(channels.size())});
    if (!writer) throw std::runtime_error(writer.error().message);
    if (!writer->appendPlanar(planar, frames) || !writer->finish()) throw std::runtime_error("cannot write a stem");
}

// The generator is seeded by the caller, so equal arguments give equal samples.
std::vector<float> burstsAt(double seconds, const std::vector<double>& times, double sampleRate, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0F, 1.0F);
    std::vector<float> x(static_cast<std::size_t>(seconds * sampleRate));
    for (float& v : x) v = 0.001F * uniform(random);
    // A burst lasts 0.2 s, 8820 samples at 44100 Hz, by when its 45 ms decay has brought it down
    // to about 1 %. Overlapping bursts add up, and one that runs past the end is cut off.
    const auto length = static_cast<std::size_t>(0.2 * sampleRate);
    for (const double t : times) {
        const auto first = static_cast<std::size_t>(std::llround(t * sampleRate));
        for (std::size_t i = first; i < std::min(x.size(), first + length); ++i)
            x[i] += 0.5F * std::exp(-static_cast<float>(i - first) / static_cast<float>(0.045 * sampleRate)) * uniform(random);
    }
    return x;
}

std::vector<double> evenTimes(std::size_t count, double first, double step) {
    std::vector<double> times;
    for (std::size_t i = 0; i < count; ++i) times.push_back(first + static_cast<double>(i) * step);
    return times;
}

std::vector<double> irregularRiff(double from, double to) {
    std::vector<double> times;
    // The eight steps add up to 5, so from 0 the notes fall at 0, 0.5, 0.75, 1.5, 2, 3, 3.25 and
    // 3.5, and the pattern starts again at 5. `to` itself is excluded.
    const double steps[] = {0.5, 0.25, 0.75, 0.5, 1.0, 0.25, 0.25, 1.5};
    double t = from;
    for (int i = 0; t < to; ++i) {
        times.push_back(t);
        t += steps[i % 8];
    }
    return times;
}

}  // namespace harmolade::test
