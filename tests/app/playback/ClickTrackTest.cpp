// The click node's three uses, heard through the offline output: the count-in, the metronome on the
// stretched beats, and auditioned notes.

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/playback/engine/PluckedNotes.h"
#include "tests/app/playback/PlaybackTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

using Beat = StemPlayer::MetronomeBeat;

constexpr double kLead = 0.05;  // the player's start lead

// Frames (from `from` on) where the left channel rises above `threshold` after at least 60 ms below it.
std::vector<std::int64_t> onsets(const std::vector<float>& out, double threshold = 0.05, std::int64_t from = 0) {
    std::vector<std::int64_t> found;
    const auto quiet = static_cast<std::int64_t>(0.06 * kRate);
    std::int64_t lastLoud = -quiet;
    const auto frames = static_cast<std::int64_t>(out.size() / 2);
    for (std::int64_t i = from; i < frames; ++i) {
        if (std::abs(out[static_cast<std::size_t>(2 * i)]) <= threshold) continue;
        if (i - lastLoud >= quiet) found.push_back(i);
        lastLoud = i;
    }
    return found;
}

std::vector<double> inSeconds(const std::vector<std::int64_t>& frames) {
    std::vector<double> seconds;
    for (auto f : frames) seconds.push_back(static_cast<double>(f) / kRate);
    return seconds;
}

std::vector<Beat> beatsEvery(double interval, double until, int perBar = 4) {
    std::vector<Beat> beats;
    for (int n = 0; n * interval <= until; ++n) beats.push_back({n * interval, n % perBar == 0});
    return beats;
}

// A stereo stem that is silent but for a 20 ms burst of 800 Hz on each beat.
void writeMarks(const std::filesystem::path& path, const std::vector<Beat>& beats, double seconds) {
    auto writer = StemFileWriter::create(path, StemFormat{kRate, 2});
    ASSERT_TRUE(writer.ok()) << writer.error().message;
    std::vector<float> samples(static_cast<std::size_t>(2 * seconds * kRate), 0.0F);
    for (const Beat& beat : beats) {
        const auto first = static_cast<std::size_t>(beat.time * kRate);
        for (std::size_t k = 0; k < static_cast<std::size_t>(0.02 * kRate) && first + k < samples.size() / 2; ++k) {
            const auto v = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 800 * static_cast<double>(k) / kRate));
            samples[2 * (first + k)] = v;
            samples[2 * (first + k) + 1] = v;
        }
    }
    ASSERT_TRUE(writer->appendInterleaved(samples).ok());
    ASSERT_TRUE(writer->finish().ok());
}

struct ClickTrack : ::testing::Test {
    TemporaryFolder folder;

    void load(OfflinePlayer& player, const std::filesystem::path& stem) {
        auto loaded = player->load({{"stem", stem}});
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    }

    // A silent stem: whatever is heard comes from the click node.
    std::filesystem::path silence(double seconds = 20) {
        const auto path = folder / "silence.caf";
        if (!std::filesystem::exists(path)) writeSine(path, 440, seconds, 0.0F);
        return path;
    }

    // Plays `script` twice on fresh players over the marked stem: once hearing only the clicks, once
    // only the stem. The script gets the player and whether this is the clicks' run, and returns
    // what it rendered from its play on. Gives the onsets of both runs in seconds.
    std::pair<std::vector<double>, std::vector<double>> clicksAndMarks(
        const std::filesystem::path& marks, double outputLatency,
        const std::function<std::vector<float>(OfflinePlayer&, bool clicks)>& script) {
        std::vector<double> result[2];
        for (bool clicks : {true, false}) {
            OfflinePlayer player(outputLatency);
            load(player, marks);
            if (clicks) player->setMuted({"stem"});
            // Above the faint pre-echo that the stretcher puts ahead of a stretched burst.
            result[clicks ? 0 : 1] = inSeconds(onsets(script(player, clicks), 0.2));
        }
        return {result[0], result[1]};
    }
};

void expectSameTimes(const std::vector<double>& clicks, const std::vector<double>& marks, double tolerance) {
    ASSERT_EQ(clicks.size(), marks.size()) << ::testing::PrintToString(clicks) << "\n" << ::testing::PrintToString(marks);
    for (std::size_t i = 0; i < clicks.size(); ++i)
        EXPECT_NEAR(clicks[i], marks[i], tolerance) << "beat " << i << " of " << clicks.size();
}

}  // namespace

