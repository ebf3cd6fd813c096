// The recording's picture: levels, their scaling, attack picking, merging of files and reading of
// damaged or strange files; then attacks on rendered audio against the notes that made it.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "core/alignment/Waveform.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/RenderedSong.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestStems.h"

using namespace harmolade;

namespace {

// Levels that are 0 except for single-frame spikes of the given heights: each spike at frame a is a
// flux candidate of that height at a (the attack reported at (a − 1) / 100 s).
std::vector<float> spikes(std::size_t length, const std::vector<std::pair<std::size_t, float>>& at) {
    std::vector<float> levels(length, 0.0F);
    for (const auto& [frame, height] : at) levels[frame] = height;
    return levels;
}

// A mono signal at `rate` whose hop k (rate / 100 frames) peaks at levels[k].
std::vector<float> signalWithPeaks(const std::vector<float>& levels, double rate) {
    const auto hop = static_cast<std::size_t>(rate / 100);
    std::vector<float> samples(levels.size() * hop, 0.0F);
    for (std::size_t k = 0; k < levels.size(); ++k) {
        samples[k * hop] = levels[k] / 2;
        samples[k * hop + hop / 2] = (k % 2 ? 1 : -1) * levels[k];  // the magnitude counts, not the sign
    }
    return samples;
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The times of `found` within `tolerance` of t.
std::size_t countNear(const std::vector<double>& found, double t, double tolerance) {
    return static_cast<std::size_t>(
        std::count_if(found.begin(), found.end(), [&](double a) { return std::fabs(a - t) <= tolerance; }));
}

}  // namespace

TEST(WaveformAttacks, PickRisesAsTheTableSays) {
    struct Case {
        const char* what;
        std::vector<float> levels;
        std::vector<double> attacks;
    };
    const std::vector<Case> cases = {
        {"a step at frame 3: the last of the equal rises, reported a frame earlier", {0, 0, 0, 0.5F, 0.5F, 0.5F, 0.5F}, {0.03}},
        {"7 frames apart, the later stronger: it replaces", spikes(40, {{10, 0.3F}, {17, 0.5F}}), {0.16}},
        {"7 frames apart, equally strong: the first stays", spikes(40, {{10, 0.5F}, {17, 0.5F}}), {0.09}},
        {"8 frames apart: both stay", spikes(40, {{10, 0.5F}, {18, 0.3F}}), {0.09, 0.17}},
        {"rising candidates each within 7 frames walk the choice along", spikes(60, {{10, 0.2F}, {16, 0.3F}, {22, 0.4F}}), {0.21}},
        {"a rise of exactly 0.08 is no attack", spikes(20, {{10, 0.08F}}), {}},
        {"a rise just above 0.08 is", spikes(20, {{10, 0.0801F}}), {0.09}},
        {"fewer than 4 levels", {0, 0, 1}, {}},
        {"silence", std::vector<float>(100, 0.0F), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto attacks = Waveform::attacksIn(c.levels);
        ASSERT_EQ(attacks.size(), c.attacks.size());
        for (std::size_t i = 0; i < attacks.size(); ++i) EXPECT_NEAR(attacks[i], c.attacks[i], 1e-12);
    }
}

TEST(WaveformLevels, ScaleEachPassageToItsNeighbourhoodAboveAFloor) {
    // 1.0 in block 0, 0.5 in blocks 6 to 15 (ahead of block 0's window from block 6 on), then 0.01.
    std::vector<float> raw(30 * 40, 0.0F);
    for (std::size_t k = 0; k < 30; ++k) raw[k] = 1.0F;
    for (std::size_t k = 30 * 6; k < 30 * 16; ++k) raw[k] = 0.5F;
    for (std::size_t k = 30 * 16; k < raw.size(); ++k) raw[k] = 0.01F;
    raw[30 * 5] = 0.5F;  // in block 5, which still sees block 0

    const auto levels = Waveform::normalized(raw);
    ASSERT_EQ(levels.size(), raw.size());
    EXPECT_FLOAT_EQ(levels[0], 1.0F);
    EXPECT_FLOAT_EQ(levels[30 * 5], std::pow(0.5F, 2.2F)) << "the loud block 5 blocks back still counts";
    EXPECT_FLOAT_EQ(levels[30 * 6], 1.0F) << "6 blocks back it no longer does";
    EXPECT_FLOAT_EQ(levels[30 * 21 - 1], std::pow(0.02F, 2.2F)) << "block 20 still sees the 0.5 of block 15";
    EXPECT_FLOAT_EQ(levels[30 * 21], std::pow(0.2F, 2.2F)) << "near-silence is divided by 5 % of the peak, not raised";
    EXPECT_FLOAT_EQ(levels[30 * 2], 0.0F);

    // A last block shorter than 30 levels is a block of its own.
    const std::vector<float> ragged = {0.2F, 0.4F, 0.1F};
    EXPECT_EQ(Waveform::normalized(ragged), (std::vector<float>{std::pow(0.5F, 2.2F), 1.0F, std::pow(0.25F, 2.2F)}));
    EXPECT_TRUE(Waveform::normalized({}).empty());
}

TEST(WaveformEnvelope, OneLoudestSampleAHopInAnyChannel) {
    test::TemporaryFolder folder;
    // Channel 1 is the louder one in even hops, channel 0 in odd ones: the loudest channel decides.
    std::vector<float> left(4410, 0.0F), right(4410, 0.0F);
    for (std::size_t k = 0; k < 10; ++k) {
        left[k * 441 + 7] = k % 2 ? 0.6F : 0.1F;
        right[k * 441 + 300] = k % 2 ? -0.2F : -0.9F;
    }
    test::writeStem(folder / "two.caf", {left, right});
    const auto levels = Waveform::envelope(folder / "two.caf");
    ASSERT_TRUE(levels);
    EXPECT_EQ(*levels, (std::vector<float>{0.9F, 0.6F, 0.9F, 0.6F, 0.9F, 0.6F, 0.9F, 0.6F, 0.9F, 0.6F}));

    // 22,050 Hz: hops of 220 frames (not 220.5), so a second holds 100 full hops and a short one.
    std::vector<float> clicks(22050, 0.0F);
    for (std::size_t k = 0; k < 101; ++k) clicks[k * 220] = 0.5F;
    clicks[22049] = 1.0F;
    test::writeMonoStem(folder / "22k.caf", clicks, 22050);
    const auto hops = Waveform::envelope(folder / "22k.caf");
    ASSERT_TRUE(hops);
    ASSERT_EQ(hops->size(), 101U);
    EXPECT_EQ(std::count(hops->begin(), hops->end() - 1, 0.5F), 100) << "one click in every full hop";
    EXPECT_EQ(hops->back(), 1.0F) << "the short last hop";

    // A decoded recording gives the same levels as the stem it was written from.
    std::vector<float> louder(clicks.size());
    for (std::size_t i = 0; i < clicks.size(); ++i) louder[i] = clicks[i] * 0.75F;
    const auto wav = folder / "22k.wav";
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(wav.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_writef_float(file, louder.data(), static_cast<sf_count_t>(louder.size()));
    sf_close(file);
    const auto decoded = Waveform::envelope(wav);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 101U);
    for (std::size_t k = 0; k < 101; ++k) EXPECT_FLOAT_EQ((*decoded)[k], (*hops)[k] * 0.75F);
}

TEST(WaveformLoad, MergesFilesByTheLouderLevelOverTheShorterLength) {
    test::TemporaryFolder folder;
    constexpr double rate = 1000;  // hops of 10 frames keep the files small
    std::vector<float> a(18000), b(17990);
    for (std::size_t k = 0; k < a.size(); ++k) a[k] = 0.2F + 0.6F * static_cast<float>((k * 7919) % 100) / 100.0F;
    for (std::size_t k = 0; k < b.size(); ++k) b[k] = 0.2F + 0.6F * static_cast<float>((k * 104729) % 100) / 100.0F;
    test::writeMonoStem(folder / "a.caf", signalWithPeaks(a, rate), rate);
    test::writeMonoStem(folder / "b.caf", signalWithPeaks(b, rate), rate);
    test::writeMonoStem(folder / "silent.caf", std::vector<float>(180000, 0.0F), rate);

    const auto merged = Waveform::load({folder / "a.caf", folder / "b.caf"});
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->levels.size(), 17990U);
    EXPECT_DOUBLE_EQ(merged->duration(), 179.9);
    std::vector<float> louder(17990);
    for (std::size_t k = 0; k < louder.size(); ++k) louder[k] = std::max(a[k], b[k]);
    EXPECT_EQ(merged->levels, Waveform::normalized(louder));
    EXPECT_EQ(merged->attacks, Waveform::attacksIn(merged->levels)) << "attacks come from the drawn levels";
    EXPECT_FALSE(merged->attacks.empty());

    const auto alone = Waveform::load({folder / "a.caf"});
    ASSERT_TRUE(alone);
    EXPECT_EQ(Waveform::load({folder / "silent.caf", folder / "a.caf"}), alone) << "silence changes nothing";
    EXPECT_EQ(Waveform::load({folder / "a.caf", folder / "silent.caf"}), alone);
    EXPECT_EQ(Waveform::load({folder / "missing.caf", folder / "a.caf"}), alone) << "an unreadable file is skipped";

    EXPECT_FALSE(Waveform::load({folder / "silent.caf"})) << "silence alone";
    EXPECT_FALSE(Waveform::load({}));
    EXPECT_FALSE(Waveform::load({folder / "missing.caf"}));
}

TEST(WaveformLoad, StrangeAndDamagedFilesGiveNothingOrWhatWasRead) {
    test::TemporaryFolder folder;
    std::vector<float> tone(44100 * 4);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5F * std::sin(static_cast<float>(i) * 0.0627F);
    test::writeMonoStem(folder / "tone.caf", tone);
    const auto whole = Waveform::envelope(folder / "tone.caf");
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->size(), 400U);
    const std::string bytes = test::readFile(folder / "tone.caf");

