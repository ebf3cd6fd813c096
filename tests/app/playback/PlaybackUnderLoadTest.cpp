// Playback on a busy machine, counted in the output rather than timed: a sound server that skips the
// cycles of a render thread that was late, and a stem reader that is late after a seek. The player
// must neither play silence while its clock runs nor lose the stretch it skipped.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/playback/PlaybackTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

constexpr std::int64_t kPeriod = 512;
constexpr float kSilent = 1e-4F;
constexpr std::int64_t kShortestRun = 64;  // a sine's zero crossing is shorter

// A sound server's output, cycle by cycle: its clock runs with the cycles, and a cycle can pass without
// the player's render, as a server passes over a client that was late. `offline` decides whether the
// engine reads its stems itself before each render, or leaves that to its reader thread.
class ServerCycles final : public audio::OutputDriver {
public:
    explicit ServerCycles(bool offline) : offline_(offline) {}

    Result<void> start(audio::AudioEngine& engine, double sampleRate) override {
        engine_ = &engine;
        sampleRate_ = sampleRate;
        running_ = true;
        return {};
    }
    void stop() override { running_ = false; }
    bool isRunning() const override { return running_; }
    double hostTime() const override { return static_cast<double>(cycles_ * kPeriod) / sampleRate_; }
    bool rendersOffline() const override { return offline_; }

    // One cycle; what the player rendered in it is appended to `heard`.
    void cycle(std::vector<float>& heard, bool skipped) {
        if (running_ && !skipped) {
            std::vector<float> block(2 * kPeriod);
            engine_->render(block.data(), kPeriod, hostTime());
            heard.insert(heard.end(), block.begin(), block.end());
        }
        ++cycles_;
    }

private:
    bool offline_;
    audio::AudioEngine* engine_ = nullptr;
    double sampleRate_ = kRate;
    bool running_ = false;
    std::int64_t cycles_ = 0;
};

struct ServerPlayer {
    ServerCycles* output = nullptr;
    ManualScheduler scheduler;
    std::unique_ptr<StemPlayer> player;
    std::vector<float> heard;  // interleaved stereo, the frames the player rendered

    explicit ServerPlayer(bool offline) {
        auto driver = std::make_unique<ServerCycles>(offline);
        output = driver.get();
        player = std::make_unique<StemPlayer>(std::move(driver), scheduler);
    }
    StemPlayer* operator->() const { return player.get(); }
    std::int64_t heardFrames() const { return static_cast<std::int64_t>(heard.size() / 2); }

    // Runs the server for `seconds`, the player's tick sixty times a second; every `skipEvery`-th cycle
    // passes without the player (0: none).
    void run(double seconds, int skipEvery = 0) {
        const auto cycles = static_cast<std::int64_t>(seconds * kRate / kPeriod);
        for (std::int64_t i = 0; i < cycles; ++i) cycle(skipEvery > 0 && ++count_ % skipEvery == 0);
    }
    void cycle(bool skipped = false) {
        output->cycle(heard, skipped);
        const auto elapsed = std::chrono::milliseconds(std::llround(output->hostTime() * 1000));
        scheduler.advance(elapsed - advanced_);
        advanced_ = elapsed;
        while (output->hostTime() >= nextTick_) {
            player->tick();
            nextTick_ += 1.0 / 60;
        }
    }

private:
    std::int64_t count_ = 0;
    std::chrono::milliseconds advanced_{0};
    double nextTick_ = 0;
};

bool silentAt(const std::vector<float>& interleaved, std::int64_t frame) {
    return std::abs(interleaved[static_cast<std::size_t>(2 * frame)]) < kSilent;
}

// Frames in silent runs of kShortestRun or more within [from, to).
std::int64_t silentFrames(const std::vector<float>& interleaved, std::int64_t from, std::int64_t to) {
    std::int64_t silent = 0;
    for (std::int64_t i = from; i < to;) {
        std::int64_t j = i;
        while (j < to && silentAt(interleaved, j)) ++j;
        if (j - i >= kShortestRun) silent += j - i;
        i = std::max(j, i + 1);
    }
    return silent;
}

