#include <vector>

#include <gtest/gtest.h>

#include "app/playback/engine/StemStream.h"
#include "core/audio/StemFile.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;

namespace {

// A stem whose left sample is its frame number and whose right sample is minus that.
std::unique_ptr<audio::StemStream> countingStem(const std::filesystem::path& path, std::int64_t frames) {
    auto writer = StemFileWriter::create(path);
    EXPECT_TRUE(writer.ok());
    std::vector<float> samples(static_cast<std::size_t>(2 * frames));
    for (std::int64_t i = 0; i < frames; ++i) {
        samples[static_cast<std::size_t>(2 * i)] = static_cast<float>(i);
        samples[static_cast<std::size_t>(2 * i + 1)] = -static_cast<float>(i);
    }
    EXPECT_TRUE(writer->appendInterleaved(samples).ok());
    EXPECT_TRUE(writer->finish().ok());
    auto reader = StemFileReader::open(path);
    EXPECT_TRUE(reader.ok());
    return std::make_unique<audio::StemStream>(std::move(reader).value());
}

struct Read {
    std::vector<float> left, right;
};

Read read(audio::StemStream& stream, std::int64_t frames) {
    Read r{std::vector<float>(static_cast<std::size_t>(frames)), std::vector<float>(static_cast<std::size_t>(frames))};
    stream.read(r.left.data(), r.right.data(), frames);
    return r;
}

std::vector<float> counting(float from, std::size_t count) {
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = from + static_cast<float>(i);
    return values;
}

}  // namespace

TEST(StemStream, FramesReadTooLateAreSkippedSoTheStreamStaysOnTheFilesTimeline) {
    test::TemporaryFolder folder;
    auto stream = countingStem(folder / "count.caf", 20000);
    stream->request(1, 100, 10000);
    stream->beginSegment(1, 100, 10000);
    const auto early = read(*stream, 50);  // nothing read from disk yet
    EXPECT_EQ(early.left, std::vector<float>(50, 0.0F));
    EXPECT_EQ(stream->underruns(), 1U);
    stream->pump();
    const auto late = read(*stream, 20);
    EXPECT_EQ(late.left, counting(150, 20));
    EXPECT_EQ(late.right[0], -150.0F);
}

TEST(StemStream, ASegmentEndsInSilenceAndANewOneDropsWhatWasReadBefore) {
    test::TemporaryFolder folder;
    auto stream = countingStem(folder / "count.caf", 20000);
    stream->request(1, 0, 10000);
    stream->pump();
    stream->request(2, 5000, 100);  // the ring still holds slots of the first segment
    stream->beginSegment(2, 5000, 100);
    stream->pump();
    const auto r = read(*stream, 150);
    EXPECT_EQ(std::vector<float>(r.left.begin(), r.left.begin() + 100), counting(5000, 100));
    EXPECT_EQ(std::vector<float>(r.left.begin() + 100, r.left.end()), std::vector<float>(50, 0.0F));
}

TEST(StemStream, SlotsReadForALaterSegmentEndTheCurrentOneAndWaitForIt) {
    test::TemporaryFolder folder;
    auto stream = countingStem(folder / "count.caf", 20000);
    stream->request(1, 0, 10000);
    stream->beginSegment(1, 0, 10000);
    stream->pump(1);  // one slot of the first segment
    // The main thread already asked for the next segment; the render thread has not taken it up.
    stream->request(2, 3000, 1000);
    stream->pump();
    const auto r = read(*stream, audio::StemStream::kSlotFrames + 52);
    EXPECT_EQ(std::vector<float>(r.left.begin(), r.left.begin() + audio::StemStream::kSlotFrames),
              counting(0, audio::StemStream::kSlotFrames));
    EXPECT_EQ(std::vector<float>(r.left.end() - 52, r.left.end()), std::vector<float>(52, 0.0F));
    stream->beginSegment(2, 3000, 1000);
    EXPECT_EQ(read(*stream, 10).left, counting(3000, 10));
}