    // Cut off at half: the header still promises 4 s.
    test::writeFile(folder / "cut.caf", bytes.substr(0, bytes.size() / 2));
    // A data chunk claiming 2^48 bytes: anything sized from it could not be allocated.
    std::string huge = bytes;
    const std::size_t data = huge.find("data");
    ASSERT_NE(data, std::string::npos);
    for (std::size_t k = 0; k < 8; ++k) huge[data + 4 + k] = k == 1 ? '\x01' : '\0';
    test::writeFile(folder / "huge.caf", huge);
    for (const char* name : {"cut.caf", "huge.caf"}) {
        SCOPED_TRACE(name);
        const auto levels = Waveform::envelope(folder / name);
        ASSERT_TRUE(levels) << "the levels read so far";
        ASSERT_GE(levels->size(), 150U);
        ASSERT_LE(levels->size(), 400U);
        for (std::size_t k = 0; k + 1 < levels->size(); ++k) ASSERT_FLOAT_EQ((*levels)[k], (*whole)[k]) << k;
    }

    // The same for a recording decoded by FFmpeg: a WAV whose header promises twice what it holds.
    const auto wav = folder / "tone.wav";
    ASSERT_TRUE(run("ffmpeg -nostdin -v error -y -i " + quoted(folder / "tone.caf") + " -c:a pcm_f32le " + quoted(wav)));
    const std::string wavBytes = test::readFile(wav);
    test::writeFile(folder / "cut.wav", wavBytes.substr(0, wavBytes.size() / 2));
    const auto cut = Waveform::envelope(folder / "cut.wav");
    ASSERT_TRUE(cut);
    EXPECT_NEAR(static_cast<double>(cut->size()), 200, 1);

