/*
 * Renders a chord into one mono buffer. For each note, period() turns the pitch into a delay-line
 * length, the noise source fills that line, and a feedback loop reads it while adding the result,
 * scaled by gain(), to what earlier notes left there. The overload without a noise source seeds
 * its own generator and hands over to the other.
 */
#include "app/playback/engine/PluckedNotes.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace harmolade::audio {

namespace {

constexpr float kDamping = 0.498F;  // half of the two-sample average, a little under it: the string dies away

}  // namespace

float PluckedNotes::gain(std::size_t count) {
    // Dividing by the root of the count holds the summed power of unrelated notes steady: four
    // notes get 0.25 each. The floor of 1 avoids dividing by zero.
    return 0.5F / std::sqrt(static_cast<float>(std::max<std::size_t>(count, 1)));
}

std::size_t PluckedNotes::period(int midiNote, double sampleRate, std::size_t frames) {
    const double frequency = 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
    // Note 69 at 44100 gives 100.227, so a line of 100 samples.
    const double samples = std::round(sampleRate / frequency);  // halves away from zero
    // Compared as doubles first, so a note far below hearing cannot overflow the conversion.
    const double longest = static_cast<double>(std::max<std::size_t>(frames, 2));
    // Written as a negated less-than so that NaN also ends up here.
    if (!(samples < longest)) return static_cast<std::size_t>(longest);
    return std::max<std::size_t>(2, static_cast<std::size_t>(std::max(samples, 0.0)));
}

PcmBuffer PluckedNotes::render(const std::vector<int>& notes, double strum, double sampleRate,
                               const NoiseSource& noise) {
    PcmBuffer buffer;
    buffer.sampleRate = sampleRate;
    if (notes.empty()) return buffer;
    const double apart = std::isfinite(strum) && strum > 0 ? strum : 0.0;
    const auto count = notes.size();
    const auto frames = static_cast<std::size_t>((static_cast<double>(count - 1) * apart + kRingSeconds) * sampleRate);
    buffer.samples.assign(frames, 0.0F);
    const float g = gain(count);

    std::vector<float> line;
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t p = period(notes[j], sampleRate, frames);
        line.resize(p);
        for (float& value : line) value = noise();
        const auto start = static_cast<std::size_t>(static_cast<double>(j) * (sampleRate * apart));
        std::size_t q = 0;
        for (std::size_t t = start; t < frames; ++t) {
            const std::size_t next = q + 1 == p ? 0 : q + 1;
            buffer.samples[t] += g * line[q];
            // The averaged value is heard one period later; 0.4 followed by 0.2 becomes 0.2988.
            line[q] = (line[q] + line[next]) * kDamping;
            q = next;
        }
    }
    return buffer;
}

PcmBuffer PluckedNotes::render(const std::vector<int>& notes, double strum, double sampleRate) {
    std::mt19937 random(std::random_device{}());
    std::uniform_real_distribution<float> uniform(-1.0F, 1.0F);
    return render(notes, strum, sampleRate, [&] { return uniform(random); });
}

}  // namespace harmolade::audio