TEST_F(ClickTrack, ACountInClicksABarAtTheSpeedAndThenTheStemsStart) {
    OfflinePlayer player;
    writeSine(folder / "a.caf", 440, 10.0);
    load(player, folder / "a.caf");
    std::vector<std::pair<int, int>> beats;
    std::vector<double> beatTimes;
    const Date begin = player.scheduler->now();
    player->countIn = [](double) { return StemPlayer::CountIn{4, 0.5}; };
    player->onCountInBeat = [&](int index, int count) {
        beats.emplace_back(index, count);
        beatTimes.push_back(player.scheduler->now().sinceReferenceDate - begin.sinceReferenceDate);
    };
    ASSERT_TRUE(player->setRate(0.5F));
    const double latency = player->engine().timePitchLatency();
    player->play(true);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->isCountingIn());

    auto out = player.render(4.0);
    EXPECT_TRUE(player->isCountingIn());
    const auto rest = player.render(1.5);
    EXPECT_FALSE(player->isCountingIn());
    out.insert(out.end(), rest.begin(), rest.end());

    // Four clicks a wall second apart (0.5 s at half speed), the first one accented.
    const auto clicks = onsets(out, 0.05);
    ASSERT_GE(clicks.size(), 4U);
    for (int n = 0; n < 4; ++n) {
        const double expected = (kLead + latency + n * 1.0) * kRate;
        EXPECT_NEAR(static_cast<double>(clicks[static_cast<std::size_t>(n)]), expected, 2) << n;
        const auto at = clicks[static_cast<std::size_t>(n)];
        EXPECT_NEAR(peakFrequency(out, 1000, 2000, at, at + 2048), n == 0 ? 1760 : 1175, 15) << n;
    }
    // The stems start 4.05 s after the call and are heard the time-pitch latency later.
    const double stemStart = 4.0 + kLead + latency;
    // (The stretcher smears a little of an onset some 13 ms ahead of it.)
    const auto before = static_cast<std::int64_t>((stemStart - 0.03) * kRate);
    EXPECT_LT(peakLevel(out, static_cast<std::int64_t>((3.2 + latency) * kRate), before), 1e-3);
    ASSERT_EQ(clicks.size(), 5U);  // the count-in, then the stem
    EXPECT_NEAR(static_cast<double>(clicks[4]) / kRate, stemStart, 0.01);
    const auto after = static_cast<std::int64_t>((stemStart + 0.1) * kRate);
    EXPECT_GT(magnitudeAt(out, 440, after, after + static_cast<std::int64_t>(0.4 * kRate)), 0.05);

    EXPECT_EQ(beats, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
    for (int n = 0; n < 4; ++n) EXPECT_NEAR(beatTimes[static_cast<std::size_t>(n)], kLead + latency + n, 0.002) << n;
}

TEST_F(ClickTrack, APauseDuringTheCountInEndsItAtOnce) {
    OfflinePlayer player;
    writeSine(folder / "a.caf", 440, 10.0);
    load(player, folder / "a.caf");
    std::vector<int> beats;
    player->countIn = [](double) { return StemPlayer::CountIn{4, 0.5}; };
    player->onCountInBeat = [&](int index, int) { beats.push_back(index); };
    ASSERT_TRUE(player->setRate(0.5F));
    player->play(true);
    player.render(1.5);
    player->pause();
    EXPECT_FALSE(player->isCountingIn());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(beats, (std::vector<int>{0, 1}));

    const auto later = player.render(5.0);
    EXPECT_EQ(beats, (std::vector<int>{0, 1}));
    EXPECT_FALSE(player->isCountingIn());
    EXPECT_EQ(player.scheduler->pendingCount(), 0);
    EXPECT_LT(peakLevel(later, 0, static_cast<std::int64_t>(later.size() / 2)), 1e-3);  // no click, no stem
}

TEST_F(ClickTrack, ACountInIsSkippedWithoutAnAnswerOrBeats) {
    OfflinePlayer player;
    load(player, silence());
    const std::optional<StemPlayer::CountIn> answers[] = {
        std::nullopt, StemPlayer::CountIn{0, 0.5}, StemPlayer::CountIn{-2, 0.5}, StemPlayer::CountIn{4, 0.0},
        StemPlayer::CountIn{4, std::numeric_limits<double>::quiet_NaN()}};
    for (const auto& answer : answers) {
        player->countIn = [&](double) { return answer; };
        int pulses = 0;
        player->onCountInBeat = [&](int, int) { ++pulses; };
        player->play(true);
        EXPECT_FALSE(player->isCountingIn());
        EXPECT_TRUE(player->isPlaying());
        const auto out = player.render(0.5);
        player->pause();
        EXPECT_EQ(pulses, 0);
        EXPECT_TRUE(onsets(out).empty());
    }
}