    // Files that give nothing.
    test::writeFile(folder / "noise.caf", std::string(5000, '\x5a'));
    test::writeFile(folder / "noise.m4a", std::string(5000, '\x5a'));
    test::writeFile(folder / "empty.wav", "");
    std::string noChannels = wavBytes;
    const std::size_t fmt = noChannels.find("fmt ");
    ASSERT_NE(fmt, std::string::npos);
    noChannels[fmt + 10] = '\0';  // the channel count
    noChannels[fmt + 11] = '\0';
    test::writeFile(folder / "no-channels.wav", noChannels);
    test::writeMonoStem(folder / "50Hz.caf", std::vector<float>(500, 0.5F), 50);
    SF_INFO info{};
    info.samplerate = 99;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open((folder / "99Hz.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_writef_float(file, tone.data(), 990);
    sf_close(file);
    for (const char* name : {"noise.caf", "noise.m4a", "empty.wav", "no-channels.wav", "50Hz.caf", "99Hz.wav", "missing.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Waveform::envelope(folder / name));
        EXPECT_FALSE(Waveform::load({folder / name}));
    }
    // A rate of exactly 100 Hz is one frame a level.
    test::writeMonoStem(folder / "100Hz.caf", {0.5F, -1.0F, 0.25F}, 100);
    EXPECT_EQ(Waveform::envelope(folder / "100Hz.caf"), (std::vector<float>{0.5F, 1.0F, 0.25F}));
}

// Attacks on rendered instruments: a steel-string guitar melody of single notes, and an AAC copy of
// the rendered song's strummed guitar stem as a recording would be.
class WaveformOnRenderedAudio : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::canRenderSongs()) HARMOLADE_SKIP_WITHOUT_TOOL("fluidsynth or timgm6mb-soundfont is not installed");
    }

