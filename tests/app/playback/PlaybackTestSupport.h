#pragma once
// Shared by the playback tests: sine stem files, a player on the offline output, and a single-bin DFT.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "app/playback/StemPlayer.h"
#include "app/playback/engine/OfflineOutput.h"
#include "core/audio/StemFile.h"
#include "tests/app/shell/ManualScheduler.h"

namespace harmolade::test {

constexpr double kRate = 44100;

// A stereo float stem: amplitude · sin(2π f t), optionally inverted.
inline void writeSine(const std::filesystem::path& path, double frequency, double seconds, float amplitude = 0.25F,
                      double sampleRate = kRate) {
    auto writer = StemFileWriter::create(path, StemFormat{sampleRate, 2});
    ASSERT_TRUE(writer.ok()) << writer.error().message;
    const auto frames = static_cast<std::int64_t>(seconds * sampleRate);
    std::vector<float> samples(static_cast<std::size_t>(2 * frames));
    for (std::int64_t i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate));
        samples[static_cast<std::size_t>(2 * i)] = value;
        samples[static_cast<std::size_t>(2 * i + 1)] = value;
    }
    ASSERT_TRUE(writer->appendInterleaved(samples).ok());
    ASSERT_TRUE(writer->finish().ok());
}

// Magnitude of one frequency in the left channel of interleaved frames [from, to), Hann-windowed,
// normalised so that a sine of amplitude A reads about A / 2 (a Goertzel filter: one bin of a DFT).
inline double magnitudeAt(const std::vector<float>& interleaved, double frequency, std::int64_t from, std::int64_t to,
                          double sampleRate = kRate) {
    const auto n = to - from;
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
    const double windowStep = 2 * std::numbers::pi / static_cast<double>(n);
    double s1 = 0, s2 = 0, windowSum = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(windowStep * static_cast<double>(i));
        const double s0 = interleaved[static_cast<std::size_t>(2 * (from + i))] * w + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
        windowSum += w;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return std::sqrt(std::max(0.0, power)) / windowSum;
}

// The strongest frequency between lo and hi (1 Hz steps) in frames [from, to).
inline double peakFrequency(const std::vector<float>& interleaved, double lo, double hi, std::int64_t from,
                            std::int64_t to, double sampleRate = kRate) {
    double best = lo, bestMagnitude = -1;
    for (double f = lo; f <= hi; f += 1) {
        const double m = magnitudeAt(interleaved, f, from, to, sampleRate);
        if (m > bestMagnitude) {
            bestMagnitude = m;
            best = f;
        }
    }
    return best;
}

inline double peakLevel(const std::vector<float>& interleaved, std::int64_t from, std::int64_t to) {
    double peak = 0;
    for (auto i = 2 * from; i < 2 * to; ++i) peak = std::max(peak, std::abs(static_cast<double>(interleaved[static_cast<std::size_t>(i)])));
    return peak;
}

inline double dbfs(double level) { return level > 0 ? 20 * std::log10(level) : -1000; }

// A stem player whose output is rendered on demand, with a manual scheduler for its delayed
// callbacks that moves on with the rendered time.
struct OfflinePlayer {
    audio::OfflineOutput* output = nullptr;
    std::unique_ptr<ManualScheduler> scheduler = std::make_unique<ManualScheduler>();
    std::unique_ptr<StemPlayer> player;

    // `outputLatency`: how far the host clock reads behind the time the next rendered frames are heard.
    explicit OfflinePlayer(double outputLatency = 0) {
        auto driver = std::make_unique<audio::OfflineOutput>(outputLatency);
        output = driver.get();
        player = std::make_unique<StemPlayer>(std::move(driver), *scheduler);
    }

    StemPlayer* operator->() const { return player.get(); }

    // Renders `seconds` of output, running the player's tick sixty times a second as its timer would
    // and the scheduler's work as it falls due.
    std::vector<float> render(double seconds) {
        const auto total = static_cast<std::int64_t>(std::llround(seconds * kRate));
        std::vector<float> out(static_cast<std::size_t>(2 * total));
        constexpr std::int64_t kTick = 735;  // 1/60 s
        for (std::int64_t done = 0; done < total;) {
            const auto n = std::min(kTick, total - done);
            output->render(out.data() + 2 * done, n);
            done += n;
            framesRendered_ += n;
            const auto elapsed = std::chrono::milliseconds(framesRendered_ * 1000 / static_cast<std::int64_t>(kRate));
            scheduler->advance(elapsed - advanced_);
            advanced_ = elapsed;
            if (n == kTick) player->tick();
        }
        return out;
    }

private:
    std::int64_t framesRendered_ = 0;
    std::chrono::milliseconds advanced_{0};
};

}  // namespace harmolade::test