TEST_F(ClickTrack, ASpeedChangeDuringTheCountInLeavesItsClicksAndTheMetronomeFollowsAfterIt) {
    const auto beats = beatsEvery(0.5, 8);
    writeMarks(folder / "marks.caf", beats, 9);
    std::vector<int> pulses;
    auto [clicks, heard] = clicksAndMarks(folder / "marks.caf", 0, [&](OfflinePlayer& player, bool withClicks) {
        if (withClicks) player->setMetronomeBeats(beats);
        player->countIn = [](double) { return StemPlayer::CountIn{4, 0.5}; };
        player->onCountInBeat = [&](int index, int) { pulses.push_back(index); };
        EXPECT_TRUE(player->setRate(0.5F));
        player->play(true);
        auto out = player.render(0.5);
        EXPECT_TRUE(player->setRate(1.0F));  // half-way through the first count-in interval
        EXPECT_TRUE(player->isCountingIn());
        const auto rest = player.render(6.0);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    });
    // Count-in clicks a wall second apart as scheduled, then the stems at the new speed.
    ASSERT_GE(clicks.size(), 8U);
    const double latency = [&] {
        OfflinePlayer probe;
        load(probe, folder / "marks.caf");
        return probe->engine().timePitchLatency();
    }();
    for (int n = 0; n < 4; ++n) EXPECT_NEAR(clicks[static_cast<std::size_t>(n)], kLead + latency + n, 0.001) << n;
    EXPECT_EQ(pulses, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3}));
    // The run without clicks hears the count-in too (it asks for one): compare what follows it.
    std::vector<double> afterClicks(clicks.begin() + 4, clicks.end());
    std::vector<double> afterMarks(heard.begin() + 4, heard.end());
    ASSERT_GE(afterMarks.size(), 4U);
    expectSameTimes(afterClicks, afterMarks, 0.005);
}

TEST_F(ClickTrack, MetronomeClicksLandOnTheStretchedBeats) {
    const auto beats = beatsEvery(0.5, 4.0);
    writeMarks(folder / "marks.caf", beats, 5);
    for (float rate : {0.5F, 1.0F, 1.25F}) {
        SCOPED_TRACE(rate);
        auto [clicks, heard] = clicksAndMarks(folder / "marks.caf", 0, [&](OfflinePlayer& player, bool withClicks) {
            if (withClicks) player->setMetronomeBeats(beats);
            EXPECT_TRUE(player->setRate(rate));
            player->play();
            return player.render(4.0 / rate + 0.3);
        });
        EXPECT_EQ(clicks.size(), beats.size());
        // At half speed the stretcher puts a burst's onset a few milliseconds early.
        expectSameTimes(clicks, heard, rate < 1 ? 0.008 : 0.002);
    }
}

TEST_F(ClickTrack, AfterASpeedOrBeatChangeClicksStayOnTheBeatsOfAnOutputWithLatency) {
    // The host clock reads 30 ms behind the frames being rendered, as on a sound device: the
    // metronome must anchor where the stems were rendered, not where the clock reads.
    const auto beats = beatsEvery(0.5, 9);
    writeMarks(folder / "marks.caf", beats, 10);
    auto [clicks, heard] = clicksAndMarks(folder / "marks.caf", 0.03, [&](OfflinePlayer& player, bool withClicks) {
        if (withClicks) player->setMetronomeBeats(beats);
        player->play();
        auto out = player.render(1.2);
        EXPECT_TRUE(player->setRate(0.8F));
        auto more = player.render(2.0);
        out.insert(out.end(), more.begin(), more.end());
        if (withClicks) player->setMetronomeBeats(beatsEvery(0.5, 9, 3));  // other accents, same times
        more = player.render(2.0);
        out.insert(out.end(), more.begin(), more.end());
        return out;
    });
    ASSERT_GE(heard.size(), 8U);
    expectSameTimes(clicks, heard, 0.005);
}

