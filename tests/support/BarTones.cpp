/*
 * Writes stems in which each bar has its own pitch and works out from recorded samples which bar
 * was sounding. The writer derives a bar number from each frame's time, while barHeard measures
 * every bar's tone over a stretch with toneLevel and keeps the strongest. Both take their pitches
 * from BarTones::frequency, so the tones written and the tones sought agree.
 */
#include "tests/support/BarTones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

#include "core/audio/StemFile.h"

namespace harmolade::test {

double BarTones::frequency(int bar, int semitones) const {
    if (frequencies.empty()) return 0;
    // With three frequencies, bar 5 reads index 2 and bar -1 reads index 0. Twelve semitones
    // double the result.
    const auto index = static_cast<std::size_t>(std::clamp(bar, 0, static_cast<int>(frequencies.size()) - 1));
    return frequencies[index] * std::pow(2.0, semitones / 12.0);
}

void writeBarToneStem(const std::filesystem::path& path, const BarTones& tones, double seconds, float amplitude,
                      double firstBarAt, double sampleRate) {
    auto writer = StemFileWriter::create(path, StemFormat{sampleRate, 2});
    if (!writer) throw std::runtime_error(writer.error().message);
    const auto frames = static_cast<std::int64_t>(seconds * sampleRate);
    std::vector<float> samples(static_cast<std::size_t>(2 * frames));
    double phase = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // With firstBarAt 1 and barSeconds 2, t = 3.5 gives floor(1.25), which is bar 1.
        const int bar = t < firstBarAt ? 0 : static_cast<int>(std::floor((t - firstBarAt) / tones.barSeconds));
        // Adding up the phase keeps the wave continuous when the pitch changes; computing it from
        // t would make it jump at bar lines.
        phase += 2 * std::numbers::pi * tones.frequency(bar) / sampleRate;
        const auto value = static_cast<float>(amplitude * std::sin(phase));
        samples[static_cast<std::size_t>(2 * i)] = value;
        samples[static_cast<std::size_t>(2 * i + 1)] = value;
    }
    if (!writer->appendInterleaved(samples).ok() || !writer->finish().ok())
        throw std::runtime_error("couldn't write " + path.string());
}

double toneLevel(const std::vector<float>& mono, double frequency, std::size_t from, std::size_t to,
                 double sampleRate) {
    to = std::min(to, mono.size());
    if (to <= from) return 0;
    const auto n = static_cast<double>(to - from);
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
    const double windowStep = 2 * std::numbers::pi / n;
    double s1 = 0, s2 = 0, windowSum = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double w = 0.5 - 0.5 * std::cos(windowStep * static_cast<double>(i - from));
        const double x = std::isnan(mono[i]) ? 0.0 : static_cast<double>(mono[i]);
        // Goertzel's recurrence: s1 and s2 carry the last two states, enough to get one
        // frequency's power without a whole transform.
        const double s0 = x * w + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
        windowSum += w;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // Dividing by the window's sum makes the level independent of the stretch's length.
    return std::sqrt(std::max(0.0, power)) / windowSum;
}

std::optional<int> barHeard(const std::vector<float>& mono, const BarTones& tones, int semitones, std::size_t from,
                            std::size_t to, double floor, double sampleRate) {
    std::optional<int> best;
    double bestLevel = floor;
    for (int bar = 0; bar < static_cast<int>(tones.frequencies.size()); ++bar) {
        const double level = toneLevel(mono, tones.frequency(bar, semitones), from, to, sampleRate);
        // A level equal to the floor counts, and on a tie the later bar wins.
        if (level >= bestLevel) {
            bestLevel = level;
            best = bar;
        }
    }
    return best;
}

}  // namespace harmolade::test
