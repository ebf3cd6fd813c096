/*
 * Writes a stereo stem to a CAF file and reads it back, checking both the samples and when the
 * file becomes visible. The writer takes planar blocks and shows the file at its path only after
 * finish(); the reader returns interleaved frames from a position that reading and seek() move.
 */
#include <cmath>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "core/audio/StemFile.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;

TEST(StemFile, WritesPlanarAndReadsBackInterleaved) {
    test::TemporaryFolder folder;
    const auto path = folder / "vocals.caf";
    const std::int64_t frames = 1000;
    // Planar layout: frame i of channel c is at c * frames + i. The channels carry a sine and a
    // falling ramp, so swapped or mixed channels show up.
    std::vector<float> planar(2 * frames);
    for (std::int64_t i = 0; i < frames; ++i) {
        planar[static_cast<std::size_t>(i)] = std::sin(static_cast<float>(i) * 0.01F);
        planar[static_cast<std::size_t>(frames + i)] = -0.5F * static_cast<float>(i) / frames;
    }
    {
        // The inner scope destroys this writer without finish() before the check that follows it.
        auto writer = StemFileWriter::create(path);
        ASSERT_TRUE(writer.ok()) << writer.error().message;
        ASSERT_TRUE(writer->appendPlanar(planar, 600).ok());
        // 600 stereo frames need 1200 samples, so a span of 10 is refused.
        EXPECT_FALSE(writer->appendPlanar(std::span<const float>(planar).first(10), 600).ok());
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "an unfinished writer leaves nothing behind";

    auto writer = StemFileWriter::create(path);
    ASSERT_TRUE(writer.ok());
    ASSERT_TRUE(writer->appendPlanar(planar, frames).ok());
    EXPECT_FALSE(std::filesystem::exists(path)) << "not visible before finish";
    ASSERT_TRUE(writer->finish().ok());
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

    auto reader = StemFileReader::open(path);
    ASSERT_TRUE(reader.ok()) << reader.error().message;
    EXPECT_EQ(reader->frameCount(), frames);
    EXPECT_EQ(reader->format().channels, 2);
    EXPECT_EQ(reader->format().sampleRate, 44100);
    std::vector<float> interleaved(2 * frames);
    // Counts are in frames, not samples: 1000 frames fill 2000 floats.
    ASSERT_EQ(*reader->readInterleaved(interleaved.data(), frames), frames);
    for (std::int64_t i = 0; i < frames; ++i) {
        // Exact equality, so the file has to keep the float samples without any loss.
        ASSERT_EQ(interleaved[static_cast<std::size_t>(2 * i)], planar[static_cast<std::size_t>(i)]);
        ASSERT_EQ(interleaved[static_cast<std::size_t>(2 * i + 1)], planar[static_cast<std::size_t>(frames + i)]);
    }
    // Reading at the end succeeds with 0 frames rather than failing. After the seek to 998, only
    // frames 998 and 999 remain, so 2 of the 10 requested come back.
    EXPECT_EQ(*reader->readInterleaved(interleaved.data(), 10), 0);
    ASSERT_TRUE(reader->seek(998).ok());
    EXPECT_EQ(*reader->readInterleaved(interleaved.data(), 10), 2);
}

TEST(StemFile, OpeningSomethingElseFails) {
    test::TemporaryFolder folder;
    // The name ends in .caf, so the refusal has to come from the content.
    test::writeFile(folder / "not.caf", "definitely not audio");
    EXPECT_FALSE(StemFileReader::open(folder / "not.caf").ok());
    EXPECT_FALSE(StemFileReader::open(folder / "missing.caf").ok());
    EXPECT_FALSE(StemFileWriter::create(folder / "no-such-folder" / "x.caf").ok());
}
