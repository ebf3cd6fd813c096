// Whole stages through the ONNX wrappers with the tiny models: separating a recording file into stem
// files, finding beats and downbeats in a click track, and the whole analysis of a chord progression.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "core/analysis/Bars.h"
#include "core/analysis/BeatThis.h"
#include "core/analysis/ChordAnalysis.h"
#include "core/audio/AudioFilePCMSource.h"
#include "core/audio/AudioFileStemSink.h"
#include "core/audio/StemFile.h"
#include "core/dsp/Decimator.h"
#include "core/networks/OnnxBeatModel.h"
#include "core/networks/OnnxChordModel.h"
#include "core/networks/OnnxHTDemucsModel.h"
#include "core/separation/StemSeparator.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;

namespace {

const std::filesystem::path kTinyModelFiles = HARMOLADE_TINY_MODELS_DIR;
constexpr int kAudioRate = 44100;

// Repeatable noise in −1 … 1.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    float operator()() {
        state_ = state_ * 1664525U + 1013904223U;
        return static_cast<float>(state_ >> 8) / 8388608.0F - 1.0F;
    }

private:
    std::uint32_t state_;
};

// `seconds` of quiet noise at 44,100 Hz.
std::vector<float> quietNoise(int seconds, Noise& noise) {
    std::vector<float> audio(static_cast<std::size_t>(kAudioRate * seconds));
    for (float& v : audio) v = 0.001F * noise();
    return audio;
}

// A 10 ms noise burst at `time` that decays within a few milliseconds.
void addClick(std::vector<float>& audio, double time, float peak, Noise& noise) {
    const auto start = static_cast<std::size_t>(std::lround(time * kAudioRate));
    for (std::size_t i = 0; i < 441 && start + i < audio.size(); ++i)
        audio[start + i] += peak * std::exp(-static_cast<float>(i) / 60.0F) * noise();
}

void writeStereoWav(const std::filesystem::path& path, std::int64_t frames) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> samples(static_cast<std::size_t>(2 * frames));
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 44100;
        samples[static_cast<std::size_t>(2 * i)] =
            static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 220 * t) + 0.1 * std::sin(2 * std::numbers::pi * 3520 * t));
        samples[static_cast<std::size_t>(2 * i + 1)] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 330 * t + 1));
    }
    ASSERT_EQ(sf_writef_float(file, samples.data(), frames), frames);
    sf_close(file);
}

// Separates `song.wav` with the model file into stems.partial and returns, per channel and frame, how
// far the stems' sum lies from the recording (each stem gets the recording's mean back, so the sum
// holds it once per source).
std::vector<float> separationError(const std::filesystem::path& modelFile, std::int64_t frames) {
    test::TemporaryFolder folder;
    writeStereoWav(folder / "song.wav", frames);
    std::filesystem::create_directories(folder / "tmp");
    auto source = AudioFilePCMSource::open(folder / "song.wav", 44100, folder / "tmp");
    EXPECT_TRUE(source.ok());
    if (!source.ok()) return {};
    const auto configuration = HTDemucsConfiguration::fourStems();
    auto model = OnnxHTDemucsModel::create(modelFile, configuration, true, "CPUOnly");
    EXPECT_TRUE(model.ok()) << model.error().message;
    if (!model.ok()) return {};
    auto sink = AudioFileStemSink::create(folder / "stems.partial", configuration.sources, 44100);
    EXPECT_TRUE(sink.ok());
    StemSeparator separator(std::move(*model), 0.25, true);
    const auto separated = separator.run(*source, *sink);
    EXPECT_TRUE(separated.ok()) << separated.error().message;
    EXPECT_TRUE(sink->finish().ok());

    const auto original = source->read(0, frames);
    const float mean = StemSeparator::meanAndStd(*source)->mean;
    std::vector<float> error(static_cast<std::size_t>(2 * frames));
    for (std::int64_t c = 0; c < 2; ++c)
        for (std::int64_t i = 0; i < frames; ++i)
            error[static_cast<std::size_t>(c * frames + i)] = -(*original)[static_cast<std::size_t>(c * frames + i)] - 3 * mean;
    for (const auto& name : configuration.sources) {
        auto reader = StemFileReader::open(folder / "stems.partial" / (name + ".caf"));
        EXPECT_TRUE(reader.ok()) << name;
        if (!reader.ok()) return {};
        EXPECT_EQ(reader->frameCount(), frames) << name;
        std::vector<float> interleaved(static_cast<std::size_t>(2 * frames));
        EXPECT_EQ(*reader->readInterleaved(interleaved.data(), frames), frames);
        for (std::int64_t c = 0; c < 2; ++c)
            for (std::int64_t i = 0; i < frames; ++i)
                error[static_cast<std::size_t>(c * frames + i)] += interleaved[static_cast<std::size_t>(2 * i + c)];
    }
    return error;
}

