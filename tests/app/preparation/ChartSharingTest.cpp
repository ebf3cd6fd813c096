// Offering analysis records to the chart service, and serving video songs from shared charts.

#include <gtest/gtest.h>

#include "tests/app/preparation/AnalysisScene.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const char* kVideo = "dQw4w9WgXcQ";

// Two beats half a second apart, with a downbeat on the first. Another start gives a chart that
// compares unequal: 0.75 yields beats at 0.75 and 1.25.
SongAnalysis chartWithBeats(double first = 0.5) { return SongAnalysis({first, first + 0.5}, {first}, {}, 0.0); }

void markSent(Settings& settings, const std::string& entry) {
    QStringList sent = settings.value(keys::videoChartsSent);
    sent.append(QString::fromStdString(entry));
    settings.setValue(keys::videoChartsSent, sent);
}

TEST(ChartSharing, OffersARecordWithBeatsWhileSignedInUnlessItsChartsWereSent) {
    AnalysisScene scene;
    const Song base = scene.add("Song", 44100);
    Song silent = scene.add("Silent", 44100);
    // Replaces the one-second recording with an empty one, from which no usable duration can be
    // read.
    writeRecording(scene.library->folder(silent.id) / silent.audioFileName, 0);
    auto& analyzer = scene.start();  // no records yet: the passes offer nothing, and the jobs wait at the gate
    const std::string account = AnalysisScene::kAccountA;
    // A song's entry ends in artist and title, so renaming either makes the song count as unsent.
    // A video's entry has no such part. Both begin with the account, so what one account sent
    // doesn't count for another.
    const std::string songEntry = account + "#" + base.id.toString() + "#1#Band|Song";
    const std::string videoEntry = account + "#" + std::string(kVideo) + "#1";

    struct Case {
        const char* name;
        SongAnalysis chart;
        std::optional<std::string> artist;
        bool video;
        bool signedIn;
        std::vector<std::string> sent;
        std::optional<double> duration;
        std::vector<std::string> calls;
        const Song* song = nullptr;  // `base` when null
    };
    // An offer is skipped only when nothing due is unsent. With the video's chart sent and an
    // artist present, the song's chart is still missing, so both calls are made again. Without an
    // artist only the video's chart counts, and once that is sent there are no calls.
    const Case cases[] = {
        {"no beats", SongAnalysis({}, {}, {}, 0.0), "Band", true, true, {}, 10.0, {}},
        {"nobody signed in", chartWithBeats(), "Band", true, false, {}, 10.0, {}},
        {"an artist", chartWithBeats(), "Band", false, true, {}, 10.0, {"shareSong Song"}},
        {"a video and an artist: the video's chart first", chartWithBeats(), "Band", true, true, {}, 10.0,
         {"shareVideo dQw4w9WgXcQ", "shareSong Song"}},
        // The service itself skips a song without an artist.
        {"a video without an artist", chartWithBeats(), std::nullopt, true, true, {}, 10.0,
         {"shareVideo dQw4w9WgXcQ", "shareSong Song"}},
        {"the video's chart sent, no artist", chartWithBeats(), std::nullopt, true, true, {videoEntry}, 10.0, {}},
        {"the video's chart sent, the song's not", chartWithBeats(), "Band", true, true, {videoEntry}, 10.0,
         {"shareVideo dQw4w9WgXcQ", "shareSong Song"}},
        {"the song's chart sent", chartWithBeats(), "Band", false, true, {songEntry}, 10.0, {}},
        {"sent by another account", chartWithBeats(), "Band", false, true,
         {std::string(AnalysisScene::kAccountB) + "#" + base.id.toString() + "#1#Band|Song"}, 10.0, {"shareSong Song"}},
        {"an empty artist", chartWithBeats(), "", false, true, {}, 10.0, {}},
        {"no duration: the recording's", chartWithBeats(), "Band", false, true, {}, std::nullopt, {"shareSong Song"}},
        {"no duration and an empty recording", chartWithBeats(), "Band", false, true, {}, std::nullopt, {}, &silent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene.charts.calls.clear();
        scene.charts.signedIn = c.signedIn ? std::optional<std::string>(account) : std::nullopt;
        QStringList sent;
        for (const auto& entry : c.sent) sent.append(QString::fromStdString(entry));
        // Overwrites the list instead of adding to it, so entries from the case before don't carry
        // over.
        scene.settings.setValue(keys::videoChartsSent, sent);
        Song song = c.song ? *c.song : base;
        // Changes a copy that is never saved, so shareChart has to work from the song it is given
        // and not from the library's entry.
        song.artist = c.artist;
        if (c.video) song.youtubeID = kVideo;

        analyzer.shareChart(c.chart, song, c.duration);
        // A duration read from the recording takes a turn on the thread pool first.
        EXPECT_TRUE(waitUntil([&] { return scene.charts.calls.size() >= c.calls.size(); }));
        // For cases that expect no calls the wait above ends at once. This pause gives an unwanted
        // call time to show up.
        spinEvents(30ms);
        EXPECT_EQ(scene.charts.callNames(), c.calls);
        for (const auto& call : scene.charts.calls) {
            EXPECT_EQ(call.chart, c.chart);
            EXPECT_EQ(call.duration, c.duration.value_or(1.0));  // the recording is one second
        }
    }
}

TEST(ChartSharing, PutsArtistAndTitleIntoTheKeyAsTheyAreAndUploadsOneAfterTheOther) {
    AnalysisScene scene;
    Song song = scene.add("Back | In # Black", 44100);
    auto& analyzer = scene.start();
    scene.charts.signedIn = AnalysisScene::kAccountA;
    // Keeps the first upload unfinished, so the song's upload would be seen if it didn't wait its
    // turn.
    scene.charts.holdUploads = true;
    song.artist = "AC#DC|x";
    song.youtubeID = kVideo;

    analyzer.shareChart(chartWithBeats(), song, 3.0);
    spinEvents(30ms);
    EXPECT_EQ(scene.charts.keysAsked,
              (std::vector<std::string>{std::string(kVideo) + "#1"}));  // the video's is enough to go on
    EXPECT_EQ(scene.charts.callNames(), (std::vector<std::string>{"shareVideo dQw4w9WgXcQ"}));
    scene.charts.finishUploads();
    spinEvents(30ms);
    EXPECT_EQ(scene.charts.callNames(), (std::vector<std::string>{"shareVideo dQw4w9WgXcQ", "shareSong Back | In # Black"}));

    scene.charts.keysAsked.clear();
    // With the video marked as sent, the check has to go on to the song's key. The "#" and "|" in
    // artist and title go in unescaped, so "AC#DC|x" and "Back | In # Black" are simply joined by
    // another "|".
    markSent(scene.settings, std::string(AnalysisScene::kAccountA) + "#" + kVideo + "#1");
    analyzer.shareChart(chartWithBeats(), song, 3.0);
    // Checked without turning the event loop: the keys are asked for before shareChart returns.
    EXPECT_EQ(scene.charts.keysAsked,
              (std::vector<std::string>{std::string(kVideo) + "#1", song.id.toString() + "#1#AC#DC|x|Back | In # Black"}));
}

TEST(ChartSharing, OffersRecordsAfterEachJobAndOnEachPass) {
    AnalysisScene scene;
    // Half the length of a one-second recording, hence the duration of 0.5 expected below.
    Song song = scene.add("Song", 22050);
    song.artist = "Band";
    scene.save(song);
    scene.charts.signedIn = AnalysisScene::kAccountA;
    scene.start();
    ASSERT_TRUE(scene.finishAll());
    ASSERT_EQ(scene.charts.callNames(), (std::vector<std::string>{"shareSong Song"}));
    EXPECT_EQ(scene.charts.calls[0].duration, 0.5);  // the job's
    EXPECT_EQ(scene.charts.calls[0].chart, *scene.analyzer->analysis(song.id));

    // Every pass offers it again until the service has recorded it as sent.
    scene.save(scene.song("Song"));
    ASSERT_TRUE(waitUntil([&] { return scene.charts.calls.size() == 2; }));
    EXPECT_EQ(scene.charts.calls[1].duration, 0.5);  // read from the recording
    // From here on the entry matches account, song, artist and title, so the next pass must stay
    // silent. The count remains at two.
    markSent(scene.settings, std::string(AnalysisScene::kAccountA) + "#" + song.id.toString() + "#1#Band|Song");
    scene.save(scene.song("Song"));
    spinEvents(30ms);
    EXPECT_EQ(scene.charts.callNames().size(), 2u);
}

TEST(ChartSharing, AVideoSongIsLookedUpOncePerKnownDurationAndTakesANewChart) {
    AnalysisScene scene;
    // A length of -1 adds the song without a recording, which leaves the video as its only source
    // for a chart.
    Song video = scene.add("Video", -1);
    video.youtubeID = kVideo;
    video.artist = "Band";
    scene.save(video);
    // Has a recording of its own, so there is one real job to finish. Saving it later sets off a
    // pass without touching the video song.
    scene.add("Other");
    scene.charts.chart = chartWithBeats();
    auto& analyzer = scene.start();
    ASSERT_TRUE(scene.finishAll());

    ASSERT_EQ(scene.charts.callNames(), (std::vector<std::string>{"lookup dQw4w9WgXcQ"}));
    EXPECT_EQ(scene.charts.calls[0].duration, std::nullopt);
    EXPECT_EQ(readSongAnalysis(scene.record("Video")).value(), chartWithBeats());
    EXPECT_EQ(*analyzer.analysis(video.id), chartWithBeats());
    EXPECT_EQ(scene.analysed(), (std::vector<std::string>{"Other"}));  // never analysed itself

    // A new pass with the same unknown duration must not ask the service again.
    scene.save(scene.song("Other"));
    spinEvents(30ms);
    EXPECT_EQ(scene.charts.callNames().size(), 1u);

    // Its duration became known: asked once more, and a different chart replaces the stored one.
    scene.charts.chart = chartWithBeats(0.75);
    video = scene.song("Video");
    video.videoDuration = 212.5;
    scene.save(video);
    spinEvents(30ms);
    // Another pass after the duration became known: the total of two look-ups shows that 212.5 was
    // asked for only once.
    scene.save(scene.song("Other"));
    spinEvents(30ms);
    ASSERT_EQ(scene.charts.callNames().size(), 2u);
    EXPECT_EQ(scene.charts.calls[1].duration, 212.5);
    EXPECT_EQ(readSongAnalysis(scene.record("Video")).value(), chartWithBeats(0.75));
    EXPECT_EQ(*analyzer.analysis(video.id), chartWithBeats(0.75));
}

TEST(ChartSharing, AStoredVideoChartOfAnyVersionIsUsedAndAnEqualOneIsNotWrittenAgain) {
    AnalysisScene scene;
    Song video = scene.add("Video", -1);
    video.youtubeID = kVideo;
    scene.save(video);
    SongAnalysis stored = chartWithBeats();
    stored.version = 2;
    // Spaced out, so a rewrite would show.
    const std::string text = "{ \"version\": 2, \"beats\": [0.5, 1.0], \"downbeats\": [0.5], \"chords\": [], \"tuning\": 0 }";
    // Written before the analyzer starts, so that it finds the record in place. The text describes
    // the same chart as `stored`, which the service is going to return.
    writeFile(scene.record("Video"), text);
    scene.charts.chart = stored;
    auto& analyzer = scene.start();
    spinEvents(30ms);

    // A stored chart doesn't spare the song its look-up, since the service might have a different
    // one.
    EXPECT_EQ(scene.charts.callNames().size(), 1u);
    ASSERT_NE(analyzer.analysis(video.id), nullptr);
    EXPECT_EQ(*analyzer.analysis(video.id), stored);
    EXPECT_EQ(readFile(scene.record("Video")), text);
    EXPECT_TRUE(analyzer.status().empty());
}

TEST(ChartSharing, AVideoSongThatGotARecordingMeanwhileKeepsItsOwnState) {
    AnalysisScene scene;
    Song video = scene.add("Video", -1);
    video.youtubeID = kVideo;
    scene.save(video);
    scene.charts.chart = chartWithBeats();
    // Holds back the service's answer, so the song can change while the look-up is under way.
    scene.charts.holdLookups = true;
    auto& analyzer = scene.start();
    spinEvents(30ms);
    ASSERT_EQ(scene.charts.callNames().size(), 1u);

    // The song gets a recording of its own while the look-up is out; its analysis waits at the gate.
    video = scene.song("Video");
    video.audioFileName = "original.caf";
    writeRecording(scene.library->folder(video.id) / video.audioFileName, 441);
    // Must be the length written just above, because the scene is told the title under that
    // number.
    scene.titleOfLength[441] = "Video";
    scene.save(video);
    // Only once the job has started is the look-up allowed to finish, which fixes the order being
    // tested: recording first, chart second.
    ASSERT_TRUE(waitUntil([&] { return scene.analysis.gate.started() == 1; }));
    scene.charts.finishLookups();
    spinEvents(30ms);
    // The late chart is dropped, both on disk and in memory, because the song now has a recording
    // to analyse.
    EXPECT_FALSE(fs::exists(scene.record("Video")));
    EXPECT_EQ(analyzer.analysis(video.id), nullptr);

    ASSERT_TRUE(scene.finishAll());
    // The record comes from the song's own analysis and not from the chart that arrived late.
    EXPECT_NE(readSongAnalysis(scene.record("Video")).value(), chartWithBeats());
}

}  // namespace
