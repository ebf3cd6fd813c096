/*
 * Exercises filling sync points in the background from stem audio: which inputs are answered at
 * once, where the points land, what the caller's cache keeps between fills, and what happens when
 * that cache goes first. DrumSong writes a small song into a temporary folder; the tests pass map,
 * beats, onsets and stems with a cache to SyncPointFill::fill and wait on the returned future. The
 * difference in StemFileReader::openCount across a fill tells whether stems were read again.
 */
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/alignment/SyncPointFillAsync.h"
#include "core/audio/StemFile.h"
#include "tests/app/alignment/AwaitFuture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestStems.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// The end is excluded, and 0.5 is exact in binary, so the sum does not drift: halfSeconds(0, 28)
// gives 56 times, 0 to 27.5.
std::vector<double> halfSeconds(double from, double to) {
    std::vector<double> times;
    for (double t = from; t < to; t += 0.5) times.push_back(t);
    return times;
}

// A drum stem that plays every tab beat 1.5 s late, and its tab.
struct DrumSong {
    TemporaryFolder folder;
    StemFiles stems;
    std::vector<double> tabBeats = halfSeconds(0, 28);
    PartOnsets onsets{{"drums", halfSeconds(0, 28)}};
    // No points, only the offset: tab = recording − 1.5, so tab beat 0 falls on the first burst at
    // 1.5 s.
    TabTimeMap map{{}, -1.5};

    explicit DrumSong(unsigned seed = 1) {
        write(seed);
        stems = {{"drums", folder / "drums.caf"}, {"vocals", folder / "vocals.caf"}};
        writeMonoStem(folder / "vocals.caf", std::vector<float>(30 * 44100, 0.0F));
    }
    // Writes to the same path each time, so a second call with another seed replaces the drums in
    // place while the burst times stay the same.
    void write(unsigned seed) { writeMonoStem(folder / "drums.caf", burstsAt(30, halfSeconds(1.5, 29.5), 44100, seed)); }
};

using Points = std::optional<std::vector<SyncPoint>>;

}  // namespace

TEST(SyncPointFillAsync, NothingToFillIsReadyAtOnce) {
    SyncPointFill::Cache cache;
    DrumSong song;
    const auto opened = StemFileReader::openCount();
    // Eight beats are too few to fill from; the second call below has enough beats but no stems.
    const std::vector<double> eight(song.tabBeats.begin(), song.tabBeats.begin() + 8);
    for (const auto& future : {SyncPointFill::fill(cache, song.map, eight, song.onsets, song.stems),
                               SyncPointFill::fill(cache, song.map, song.tabBeats, song.onsets, {})}) {
        EXPECT_TRUE(future.isFinished());
        EXPECT_FALSE(future.result());
    }
    EXPECT_EQ(StemFileReader::openCount(), opened);
}

TEST(SyncPointFillAsync, FillsPointsOnTheBeats) {
    SyncPointFill::Cache cache;
    DrumSong song;
    const Points points = awaitResult(SyncPointFill::fill(cache, song.map, song.tabBeats, song.onsets, song.stems));
    ASSERT_TRUE(points);
    ASSERT_GE(points->size(), 5U);
    // The automatic anchor: the tab beat nearest 8 s after the first onset, where the map has it.
    EXPECT_EQ(points->front(), SyncPoint::make(9.5, 8.0, std::nullopt, true));
    for (const auto& p : *points) {
        EXPECT_TRUE(p.isAutomatic());
        EXPECT_NEAR(p.audioTime, p.tabTime + 1.5, 0.02) << p.tabTime;
    }
}

TEST(SyncPointFillAsync, KeepsTheLastSongsAnalysis) {
    SyncPointFill::Cache cache;
    DrumSong song(1), other(2);
    // Returns how many files the fill opened: 0 means the cache answered.
    const auto fill = [&](DrumSong& s) {
        const auto before = StemFileReader::openCount();
        const Points points = awaitResult(SyncPointFill::fill(cache, s.map, s.tabBeats, s.onsets, s.stems));
        EXPECT_TRUE(points);
        return StemFileReader::openCount() - before;
    };
    EXPECT_GT(fill(song), 0U);
    EXPECT_EQ(fill(song), 0U) << "a second fill reads no file";
    EXPECT_EQ(fill(song), 0U);
    EXPECT_GT(fill(other), 0U) << "another song";
    EXPECT_GT(fill(song), 0U) << "one song is kept at a time";
    EXPECT_EQ(fill(song), 0U);
    // Path, map and beats stay the same here, so a cache that compared only those would open
    // nothing.
    song.write(3);
    EXPECT_GT(fill(song), 0U) << "stems rebuilt in place";
    EXPECT_EQ(fill(song), 0U);
}

TEST(SyncPointFillAsync, UnreadableStemsAreNotKept) {
    SyncPointFill::Cache cache;
    TemporaryFolder folder;
    writeFile(folder / "drums.caf", "not audio");
    const StemFiles stems{{"drums", folder / "drums.caf"}};
    // The second round shows that the failed analysis was not stored: the same cache opens the
    // file again.
    for (int round = 0; round < 2; ++round) {
        const auto before = StemFileReader::openCount();
        EXPECT_FALSE(awaitResult(SyncPointFill::fill(cache, {}, halfSeconds(0, 20), {{"drums", halfSeconds(0, 20)}}, stems)));
        EXPECT_EQ(StemFileReader::openCount() - before, 1U);
    }
}

TEST(SyncPointFillAsync, ACacheGoneFirstCancelsTheFill) {
    auto cache = std::make_unique<SyncPointFill::Cache>();
    DrumSong song;
    const auto future = SyncPointFill::fill(*cache, song.map, song.tabBeats, song.onsets, song.stems);
    cache.reset();
    // A cancelled future still has to finish, or its waiter would hang. It has no result to take,
    // hence awaitFinished.
    EXPECT_TRUE(awaitFinished(future));
    EXPECT_TRUE(future.isCanceled());
}
