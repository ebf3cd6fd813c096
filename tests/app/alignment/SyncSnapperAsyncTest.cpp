/*
 * Checks snapping a time to the stems' audio: missing or empty stems give a finished future, and
 * real stems give the same answer as the direct call to snapOnStems.
 */
#include <gtest/gtest.h>

#include "app/alignment/SyncSnapperAsync.h"
#include "tests/app/alignment/AwaitFuture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestStems.h"

using namespace harmolade;
using namespace harmolade::test;

TEST(SyncSnapperAsync, WithoutStemsTheExpectedOnsetIsReadyAtOnce) {
    for (const auto& stems : {std::optional<StemFiles>{}, std::optional<StemFiles>{StemFiles{}}}) {
        const auto future = SyncSnapper::snap(stems, 10.0, 0.5F);
        ASSERT_TRUE(future.isFinished());
        EXPECT_EQ(future.result(), (SyncSnapper::Snap{9.875, {}}));
    }
}

TEST(SyncSnapperAsync, SnapsOnTheStems) {
    TemporaryFolder folder;
    writeMonoStem(folder / "guitar.caf", burstsAt(8, {2.0, 4.6}));
    const StemFiles stems{{"guitar", folder / "guitar.caf"}};
    const auto snap = awaitResult(SyncSnapper::snap(stems, 4.9, 1.0F));
    EXPECT_EQ(snap, SyncSnapper::snapOnStems(stems, 4.9, 1.0F));
    // 4.9 lies 0.3 s after the burst at 4.6 and 2.9 s after the one at 2.0.
    EXPECT_NEAR(snap.time, 4.6, 0.015);
}