// A stereo stem whose frequency changes at the given times: `tones` holds (from seconds, Hz).
void writeTones(const std::filesystem::path& path, double seconds, const std::vector<std::pair<double, double>>& tones) {
    auto writer = StemFileWriter::create(path, StemFormat{kRate, 2});
    ASSERT_TRUE(writer.ok());
    const auto frames = static_cast<std::int64_t>(seconds * kRate);
    std::vector<float> samples(static_cast<std::size_t>(2 * frames));
    double phase = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double frequency = tones.front().second;
        for (const auto& [from, hz] : tones)
            if (t >= from) frequency = hz;
        phase += 2 * std::numbers::pi * frequency / kRate;
        const auto value = static_cast<float>(0.25 * std::sin(phase));
        samples[static_cast<std::size_t>(2 * i)] = value;
        samples[static_cast<std::size_t>(2 * i + 1)] = value;
    }
    ASSERT_TRUE(writer->appendInterleaved(samples).ok());
    ASSERT_TRUE(writer->finish().ok());
}

}  // namespace

// The server passes over one cycle in eight: those frames were never rendered, and the player's clock
// and starts follow the server's clock. Before, each pass of the loop started later and ended earlier
// by all the cycles skipped so far: silence after every restart, and the end of the bar never heard.
TEST(PlaybackUnderLoad, ALoopPlaysEveryPassWholeWhenTheServerSkipsCyclesOfALateRender) {
    TemporaryFolder folder;
    writeSine(folder / "a.caf", 440, 3.0);
    ServerPlayer server(true);
    ASSERT_TRUE(server->load({{"a", folder / "a.caf"}}).ok());
    std::vector<std::int64_t> restarts;
    server->onLoopRestart = [&] { restarts.push_back(server.heardFrames()); };
    server->setLoop(StemPlayer::LoopRange{0.5, 1.0});
    server->seek(0.5);
    server->play();
    server.run(4.0, 8);
    ASSERT_GE(restarts.size(), 5U);
    EXPECT_GT(server->engine().outputClockJumps(), 0U);
    for (std::size_t pass = 1; pass + 1 < restarts.size(); ++pass) {
        SCOPED_TRACE(testing::Message() << "pass " << pass);
        const auto from = restarts[pass], to = restarts[pass + 1];
        const double silent = static_cast<double>(silentFrames(server.heard, from, to)) / kRate;
        const double sounding = static_cast<double>(to - from) / kRate - silent;
        EXPECT_LT(silent, 0.03);
        EXPECT_GT(sounding, 0.5 - 0.02) << "the whole bar is heard";
    }
}

