#pragma once
// Stems whose bars each sound a tone of their own, so that a recording of what a player sent out says
// which bar of the song was heard when: bar b sounds frequencies[b] (the last one past the list's end).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace harmolade::test {

struct BarTones {
    double barSeconds = 2;
    std::vector<double> frequencies;
    // Bar `bar`'s tone, transposed by `semitones` half steps.
    double frequency(int bar, int semitones = 0) const;
};

// A stereo float stem of `seconds` at `sampleRate`: each bar's tone at `amplitude`, bar 0 starting at
// `firstBarAt` seconds (the stretch before it sounds bar 0 too), the phase running on across bars.
void writeBarToneStem(const std::filesystem::path& path, const BarTones& tones, double seconds, float amplitude,
                      double firstBarAt = 0, double sampleRate = 44100);

// The level of one tone in samples [from, to) of a mono signal (Hann window, one bin of a DFT): a sine
// of amplitude A reads about A / 2. Samples that are NaN (not recorded) count as silence.
double toneLevel(const std::vector<float>& mono, double frequency, std::size_t from, std::size_t to,
                 double sampleRate = 44100);

// The bar whose tone (transposed by `semitones`) is strongest in [from, to); none when no bar's tone
// reaches `floor`.
std::optional<int> barHeard(const std::vector<float>& mono, const BarTones& tones, int semitones, std::size_t from,
                            std::size_t to, double floor, double sampleRate = 44100);

}  // namespace harmolade::test