TEST_F(ClickTrack, APlayAfterSpeedChangesStartsTheStemsOnTheClicks) {
    // The time-pitch stage takes in audio well ahead at slow speeds, and a speed change moves what
    // it holds: neither may put the stems off the clicks of the next play.
    const auto beats = beatsEvery(0.5, 9);
    writeMarks(folder / "marks.caf", beats, 10);
    struct Case {
        const char* name;
        float first, second;
        bool changeWithThePlay;  // as the speed trainer does on a loop restart
    };
    const Case cases[] = {
        {"slower while playing, then pause and play", 1.0F, 0.5F, false},
        {"slower in the same turn as the play", 1.0F, 0.5F, true},
        {"a trainer step", 0.6F, 0.65F, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tail = [](const std::vector<double>& all, double from) {
            return std::vector<double>(std::lower_bound(all.begin(), all.end(), from), all.end());
        };
        double replayedAt = 0;
        auto [clicks, heard] = clicksAndMarks(folder / "marks.caf", 0, [&](OfflinePlayer& player, bool withClicks) {
            EXPECT_TRUE(player->setRate(c.first));
            player->play();
            auto out = player.render(1.2);
            if (!c.changeWithThePlay) {
                EXPECT_TRUE(player->setRate(c.second));
            }
            auto more = player.render(1.0);
            out.insert(out.end(), more.begin(), more.end());
            player->pause();
            more = player.render(0.5);
            out.insert(out.end(), more.begin(), more.end());
            if (withClicks) player->setMetronomeBeats(beats);
            if (c.changeWithThePlay) {
                EXPECT_TRUE(player->setRate(c.second));
            }
            replayedAt = static_cast<double>(out.size() / 2) / kRate;
            player->play();
            more = player.render(2.0);
            out.insert(out.end(), more.begin(), more.end());
            return out;
        });
        const auto afterClicks = tail(clicks, replayedAt);
        const auto afterMarks = tail(heard, replayedAt);
        ASSERT_GE(afterMarks.size(), 2U);
        expectSameTimes(afterClicks, afterMarks, 0.009);
    }
}

TEST_F(ClickTrack, OverTenSecondsEveryBeatClicksExactlyOnce) {
    OfflinePlayer player;
    load(player, silence());
    const auto beats = beatsEvery(0.5, 19);
    player->setMetronomeBeats(beats);
    ASSERT_TRUE(player->setRate(0.75F));
    const double latency = player->engine().timePitchLatency();
    player->play();
    const auto out = player.render(10.0);
    std::vector<double> expected;
    for (const auto& b : beats) {
        const double at = kLead + latency + b.time / 0.75;
        if (at + 0.05 < 10.0) expected.push_back(at);
    }
    const auto heard = inSeconds(onsets(out));
    ASSERT_EQ(heard.size(), expected.size());
    // Each click comes where its beat's frame of the stems comes out; the stems start on the first
    // input frame at or after the time asked, up to one stretched frame (1.33 frames) after it.
    for (std::size_t i = 0; i < heard.size(); ++i) EXPECT_NEAR(heard[i], expected[i], 3 / kRate) << i;
    // A click scheduled twice at one time would sum to more than one click's peak.
    EXPECT_LE(peakLevel(out, 0, static_cast<std::int64_t>(out.size() / 2)), 0.7);
}

TEST_F(ClickTrack, BeatsAtTheEdgesOfTheLoopAndThePlayPosition) {
    struct Case {
        const char* name;
        double beat;
        double from;                           // the play position
        std::optional<StemPlayer::LoopRange> loop;
        double seconds;
        std::size_t clicks;
    };
    const Case cases[] = {
        {"5 ms before the loop's end", 0.995, 0, StemPlayer::LoopRange{0, 1.0}, 1.12, 0},
        {"20 ms before the loop's end", 0.98, 0, StemPlayer::LoopRange{0, 1.0}, 1.12, 1},
        {"4 ms before the play position", 0.996, 1.0, std::nullopt, 0.3, 1},
        {"6 ms before the play position", 0.994, 1.0, std::nullopt, 0.3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfflinePlayer player;
        load(player, silence());
        player->setLoop(c.loop);
        player->setMetronomeBeats({{c.beat, true}});
        player->seek(c.from);
        player->play();
        EXPECT_EQ(onsets(player.render(c.seconds)).size(), c.clicks);
    }
}

TEST_F(ClickTrack, AnEmptyBeatListWhilePlayingStopsTheClicks) {
    OfflinePlayer player;
    load(player, silence());
    player->setMetronomeBeats(beatsEvery(0.25, 10));
    player->play();
    EXPECT_FALSE(onsets(player.render(1.0)).empty());
    player->setMetronomeBeats({});
    EXPECT_FALSE(player->engine().clickNode().isPlaying());
    const auto out = player.render(2.0);
    EXPECT_LT(peakLevel(out, 0, static_cast<std::int64_t>(out.size() / 2)), 1e-4);
}

TEST_F(ClickTrack, BeforeAnyLoadThereAreNoClicksAndNoNotes) {
    OfflinePlayer player;
    player->setMetronomeBeats(beatsEvery(0.5, 4));
    player->audition({60, 64, 67}, 0.03);
    EXPECT_FALSE(player->engine().clickNode().isPlaying());
    player->play(true);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_LT(peakLevel(player.render(0.5), 0, static_cast<std::int64_t>(0.5 * kRate)), 1e-6);
}

TEST(PluckedNotes, LengthAndGainFollowTheNumberOfNotesAndTheStrum) {
    const auto ones = [] { return 1.0F; };
    struct Case {
        std::vector<int> notes;
        double strum;
        double seconds;
        float gain;
    };
    const Case cases[] = {
        {{69}, 0.0, 1.6, 0.5F},
        {{40, 45, 50, 55}, 0.03, 1.69, 0.25F},
        {{40, 45}, -1.0, 1.6, 0.5F / std::sqrt(2.0F)},  // a negative strum counts as none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.notes));
        const auto buffer = audio::PluckedNotes::render(c.notes, c.strum, kRate, ones);
        EXPECT_NEAR(static_cast<double>(buffer.frames()), c.seconds * kRate, 1.0);
        EXPECT_FLOAT_EQ(audio::PluckedNotes::gain(c.notes.size()), c.gain);
        const float first = c.strum > 0 ? c.gain : c.gain * static_cast<float>(c.notes.size());
        EXPECT_FLOAT_EQ(buffer.samples[0], first);  // a line of ones: each sounding note adds its gain
    }
    // The second of four notes joins 0.03 s in.
    const auto strummed = audio::PluckedNotes::render({40, 45, 50, 55}, 0.03, kRate, ones);
    const auto second = static_cast<std::size_t>(0.03 * kRate);
    EXPECT_GT(strummed.samples[second], strummed.samples[second - 1] + 0.2F);
    EXPECT_TRUE(audio::PluckedNotes::render({}, 0, kRate, ones).samples.empty());
}

TEST(PluckedNotes, PeriodsAreRoundedAtLeastTwoAndAtMostTheBuffer) {
    EXPECT_EQ(audio::PluckedNotes::period(69, kRate, 70560), 100U);  // 44,100 ÷ 440 = 100.2
    EXPECT_EQ(audio::PluckedNotes::period(150, kRate, 70560), 2U);
    EXPECT_EQ(audio::PluckedNotes::period(1000, kRate, 70560), 2U);
    EXPECT_EQ(audio::PluckedNotes::period(-1000, kRate, 70560), 70560U);

    // A two-sample line, read round: 1, −1, then the averaged values.
    std::vector<float> noise = {1.0F, -1.0F};
    std::size_t next = 0;
    const auto buffer = audio::PluckedNotes::render({150}, 0, kRate, [&] { return noise[next++ % 2]; });
    EXPECT_EQ(next, 2U);
    ASSERT_GE(buffer.samples.size(), 4U);
    EXPECT_FLOAT_EQ(buffer.samples[0], 0.5F);
    EXPECT_FLOAT_EQ(buffer.samples[1], -0.5F);
    EXPECT_FLOAT_EQ(buffer.samples[2], 0.0F);
    EXPECT_FLOAT_EQ(buffer.samples[3], 0.5F * -0.498F);
}

TEST_F(ClickTrack, AnAuditionedNoteSoundsAtOnceAtItsPitch) {
    OfflinePlayer player;
    load(player, silence());
    player->audition({}, 0);
    EXPECT_FALSE(player->engine().clickNode().isPlaying());
    player->audition({69}, 0);
    const auto out = player.render(0.4);
    const auto heard = onsets(out, 0.01);
    ASSERT_FALSE(heard.empty());
    EXPECT_LT(heard.front(), audio::OfflineOutput::kBlockFrames);
    EXPECT_NEAR(peakFrequency(out, 300, 600, 0, static_cast<std::int64_t>(0.3 * kRate)), 440, 4);
    EXPECT_LE(peakLevel(out, 0, static_cast<std::int64_t>(0.4 * kRate)), 0.5);
}
