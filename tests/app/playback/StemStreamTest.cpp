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
    const audio::StemStream::Program program{100, 10100};
    stream->request(1, program);
    stream->beginSegment(1, program);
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
    stream->request(1, {0, 10000});
    stream->pump();
    stream->request(2, {5000, 5100});  // the ring still holds slots of the first segment
    stream->beginSegment(2, {5000, 5100});
    stream->pump();
    const auto r = read(*stream, 150);
    EXPECT_EQ(std::vector<float>(r.left.begin(), r.left.begin() + 100), counting(5000, 100));
    EXPECT_EQ(std::vector<float>(r.left.begin() + 100, r.left.end()), std::vector<float>(50, 0.0F));
}

TEST(StemStream, SlotsReadForALaterSegmentEndTheCurrentOneAndWaitForIt) {
    test::TemporaryFolder folder;
    auto stream = countingStem(folder / "count.caf", 20000);
    stream->request(1, {0, 10000});
    stream->beginSegment(1, {0, 10000});
    stream->pump(1);  // one slot of the first segment
    // The main thread already asked for the next segment; the render thread has not taken it up.
    stream->request(2, {3000, 4000});
    stream->pump();
    const auto r = read(*stream, audio::StemStream::kSlotFrames + 52);
    EXPECT_EQ(std::vector<float>(r.left.begin(), r.left.begin() + audio::StemStream::kSlotFrames),
              counting(0, audio::StemStream::kSlotFrames));
    EXPECT_EQ(std::vector<float>(r.left.end() - 52, r.left.end()), std::vector<float>(52, 0.0F));
    stream->beginSegment(2, {3000, 4000});
    EXPECT_EQ(read(*stream, 10).left, counting(3000, 10));
}

// A loop's passes are read ahead in the order they play: each pass after the first starts at the loop's
// start from frames already in the ring, with nothing missed.
TEST(StemStream, TheLoopsNextPassesAreReadAheadAndPlayFromItsStart) {
    test::TemporaryFolder folder;
    auto stream = countingStem(folder / "count.caf", 20000);
    const audio::StemStream::Program program{100, 300, 50};
    stream->request(1, program);
    stream->beginSegment(1, program);
    stream->pump();
    EXPECT_EQ(read(*stream, 200).left, counting(100, 200)) << "the first pass, from the start asked for";
    for (int pass = 1; pass <= 20; ++pass) {
        SCOPED_TRACE(pass);
        stream->beginPass();
        EXPECT_EQ(read(*stream, 250).left, counting(50, 250));
        stream->pump();
    }
    EXPECT_EQ(stream->underruns(), 0U);
}

// The loop changes while the stems play: what the ring holds stays good as far as the old reading and
// the new agree, the rest is read again, and the pass under way runs on without a gap. Cases: a loop set
// around the position, moved, and cleared.
TEST(StemStream, ALoopChangedWhilePlayingKeepsWhatWasReadThatStillAgrees) {
    test::TemporaryFolder folder;
    auto stream = countingStem(folder / "count.caf", 20000);
    const audio::StemStream::Program program{0, 20000};
    stream->request(1, program);
    stream->beginSegment(1, program);
    stream->pump();  // reads far past where the loop will end
    EXPECT_EQ(read(*stream, 100).left, counting(0, 100));

    stream->changeLoop(3000, 2000);  // set around the position
    stream->pump();
    EXPECT_EQ(read(*stream, 2900).left, counting(100, 2900));
    stream->beginPass();
    EXPECT_EQ(read(*stream, 1000).left, counting(2000, 1000));
    stream->pump();

    stream->beginPass();
    EXPECT_EQ(read(*stream, 500).left, counting(2000, 500));
    stream->changeLoop(2800, 2600);  // moved: ends sooner, starts later
    stream->pump();
    EXPECT_EQ(read(*stream, 300).left, counting(2500, 300));
    stream->beginPass();
    EXPECT_EQ(read(*stream, 200).left, counting(2600, 200));
    stream->pump();

    stream->beginPass();
    EXPECT_EQ(read(*stream, 100).left, counting(2600, 100));
    stream->changeLoop(20000, -1);  // cleared: the pass plays on past the old end
    stream->pump();
    EXPECT_EQ(read(*stream, 3000).left, counting(2700, 3000));
    EXPECT_EQ(stream->underruns(), 0U);
}

// A stem shorter than the loop is silent past its own end and starts each pass with the others.
TEST(StemStream, AStemShorterThanTheLoopIsSilentPastItsEndAndLoopsWithTheOthers) {
    test::TemporaryFolder folder;
    auto stream = countingStem(folder / "count.caf", 250);
    const audio::StemStream::Program program{0, 400, 100};
    stream->request(1, program);
    stream->beginSegment(1, program);
    stream->pump();
    auto first = read(*stream, 400);
    EXPECT_EQ(std::vector<float>(first.left.begin(), first.left.begin() + 250), counting(0, 250));
    EXPECT_EQ(std::vector<float>(first.left.begin() + 250, first.left.end()), std::vector<float>(150, 0.0F));
    stream->beginPass();
    stream->pump();
    auto second = read(*stream, 300);
    EXPECT_EQ(std::vector<float>(second.left.begin(), second.left.begin() + 150), counting(100, 150));
    EXPECT_EQ(std::vector<float>(second.left.begin() + 150, second.left.end()), std::vector<float>(150, 0.0F));
}