float worstBetween(const std::vector<float>& error, std::int64_t frames, std::int64_t from, std::int64_t to) {
    float worst = 0;
    for (std::int64_t c = 0; c < 2; ++c)
        for (std::int64_t i = from; i < to; ++i)
            worst = std::max(worst, std::abs(error[static_cast<std::size_t>(c * frames + i)]));
    return worst;
}

}  // namespace

TEST(TinyNetworksEndToEnd, StemsOfTheTimeBranchModelAddUpToTheRecording) {
    const std::int64_t frames = 600000;
    const auto error = separationError(kTinyModelFiles / "Models" / "htdemucs.onnx", frames);
    ASSERT_EQ(error.size(), 2u * frames);
    EXPECT_LT(worstBetween(error, frames, 0, frames), 1e-5F);
}

TEST(TinyNetworksEndToEnd, StemsOfTheFrequencyBranchModelAddUpToTheRecordingAwayFromItsEnds) {
    // The spectrogram goes through the runtime packed and back through the inverse transform. Only the
    // transform's own edges differ: fully at the recording's ends, and inside it where a segment ends,
    // weighted down by the blending (about 4e-4 of an amplitude of 0.5).
    const std::int64_t frames = 600000;
    const auto error = separationError(kTinyModelFiles / "htdemucs_frequency.onnx", frames);
    ASSERT_EQ(error.size(), 2u * frames);
    EXPECT_LT(worstBetween(error, frames, 4096, frames - 4096), 1e-3F);
}

TEST(TinyNetworksEndToEnd, ClicksGiveBeatsAndTheLoudOnesDownbeats) {
    // 120 BPM for 40 s (two network chunks), every fourth click five times louder, over quiet noise.
    Noise noise(1);
    std::vector<float> audio = quietNoise(40, noise);
    std::vector<double> clicks;
    std::vector<double> loudClicks;
    for (int k = 0; k < 77; ++k) {
        const double time = 0.504 + 0.5 * k;
        const bool loud = k % 4 == 1;
        clicks.push_back(time);
        if (loud) loudClicks.push_back(time);
        addClick(audio, time, loud ? 0.5F : 0.1F, noise);
    }

    auto model = OnnxBeatModel::create(kTinyModelFiles / "Models");
    ASSERT_TRUE(model.ok()) << model.error().message;
    const auto decimated = Decimator::decimate(audio);
    const auto spectrogram = BeatThis::logMelSpectrogram(decimated);
    const auto frames = static_cast<std::int64_t>(spectrogram.size()) / BeatThis::melBands;
    const auto activations = BeatThis::activations(spectrogram, frames, **model);
    ASSERT_TRUE(activations.ok()) << activations.error().message;
    const auto found = BeatThis::result(activations->beat, activations->downbeat);
    const auto beats = Bars::fillGaps(found.beats, 8, 1.6);
    const auto downbeats = Bars::downbeats(beats, found.downbeats);

    const auto expectNear = [](const std::vector<double>& times, const std::vector<double>& expected, const char* what) {
        ASSERT_EQ(times.size(), expected.size()) << what;
        for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], expected[i], 0.020) << what << " " << i;
    };
    expectNear(found.beats, clicks, "network beats");
    expectNear(beats, clicks, "repaired beats");
    expectNear(downbeats, loudClicks, "downbeats");
}

