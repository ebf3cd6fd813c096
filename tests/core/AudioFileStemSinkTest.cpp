/*
 * Writes known samples through AudioFileStemSink and reads the resulting stem files back, through
 * StemFileReader and once through libsndfile directly. A sink is created on a folder, receives
 * blocks of frames in order and must be finished before its .caf files can be expected; the cases
 * cover uneven, empty and unfinished writes. The last test runs the whole path, from a WAV file
 * through AudioFilePCMSource and StemSeparator into the sink, and compares the summed stems with
 * the recording. Blocks in memory hold one channel after the other, while the files are read back
 * interleaved, so the indexing differs between the two sides.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "core/audio/AudioFilePCMSource.h"
#include "core/audio/AudioFileStemSink.h"
#include "core/audio/StemFile.h"
#include "core/separation/HTDemucsConfiguration.h"
#include "core/separation/StemSeparator.h"
#include "tests/support/IdentitySeparationModel.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;

namespace {

const std::vector<std::string>& fourNames() { return HTDemucsConfiguration::fourStems().sources; }

// Sorted because directory_iterator gives entries in no set order, and callers compare the list as
// a whole. Subfolders are listed but not entered.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Fills format from the file and returns its frames interleaved. If the file does not open, the
// test is marked as failed, format stays as the caller left it and the result is empty, so callers
// assert on the size before indexing.
std::vector<float> readInterleaved(const std::filesystem::path& path, StemFormat& format) {
    auto reader = StemFileReader::open(path);
    EXPECT_TRUE(reader.ok());
    if (!reader.ok()) return {};
    format = reader->format();
    std::vector<float> all(static_cast<std::size_t>(reader->frameCount() * format.channels));
    EXPECT_EQ(*reader->readInterleaved(all.data(), reader->frameCount()), reader->frameCount());
    return all;
}

}  // namespace

TEST(AudioFileStemSink, StemFilesAppearWhenFinished) {
    test::TemporaryFolder folder;
    const auto stems = folder / "song" / "stems.partial";
    auto sink = AudioFileStemSink::create(stems, fourNames(), 44100);
    ASSERT_TRUE(sink.ok()) << sink.error().message;

    // Stem i, channel c, frame k holds i + c / 2 + k / 2^20 (exact in float).
    auto value = [](std::size_t stem, std::size_t channel, std::int64_t frame) {
        // The largest value is 3 + 0.5 + 599999 / 2^20, about 4.07. It takes 3 integer bits and 20
        // fraction bits, which fit in a float's 24, so the comparisons below can demand equality.
        return static_cast<float>(stem) + static_cast<float>(channel) / 2 + static_cast<float>(frame) / 1048576.0F;
    };
    std::int64_t position = 0;
    // The counts add up to 600,000 frames: two equal blocks, an empty one in mid-stream that must
    // not disturb the position, and a shorter last one.
    for (const std::int64_t count : {257985, 257985, 0, 84030}) {
        // One vector per stem, with channel 0 in the first count entries and channel 1 in the next
        // count. Frame k of channel c is therefore at c * count + k here, but at 2 * k + c in the
        // file.
        std::vector<std::vector<float>> block(4, std::vector<float>(static_cast<std::size_t>(2 * count)));
        for (std::size_t s = 0; s < 4; ++s)
            for (std::size_t c = 0; c < 2; ++c)
                for (std::int64_t k = 0; k < count; ++k)
                    block[s][c * static_cast<std::size_t>(count) + static_cast<std::size_t>(k)] = value(s, c, position + k);
        ASSERT_TRUE(sink->write(block, count).ok());
        position += count;
    }
    for (const auto& name : namesIn(stems)) EXPECT_FALSE(name.ends_with(".caf")) << name << " is visible before finish()";
    ASSERT_TRUE(sink->finish().ok());

    EXPECT_EQ(namesIn(stems), (std::vector<std::string>{"bass.caf", "drums.caf", "other.caf", "vocals.caf"}));
    for (std::size_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(fourNames()[s]);
        StemFormat format;
        const auto samples = readInterleaved(stems / (fourNames()[s] + ".caf"), format);
        EXPECT_EQ(format.sampleRate, 44100);
        ASSERT_EQ(format.channels, 2);
        ASSERT_EQ(samples.size(), 2u * 600000);
        // A step of 1999 checks 301 frames spread over all three non-empty blocks. As the values
        // grow with the frame number, a lost or repeated block would shift those after it and show
        // up.
        for (std::int64_t k = 0; k < 600000; k += 1999) {
            ASSERT_EQ(samples[static_cast<std::size_t>(2 * k)], value(s, 0, k)) << k;
            ASSERT_EQ(samples[static_cast<std::size_t>(2 * k + 1)], value(s, 1, k)) << k;
        }
    }
    // Float samples in a CAF container.
    SF_INFO info{};
    // The info struct is zeroed first because libsndfile expects its format field to be 0 when a
    // file is opened for reading, and fills it in from the header.
    SNDFILE* file = sf_open((stems / "drums.caf").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
    sf_close(file);
}

TEST(AudioFileStemSink, EmptyWritesEmptyStemListsAndUnfinishedSinks) {
    test::TemporaryFolder folder;
    {
        auto sink = AudioFileStemSink::create(folder / "zero", fourNames(), 44100);
        ASSERT_TRUE(sink.ok());
        // The vectors hold two samples per stem but the count is 0. The count decides, so
        // finishing gives files that exist and have no frames.
        ASSERT_TRUE(sink->write({{1, 2}, {3, 4}, {5, 6}, {7, 8}}, 0).ok());
        ASSERT_TRUE(sink->finish().ok());
        auto drums = StemFileReader::open(folder / "zero" / "drums.caf");
        ASSERT_TRUE(drums.ok());
        EXPECT_EQ(drums->frameCount(), 0);
    }
    {
        auto sink = AudioFileStemSink::create(folder / "none", {}, 44100);
        ASSERT_TRUE(sink.ok());
        ASSERT_TRUE(sink->finish().ok());
        // With no stems to write, the folder is still created.
        EXPECT_TRUE(std::filesystem::is_directory(folder / "none"));
        EXPECT_TRUE(namesIn(folder / "none").empty());
    }
    {
        auto sink = AudioFileStemSink::create(folder / "dropped", fourNames(), 44100);
        ASSERT_TRUE(sink.ok());
        ASSERT_TRUE(sink->write({{1, 2}, {3, 4}, {5, 6}, {7, 8}}, 1).ok());
    }
    // The sink went out of scope after one frame without finish(). The folder itself must remain,
    // since namesIn iterates over it, but nothing may be left inside under any name.
    EXPECT_TRUE(namesIn(folder / "dropped").empty()) << "an unfinished sink leaves no stem files";

    // A regular file stands where a parent folder is needed, so the stem folder cannot be made and
    // create must return an error.
    test::writeFile(folder / "file", "not a folder");
    EXPECT_FALSE(AudioFileStemSink::create(folder / "file" / "stems.partial", fourNames(), 44100).ok());
}

TEST(AudioFileStemSink, SeparatingARecordingFileGivesStemsAsLongAsIt) {
    test::TemporaryFolder folder;
    const std::int64_t frames = 600000;
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open((folder / "song.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<float> samples(2 * frames);
        for (std::int64_t i = 0; i < frames; ++i) {
            // The channels differ in pitch and level, so swapped or mixed channels would not pass
            // the comparison at the end.
            samples[static_cast<std::size_t>(2 * i)] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 220 * static_cast<double>(i) / 44100));
            samples[static_cast<std::size_t>(2 * i + 1)] = static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 330 * static_cast<double>(i) / 44100));
        }
        ASSERT_EQ(sf_writef_float(file, samples.data(), frames), frames);
        // Closing completes the header and writes out buffered samples, so it has to come before
        // the source opens the same path.
        sf_close(file);
    }
    std::filesystem::create_directories(folder / "tmp");
    auto source = AudioFilePCMSource::open(folder / "song.wav", 44100, folder / "tmp");
    ASSERT_TRUE(source.ok()) << source.error().message;
    ASSERT_EQ(source->frameCount(), frames);
    auto sink = AudioFileStemSink::create(folder / "stems.partial", fourNames(), 44100);
    ASSERT_TRUE(sink.ok());
    StemSeparator separator(std::make_shared<test::IdentitySeparationModel>(), 0.25, true);
    ASSERT_TRUE(separator.run(*source, *sink).ok());
    ASSERT_TRUE(sink->finish().ok());

    const auto original = source->read(0, frames);
    ASSERT_TRUE(original.ok());
    // The four stems together are expected to carry the mean four times, once per stem, where the
    // recording has it once. Taking 3 * mean off their sum should therefore give back the
    // recording.
    const float mean = StemSeparator::meanAndStd(*source)->mean;
    std::vector<float> sum(2 * frames, 0.0F);
    for (const auto& name : fourNames()) {
        StemFormat format;
        const auto samples = readInterleaved(folder / "stems.partial" / (name + ".caf"), format);
        ASSERT_EQ(samples.size(), 2u * frames) << name;
        for (std::size_t i = 0; i < samples.size(); ++i) sum[i] += samples[i];
    }
    // The sum is interleaved (2 * i + c) while source->read returns one channel after the other (c
    // * frames + i). The largest difference over both channels is kept, so a single bad sample is
    // enough to fail.
    float worst = 0;
    for (std::int64_t c = 0; c < 2; ++c)
        for (std::int64_t i = 0; i < frames; ++i)
            worst = std::max(worst, std::abs(sum[static_cast<std::size_t>(2 * i + c)] - 3 * mean -
                                             (*original)[static_cast<std::size_t>(c * frames + i)]));
    EXPECT_LT(worst, 1e-5F);
}
