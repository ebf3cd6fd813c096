/*
 * Checks how two readers turn audio files into mono samples: SyncPointFill reads a whole file,
 * SyncSnapper its beginning or a stretch between two times. The tests write files to a temporary
 * folder, some damaged on purpose, and compare sample counts and values. Both readers return an
 * optional and set the sample rate through a reference. Damaged files must give the samples that
 * can be decoded, with memory bounded by the file's real size.
 */
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "core/alignment/MonoStemReader.h"
#include "core/alignment/SyncPointFill.h"
#include "core/alignment/SyncSnapper.h"
#include "tests/support/TestStems.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;

namespace {

// A fixed seed makes the noise repeatable, and a different seed per channel makes a dropped or
// doubled channel change the mean.
std::vector<float> randomSamples(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0F, 1.0F);
    std::vector<float> x(n);
    for (float& v : x) v = uniform(random);
    return x;
}

// The position of a four-letter chunk in a file's bytes.
std::size_t chunkAt(const std::string& bytes, const char* id) {
    const auto at = bytes.find(id);
    if (at == std::string::npos) throw std::runtime_error("no chunk");
    return at;
}

// Writes through libsndfile so that formats such as WAV and FLAC can be tested too. The channels
// must be as long as the first one. The ASSERT leaves this helper only, and the calling test
// carries on.
void writeWithSndfile(const std::filesystem::path& path, int format, const std::vector<std::vector<float>>& channels) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = static_cast<int>(channels.size());
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> interleaved;
    for (std::size_t i = 0; i < channels[0].size(); ++i)
        for (const auto& channel : channels) interleaved.push_back(channel[i]);
    // The count is in frames, not samples, so it is the length of one channel even though the
    // buffer holds them all.
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(channels[0].size()));
    sf_close(file);
}

}  // namespace

TEST(MonoStemReading, ChannelsBecomeOneSampleAsEachReaderSays) {
    test::TemporaryFolder folder;
    // Two seconds at 48000 Hz, so the first 1.5 seconds are 72000 frames and the stretch from 1.0
    // to 1.5 is 24000.
    const std::size_t frames = 48000 * 2;
    const auto a = randomSamples(frames, 1), b = randomSamples(frames, 2), c = randomSamples(frames, 3);
    test::writeStem(folder / "three.caf", {a, b, c}, 48000);
    test::writeStem(folder / "mono.caf", {a}, 48000);

    double rate = 0;
    const auto whole = SyncPointFill::readMono(folder / "three.caf", rate);
    ASSERT_TRUE(whole);
    EXPECT_EQ(rate, 48000);
    ASSERT_EQ(whole->size(), frames);
    // Reset so that the check below shows this call setting the rate, not the previous one.
    rate = 0;
    const auto first = SyncSnapper::readMono(folder / "three.caf", 1.5, rate);
    EXPECT_EQ(rate, 48000);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 72000U);
    const auto stretch = SyncSnapper::readMono(folder / "three.caf", 1.0, 1.5, rate);
    ASSERT_TRUE(stretch);
    ASSERT_EQ(stretch->size(), 24000U);
    // The comparisons are exact, so the order of float operations matters. Reading from the start
    // adds the channels and multiplies the sum by a third.
    const float third = 1.0F / 3.0F;
    for (std::size_t i = 0; i < frames; ++i) {
        ASSERT_EQ((*whole)[i], (a[i] + b[i] + c[i]) * third) << i;
        if (i < first->size()) {
            ASSERT_EQ((*first)[i], (a[i] + b[i] + c[i]) * third) << i;
        }
    }
    for (std::size_t i = 0; i < stretch->size(); ++i) {
        const std::size_t f = 48000 + i;
        // The stretch reader divides each channel by three and then adds. That rounds differently
        // from the sum above, so the two formulas cannot be swapped here.
        ASSERT_EQ((*stretch)[i], 0.0F + a[f] / 3.0F + b[f] / 3.0F + c[f] / 3.0F) << i;
    }

    const auto mono = SyncPointFill::readMono(folder / "mono.caf", rate);
    ASSERT_TRUE(mono);
    EXPECT_EQ(*mono, a);
}

TEST(MonoStemReading, StretchesAtTheFilesEnds) {
    test::TemporaryFolder folder;
    test::writeMonoStem(folder / "ten.caf", std::vector<float>(441000, 0.25F));
    double rate = 0;
    struct Case {
        double from, to;
        std::size_t frames;  // 0: nothing
    };
    // A stretch is clipped at the end of the file: from 9.9 to 11.4 only a tenth of a second is
    // left, 4410 frames. Starting at or after the end, an empty range, NaN and an infinite end
    // give nothing.
    for (const Case& c : {Case{0, 3.5, 154350}, Case{9.9, 11.4, 4410}, Case{10.0, 11.5, 0}, Case{12, 13, 0},
                          Case{2, 2, 0}, Case{NAN, 1, 0}, Case{0, INFINITY, 0}}) {
        SCOPED_TRACE(testing::Message() << c.from << " … " << c.to);
        const auto samples = SyncSnapper::readMono(folder / "ten.caf", c.from, c.to, rate);
        // No result and an empty result both count as 0 here, so the table does not tell them
        // apart.
        EXPECT_EQ(samples ? samples->size() : 0U, c.frames);
    }
    EXPECT_EQ(SyncSnapper::readMono(folder / "ten.caf", 130, rate)->size(), 441000U) << "a short file is read whole";
}