TEST(TinyNetworksEndToEnd, AnalysisOfAChordProgressionOverClicks) {
    // 30 s: clicks at 120 BPM from 0.504 s, every fourth one loud, under sine triads C, G, Am, F of two
    // seconds (one bar) each, each over its root below 124 Hz, where the tiny chord model reads the bass.
    Noise noise(7);
    std::vector<float> audio = quietNoise(30, noise);

    struct Chord {
        const char* label;
        double bass;
        double tones[3];
    };
    const Chord progression[] = {
        {"C:maj", 65.41, {261.63, 329.63, 392.00}},
        {"G:maj", 98.00, {196.00, 246.94, 293.66}},
        {"A:min", 110.00, {220.00, 261.63, 329.63}},
        {"F:maj", 87.31, {174.61, 220.00, 261.63}},
    };
    const double first = 0.504;
    std::vector<std::string> expectedLabels;
    std::vector<double> changes;
    for (int i = 0; first + 2.0 * i < 30.0; ++i) {
        const Chord& chord = progression[i % 4];
        expectedLabels.push_back(chord.label);
        changes.push_back(first + 2.0 * i);
        const auto from = static_cast<std::size_t>(std::lround((first + 2.0 * i) * kAudioRate));
        const std::size_t to = std::min(audio.size(), from + static_cast<std::size_t>(2 * kAudioRate));
        const double fade = 0.005 * kAudioRate;  // no click of its own where a chord starts or stops
        for (std::size_t n = from; n < to; ++n) {
            const double t = static_cast<double>(n) / kAudioRate;
            const double edge = std::min({1.0, static_cast<double>(n - from) / fade, static_cast<double>(to - n) / fade});
            double v = 0.15 * std::sin(2 * std::numbers::pi * chord.bass * t);
            for (double f : chord.tones) v += 0.1 * std::sin(2 * std::numbers::pi * f * t);
            audio[n] += static_cast<float>(edge * v);
        }
    }
    std::vector<double> clicks;
    for (int k = 0; first + 0.5 * k < 30.0; ++k) {
        const double time = first + 0.5 * k;
        clicks.push_back(time);
        addClick(audio, time, k % 4 == 0 ? 0.5F : 0.1F, noise);
    }

    auto beatModel = OnnxBeatModel::create(kTinyModelFiles / "Models");
    ASSERT_TRUE(beatModel.ok()) << beatModel.error().message;
    auto chordModel = OnnxChordModel::create(kTinyModelFiles / "Models");
    ASSERT_TRUE(chordModel.ok()) << chordModel.error().message;
    const auto analysis = ChordAnalysis::analyze(audio, **beatModel, **chordModel);
    ASSERT_TRUE(analysis.ok()) << analysis.error().message;

    EXPECT_EQ(analysis->version, 1);
    ASSERT_EQ(analysis->beats.size(), clicks.size());
    for (std::size_t i = 0; i < clicks.size(); ++i) EXPECT_NEAR(analysis->beats[i], clicks[i], 0.020) << "beat " << i;
    ASSERT_EQ(analysis->downbeats.size(), changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) EXPECT_NEAR(analysis->downbeats[i], changes[i], 0.020) << "downbeat " << i;

    const auto& chords = analysis->chords;
    ASSERT_EQ(chords.size(), expectedLabels.size() + 1);
    EXPECT_EQ(chords.front().label, "N");
    for (std::size_t i = 0; i < expectedLabels.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chords[i + 1].label, expectedLabels[i]);
        // Well within one beat: the change lands on the frame nearest the downbeat.
        EXPECT_NEAR(chords[i + 1].start, changes[i], 0.05);
    }
    EXPECT_NEAR(chords.back().end, 30.0, 0.03);
}
