// Turning an audio file into a song: where it came from, what analytics hears, and the separation
// queue taking it.

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

#include "app/preparation/ImportQueue.h"
#include "app/shell/AppConfig.h"
#include "app/shell/SongMetadata.h"
#include "tests/app/preparation/AnalysisScene.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WavFile.h"

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;

namespace {

// The bytes of a short stereo WAV file that decodes whole.
std::string importableWav(int frames = 22050) {
    TemporaryFolder folder;
    const std::vector<float> samples(static_cast<std::size_t>(2 * frames), 0.25F);
    if (!writePcm16Wav(folder / "a.wav", 44100, 2, samples)) ADD_FAILURE() << "could not write the WAV";
    return readFile(folder / "a.wav");
}

struct ImportScene {
    ImportScene() {
        config.searchBase.clear();  // the metadata look-up has nothing to ask
        queue = std::make_unique<ImportQueue>(*scene.library, *scene.preparer, scene.analytics.analytics, metadata);
    }

    AnalysisScene scene;
    AppConfig config = AppConfig::fromEnvironment();
    ManualScheduler scheduler;
    SongMetadata metadata{scene.network, config, scheduler};
    std::unique_ptr<ImportQueue> queue;
};

TEST(ImportQueue, RecordsWhereASongCameFromAndHandsItToTheSeparationQueue) {
    struct Case {
        std::string source;
        std::string addedFrom;
    };
    const Case cases[] = {
        {"server_plex", "server"}, {"server_subsonic", "server"}, {"library", "library"},
        {"file", "file"},          {"", "file"},                 {"Library", "file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ImportScene import;
        const fs::path picked = import.scene.files.outsideFile("My_Song.WAV", importableWav());
        import.scene.analytics.sink->clear();

        auto song = import.queue->add(picked, std::nullopt, std::string("Band"), c.source);
        ASSERT_TRUE(song.ok()) << song.error().message;
        EXPECT_EQ(song->addedFrom, c.addedFrom);
        EXPECT_EQ(song->audioFileName, "original.wav");
        EXPECT_EQ(song->title, "My Song");
        EXPECT_EQ(import.scene.library->song(song->id)->addedFrom, c.addedFrom);
        EXPECT_EQ(import.scene.analytics.events(), (std::vector<std::string>{"song_added"}));
        EXPECT_EQ(import.scene.analytics.lastProperties("song_added"),
                  (AnalyticsProperties{{"source", c.source}, {"environment", std::string("production")}}));
        // The separation queue took it at once (its run fails here: the test's queue has no network).
        EXPECT_TRUE(import.scene.preparer->status(song->id));
    }
}

// A file that does not decode whole to some audio would become a song of 0:00 that never gets ready:
// it is refused in our words, and nothing is added, reported or queued.
TEST(ImportQueue, FilesThatAreNotWholeAudioAreRefused) {
    const std::string wav = importableWav(16 * 44100);  // 16 s, 2.8 MB
    const std::string header = wav.substr(0, 44);
    std::string noFrames = header;
    for (const std::size_t at : {std::size_t{4}, std::size_t{40}}) {  // RIFF and data sizes: no data at all
        const std::uint32_t size = at == 4 ? 36 : 0;
        for (int i = 0; i < 4; ++i) noFrames[at + static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
    const std::string m4a = readFile(fixturesDir() / "audio" / "sine-440-mono-48k.m4a");
    const std::string ogg = readFile(fixturesDir() / "audio" / "sine-440-2s.ogg");
    const std::string mp3 = readFile(fixturesDir() / "audio" / "sine-440-2s.mp3");
    const std::pair<const char*, std::string> cases[] = {
        {"text", "not really audio"},
        {"zero-length", ""},
        {"a WAV of 3,000 bytes claiming 2.8 MB", wav.substr(0, 3000)},
        {"a WAV cut in half", wav.substr(0, wav.size() / 2)},
        {"a WAV header without frames", noFrames},
        {"an m4a cut in half", m4a.substr(0, m4a.size() / 2)},
        {"an OGG cut short at 90%", ogg.substr(0, ogg.size() * 9 / 10)},
        {"an MP3 without its last 100 bytes", mp3.substr(0, mp3.size() - 100)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        ImportScene import;
        import.scene.analytics.sink->clear();
        const fs::path picked = import.scene.files.outsideFile("Song.wav", bytes);
        auto song = import.queue->add(picked, std::nullopt, std::nullopt, "file");
        ASSERT_FALSE(song.ok());
        EXPECT_EQ(song.error().message, "That file isn't an audio file Harmolade can open.");
        EXPECT_TRUE(import.scene.library->songs().empty());
        EXPECT_TRUE(fs::is_empty(import.scene.files.root())) << "no song folder is left";
        EXPECT_TRUE(import.scene.analytics.events().empty());
        EXPECT_TRUE(import.scene.preparer->status().empty());
        EXPECT_TRUE(fs::exists(picked));
    }
    ImportScene whole;
    EXPECT_TRUE(whole.queue->add(whole.scene.files.outsideFile("Song.wav", wav), std::nullopt, std::nullopt, "file").ok());
}

TEST(ImportQueue, AFailedAddSendsNothingAndQueuesNothing) {
    ImportScene import;
    import.scene.analytics.sink->clear();
    auto song = import.queue->add(import.scene.files.root() / "missing.mp3", std::nullopt, std::nullopt, "file");
    EXPECT_FALSE(song.ok());
    EXPECT_TRUE(import.scene.analytics.events().empty());
    EXPECT_TRUE(import.scene.preparer->status().empty());
    EXPECT_FALSE(import.scene.preparer->isBusy());
    EXPECT_TRUE(import.scene.library->songs().empty());
}

}  // namespace