    // Every note has exactly one attack within 0.03 s. A held high note can wobble enough for an
    // attack of its own now and then, but no more than one in twenty.
    static void expectOneAttackPerNote(const test::RenderedLine& line) {
        const auto waveform = Waveform::load({line.stem});
        ASSERT_TRUE(waveform);
        for (const double t : line.notes)
            EXPECT_EQ(countNear(waveform->attacks, t, 0.03), 1U) << "note at " << t << " s";
        const auto stray = std::count_if(waveform->attacks.begin(), waveform->attacks.end(),
                                         [&](double a) { return countNear(line.notes, a, 0.03) == 0; });
        EXPECT_LE(static_cast<std::size_t>(stray) * 20, line.notes.size()) << stray << " attacks away from every note";
    }
};

TEST_F(WaveformOnRenderedAudio, OneAttackNearEachNoteOfAGuitarLine) {
    expectOneAttackPerNote(test::renderedGuitarLine());
}

// The larger General MIDI font is not installed by setup; a hand run installs fluid-soundfont-gm.
TEST_F(WaveformOnRenderedAudio, OneAttackNearEachNoteOfAGuitarLineWithTheFluidFont) {
    const std::filesystem::path font = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    if (!test::canRenderWith(font)) GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    expectOneAttackPerNote(test::renderedGuitarLine(font));
}

TEST_F(WaveformOnRenderedAudio, AnAacCopyHasTheStemsAttacks) {
    const auto& song = test::renderedSong();
    test::TemporaryFolder folder;
    const auto m4a = folder / "guitar.m4a";
    ASSERT_TRUE(run("ffmpeg -nostdin -v error -y -i " + quoted(song.stems.at("guitar")) + " -c:a aac -b:a 192k " +
                    quoted(m4a)));
    const auto stem = Waveform::load({song.stems.at("guitar")});
    const auto copy = Waveform::load({m4a});
    ASSERT_TRUE(stem);
    ASSERT_TRUE(copy);
    EXPECT_NEAR(copy->duration(), stem->duration(), 0.011) << "the encoder's priming and padding are not audio";
    EXPECT_EQ(copy->attacks.size(), stem->attacks.size());
    for (const double a : stem->attacks) EXPECT_EQ(countNear(copy->attacks, a, 0.01), 1U) << "attack at " << a << " s";
}
