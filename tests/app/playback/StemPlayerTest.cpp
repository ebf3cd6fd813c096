#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/playback/PlaybackTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

struct TwoStems : ::testing::Test {
    TemporaryFolder folder;
    OfflinePlayer player;

    void SetUp() override {
        writeSine(folder / "a.caf", 440, 3.0);
        writeSine(folder / "b.caf", 660, 3.0);
        auto loaded = player->load({{"a", folder / "a.caf"}, {"b", folder / "b.caf"}});
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    }
};

}  // namespace

TEST_F(TwoStems, ClockFollowsRenderedFrames) {
    EXPECT_DOUBLE_EQ(player->duration(), 3.0);
    player->play();
    EXPECT_TRUE(player->isPlaying());
    player.render(0.05);  // the start lead
    const auto out = player.render(1.0);
    std::printf("clock %.5f latency %.5f\n", player->clock()->time(), player->engine().timePitchLatency());
    EXPECT_NEAR(player->clock()->time(), 1.0, 512 / kRate);
    EXPECT_GT(magnitudeAt(out, 440, 22050, 44100), 0.05);
    EXPECT_GT(magnitudeAt(out, 660, 22050, 44100), 0.05);
}