// The reader falls behind at a seek while playing (a busy machine): the stems wait for their first
// frames, the clock stands at the seek's position meanwhile, and what follows it is heard from there.
// Before, the stems played silence while the clock ran, and that stretch of the song was never heard.
TEST(PlaybackUnderLoad, ALateReaderMovesTheStartInsteadOfPlayingSilenceWhileTheClockRuns) {
    TemporaryFolder folder;
    // 440 Hz up to 1.5 s, 880 Hz from 1.5 s to 1.7 s, 660 Hz after.
    writeTones(folder / "a.caf", 3.0, {{0.0, 440}, {1.5, 880}, {1.7, 660}});
    ServerPlayer server(false);
    ASSERT_TRUE(server->load({{"a", folder / "a.caf"}}).ok());
    auto& reader = server->engine().prefetcher();
    // Runs the server until `done`, letting the reader thread catch up between cycles.
    auto runUntil = [&](auto done) {
        for (int i = 0; i < 20000 && !done(); ++i) {
            server.cycle();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    };
    server->play();
    ASSERT_TRUE(runUntil([&] { return server->currentTime() > 0.3; }));

    reader.hold();
    server->seek(1.5);
    server.run(0.5);
    EXPECT_EQ(server->currentTime(), 1.5) << "the clock waits with the stems";
    EXPECT_TRUE(server->isPlaying());

    const auto resumed = server.heardFrames();
    reader.resume();
    ASSERT_TRUE(runUntil([&] { return server->currentTime() > 1.9; }));
    // The first sound after the wait is the song at 1.5 s: 0.2 s of 880 Hz before the 660 Hz.
    std::int64_t first = resumed;
    while (first < server.heardFrames() && silentAt(server.heard, first)) ++first;
    ASSERT_LT(first + kRate / 4, server.heardFrames());
    const auto window = kRate / 10;
    EXPECT_GT(magnitudeAt(server.heard, 880, first + 400, first + 400 + window), 0.05);
    EXPECT_LT(magnitudeAt(server.heard, 660, first + 400, first + 400 + window), 0.02);
    EXPECT_GT(server->engine().postponedStarts(), 0U);
}

// The loop's start is read ahead while the loop plays: a restart begins at once from it, and the reader
// has the cue's length to catch up, so even a reader that falls behind at the restart loses nothing.
TEST(PlaybackUnderLoad, ALoopRestartPlaysFromTheCuedStartWhileTheReaderIsLate) {
    TemporaryFolder folder;
    writeSine(folder / "a.caf", 440, 3.0);
    writeSine(folder / "b.caf", 660, 3.0);
    ServerPlayer server(false);
    ASSERT_TRUE(server->load({{"a", folder / "a.caf"}, {"b", folder / "b.caf"}}).ok());
    std::vector<std::int64_t> restarts;
    server->onLoopRestart = [&] { restarts.push_back(server.heardFrames()); };
    server->setLoop(StemPlayer::LoopRange{0.5, 0.9});
    server->seek(0.5);
    server->play();
    const auto cued = [&] {
        for (const auto& stem : server->stems())
            if (stem.node->stream().cuedFrom() != static_cast<std::int64_t>(0.5 * kRate)) return false;
        return true;
    };
    for (int i = 0; i < 20000 && !(server->currentTime() > 0.6 && cued()); ++i) {
        server.cycle();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(cued());

    server->engine().prefetcher().hold();
    const auto held = restarts.size();
    server.run(1.5);
    server->engine().prefetcher().resume();
    ASSERT_GE(restarts.size(), held + 3);
    for (std::size_t pass = held; pass + 1 < restarts.size(); ++pass) {
        SCOPED_TRACE(testing::Message() << "pass " << pass);
        const auto from = restarts[pass], to = restarts[pass + 1];
        const double silent = static_cast<double>(silentFrames(server.heard, from, to)) / kRate;
        EXPECT_LT(silent, 0.03);
        EXPECT_GT(static_cast<double>(to - from) / kRate - silent, 0.4 - 0.02) << "the whole bar is heard";
    }
}

// On a server whose cycles come on time, a loop restart leaves no silent seam between the passes, at
// the normal speed and slowed and transposed alike: the stems stop and start again within what the
// stretcher has taken in already, and the cue has the next pass's first frames ready.
TEST(PlaybackUnderLoad, ALoopRestartLeavesNoSilenceBetweenThePasses) {
    TemporaryFolder folder;
    writeSine(folder / "a.caf", 440, 3.0);
    writeSine(folder / "b.caf", 660, 3.0);
    struct Case {
        float rate;
        int semitones;
    };
    for (const Case c : {Case{1.0F, 0}, Case{0.75F, 2}}) {
        SCOPED_TRACE(testing::Message() << "speed " << c.rate << ", " << c.semitones << " half steps");
        // Rendered as on a sound device: the reader thread reads, and a start asked for now comes after
        // the render that may be under way.
        ServerPlayer server(false);
        ASSERT_TRUE(server->load({{"a", folder / "a.caf"}, {"b", folder / "b.caf"}}).ok());
        server->setRate(c.rate);
        server->setSemitones(c.semitones);
        std::vector<std::int64_t> restarts;
        server->onLoopRestart = [&] { restarts.push_back(server.heardFrames()); };
        server->setLoop(StemPlayer::LoopRange{0.5, 1.0});
        server->seek(0.5);
        server->play();
        for (int i = 0; i < 4 * kRate / kPeriod; ++i) {
            server.cycle();
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // the reader keeps up
        }
        ASSERT_GE(restarts.size(), 4U);
        for (std::size_t pass = 1; pass + 1 < restarts.size(); ++pass) {
            SCOPED_TRACE(testing::Message() << "pass " << pass);
            EXPECT_EQ(silentFrames(server.heard, restarts[pass], restarts[pass + 1]), 0);
        }
        EXPECT_EQ(silentFrames(server.heard, restarts[1], server.heardFrames()), 0) << "after the last restart";
    }
}