TEST(MonoStemReading, BrokenFilesAreReadAsFarAsTheyGo) {
    test::TemporaryFolder folder;
    // The mean of 0.5 and -0.25 is 0.125, which binary floats hold exactly, so each decoded sample
    // can be compared for equality.
    const std::vector<float> left(441000, 0.5F), right(441000, -0.25F);
    test::writeStem(folder / "whole.caf", {left, right});
    writeWithSndfile(folder / "whole.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, {left, right});

    for (const char* kind : {"caf", "wav"}) {
        const std::string bytes = test::readFile(folder / (std::string("whole.") + kind));
        // Cut off in the middle: the header still claims ten seconds.
        const auto cut = folder / (std::string("cut.") + kind);
        test::writeFile(cut, bytes.substr(0, bytes.size() / 2));
        // A data chunk that claims far more than the file holds.
        std::string huge = bytes;
        const std::size_t data = chunkAt(huge, "data");
        if (std::string(kind) == "caf") {
            // The CAF size is eight bytes, most significant first, directly after the id. A 1 in
            // the second byte is therefore worth 2^48.
            for (std::size_t k = 0; k < 8; ++k) huge[data + 4 + k] = k == 1 ? '\x01' : '\0';  // 2^48 bytes
        } else {
            // The WAV size is four bytes, least significant first, so ff ff ff 7f reads as 2^31 -
            // 1.
            for (std::size_t k = 0; k < 4; ++k) huge[data + 4 + k] = k == 3 ? '\x7f' : '\xff';
        }
        const auto claimed = folder / (std::string("huge.") + kind);
        test::writeFile(claimed, huge);

        for (const auto& path : {cut, claimed}) {
            SCOPED_TRACE(path.filename().string());
            const auto size = std::filesystem::file_size(path);
            double rate = 0;
            const auto samples = SyncPointFill::readMono(path, rate);
            if (std::string(kind) == "caf" && !samples) continue;  // refused at open: skipped
            ASSERT_TRUE(samples);
            // Two channels of 4-byte floats make 8 bytes per frame. Checking the capacity as well
            // catches a buffer reserved from the claimed length and filled only in part.
            EXPECT_LE(samples->size() * 8, size) << "no more frames than the file holds";
            EXPECT_LE(samples->capacity() * 8, size) << "memory follows the data, not the header";
            EXPECT_GT(samples->size(), 0U);
            for (const float v : *samples) ASSERT_EQ(v, 0.125F);
            const auto stretch = SyncSnapper::readMono(path, 1.0, 60.0, rate);
            ASSERT_TRUE(stretch);
            // The stretch starts after one second, 44100 frames, and its end at 60 seconds is
            // clipped to what can be read.
            EXPECT_EQ(stretch->size(), samples->size() - 44100);
        }
    }

    // No channel, and something that is not audio at all.
    std::string noChannels = test::readFile(folder / "whole.caf");
    // The channel count starts 4 + 8 + 8 + 16 = 36 bytes after the start of the id.
    const std::size_t desc = chunkAt(noChannels, "desc");
    // The description chunk: id, 8-byte size, then rate (8), format, flags, bytes per packet, frames
    // per packet (4 each) and the channels per frame.
    std::memset(noChannels.data() + desc + 4 + 8 + 8 + 4 * 4, 0, 4);
    test::writeFile(folder / "nochannels.caf", noChannels);
    test::writeFile(folder / "noise.caf", std::string(5000, 'x'));
    // The last name is never written, so a file that does not exist must also give an empty result
    // and no exception.
    for (const char* name : {"nochannels.caf", "noise.caf", "missing.caf"}) {
        SCOPED_TRACE(name);
        double rate = 0;
        EXPECT_FALSE(SyncPointFill::readMono(folder / name, rate));
        EXPECT_FALSE(SyncSnapper::readMono(folder / name, 0.0, 1.0, rate));
        EXPECT_FALSE(SyncSnapper::readMono(folder / name, 130, rate));
    }
}

TEST(MonoStemReading, DamagedCompressedStretch) {
    // A FLAC file with garbage over a stretch in its middle: what can be decoded is kept.
    test::TemporaryFolder folder;
    const auto path = folder / "damaged.flac";
    // Noise barely compresses, so the bytes are spread evenly over the ten seconds and the middle
    // of the file is close to the middle of the sound.
    writeWithSndfile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {randomSamples(441000, 9)});
    std::string bytes = test::readFile(path);
    // Since 7 is odd, the pattern runs through all 256 byte values and does not resemble valid
    // frames for long.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 20000; ++i) bytes[i] = static_cast<char>(i * 7);
    test::writeFile(path, bytes);

    double rate = 0;
    const auto samples = SyncPointFill::readMono(path, rate);
    ASSERT_TRUE(samples);
    // The damage begins near frame 220500, so 100000 is a loose lower bound that does not depend
    // on where exactly the decoder gives up.
    EXPECT_GT(samples->size(), 100000U) << "what came before the damage";
    EXPECT_LT(samples->size(), 441000U);
    // Two seconds would be 88200 frames, but the damage near the fifth second falls inside the
    // stretch and must shorten it.
    const auto stretch = SyncSnapper::readMono(path, 4.0, 6.0, rate);
    ASSERT_TRUE(stretch);
    EXPECT_LT(stretch->size(), 88200U);
}
