// Turning an audio file into a song: where it came from, what analytics hears, the separation queue
// taking it, and the whole-file check running off the main thread, one addition after another.

#include <atomic>
#include <cstdlib>
#include <stop_token>
#include <thread>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>
#include <gtest/gtest.h>

#include "app/preparation/ImportQueue.h"
#include "app/shell/AppConfig.h"
#include "app/shell/LongWork.h"
#include "app/shell/SongMetadata.h"
#include "tests/app/alignment/AwaitFuture.h"
#include "tests/app/preparation/AnalysisScene.h"
#include "tests/app/shell/ManualScheduler.h"
#include "core/audio/AudioFileDecoder.h"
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
    explicit ImportScene(ImportQueue::Check check = {}) {
        config.searchBase.clear();  // the metadata look-up has nothing to ask
        queue = std::make_unique<ImportQueue>(*scene.library, *scene.preparer, scene.analytics.analytics, metadata,
                                              std::move(check));
    }

    Result<Song> add(const fs::path& file, const std::optional<std::string>& title = std::nullopt,
                     const std::optional<std::string>& artist = std::nullopt, const std::string& source = "file") {
        return awaitResult(queue->add(file, title, artist, source));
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
        // The song comes with where it came from: a second write of its record could race other saves
        // of the song (the metadata back-fill, the last-played time) and lose one of the two.
        std::vector<std::optional<std::string>> seen;
        QObject::connect(import.scene.library, &SongLibrary::songsChanged, [&] {
            for (const Song& s : import.scene.library->songs()) seen.push_back(s.addedFrom);
        });

        auto song = import.add(picked, std::nullopt, std::string("Band"), c.source);
        ASSERT_TRUE(song.ok()) << song.error().message;
        ASSERT_FALSE(seen.empty());
        for (const auto& addedFrom : seen) EXPECT_EQ(addedFrom, c.addedFrom) << "the song was listed without its source";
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
        auto song = import.add(picked);
        ASSERT_FALSE(song.ok());
        EXPECT_EQ(song.error().message, "That file isn't an audio file Harmolade can open.");
        EXPECT_TRUE(import.scene.library->songs().empty());
        EXPECT_TRUE(fs::is_empty(import.scene.files.root())) << "no song folder is left";
        EXPECT_TRUE(import.scene.analytics.events().empty());
        EXPECT_TRUE(import.scene.preparer->status().empty());
        EXPECT_TRUE(fs::exists(picked));
    }
    ImportScene whole;
    EXPECT_TRUE(whole.add(whole.scene.files.outsideFile("Song.wav", wav)).ok());
}

TEST(ImportQueue, AFailedAddSendsNothingAndQueuesNothing) {
    ImportScene import;
    import.scene.analytics.sink->clear();
    auto song = import.add(import.scene.files.root() / "missing.mp3");
    EXPECT_FALSE(song.ok());
    EXPECT_TRUE(import.scene.analytics.events().empty());
    EXPECT_TRUE(import.scene.preparer->status().empty());
    EXPECT_FALSE(import.scene.preparer->isBusy());
    EXPECT_TRUE(import.scene.library->songs().empty());
}

// The check reads the whole file, which takes seconds for a long recording: it runs on a worker while
// the main thread goes on answering. Additions asked for together end in the order they were asked
// for, each shows a row until it has ended, and a refused one in between stops nothing after it.
TEST(ImportQueue, TheCheckRunsOffTheMainThreadAndAdditionsEndInOrder) {
    Gate gate;
    std::atomic<bool> checkedOnMainThread = false;
    ImportScene import([&](const fs::path& file, std::stop_token stop) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) checkedOnMainThread = true;
        gate.pass();
        return decodedAudioDuration(file, stop);
    });
    const fs::path first = import.scene.files.outsideFile("First_Take.wav", importableWav());
    const fs::path broken = import.scene.files.outsideFile("Broken.wav", "not really audio");
    const fs::path third = import.scene.files.outsideFile("Third.wav", importableWav());
    import.scene.analytics.sink->clear();

    std::vector<std::string> ended;
    auto record = [&](const char* name) { return [&ended, name](const Result<Song>&) { ended.push_back(name); }; };
    QObject context;
    QFuture<Result<Song>> adds[] = {import.queue->add(first, std::nullopt, std::nullopt, "file"),
                                    import.queue->add(broken, std::nullopt, std::nullopt, "file"),
                                    import.queue->add(third, std::nullopt, std::nullopt, "file")};
    adds[0].then(&context, record("first"));
    adds[1].then(&context, record("broken"));
    adds[2].then(&context, record("third"));

    // Rows at once, in order, with the titles the songs will take.
    ASSERT_EQ(import.queue->addingRows()->count(), 3);
    EXPECT_EQ(import.queue->addingRows()->rows()[0].title, std::optional<std::string>("First Take"));
    EXPECT_TRUE(import.queue->isBusy());

    // The first check waits at the gate: the main thread still answers, and nothing is added yet.
    ASSERT_TRUE(waitUntil([&] { return gate.started() == 1; }));
    bool answered = false;
    QMetaObject::invokeMethod(&context, [&] { answered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(waitUntil([&] { return answered; }, std::chrono::seconds(1)));
    spinEvents();
    EXPECT_EQ(gate.started(), 1) << "the second check waits for the first addition";
    EXPECT_TRUE(import.scene.library->songs().empty());
    EXPECT_EQ(import.queue->addingRows()->count(), 3);

    gate.open();
    ASSERT_TRUE(awaitFinished(adds[2]));
    spinEvents();
    EXPECT_FALSE(checkedOnMainThread);
    EXPECT_EQ(ended, (std::vector<std::string>{"first", "broken", "third"}));
    ASSERT_TRUE(adds[0].result().ok());
    EXPECT_EQ(adds[1].result().error().message, "That file isn't an audio file Harmolade can open.");
    ASSERT_TRUE(adds[2].result().ok());
    EXPECT_EQ(import.scene.library->songs().size(), 2u);
    EXPECT_EQ(import.scene.analytics.events(), (std::vector<std::string>{"song_added", "song_added"}));
    EXPECT_EQ(import.queue->addingRows()->count(), 0);
    EXPECT_FALSE(import.queue->isBusy());
}

// Quitting while a check runs: the queue goes, the check ends on its own, and nothing is added or left
// half made; the user's file is untouched.
TEST(ImportQueue, AQueueThatGoesDuringACheckAddsNothingAndLeavesNothing) {
    Gate gate;
    auto import = std::make_unique<ImportScene>([&](const fs::path& file, std::stop_token stop) {
        gate.pass();
        return decodedAudioDuration(file, stop);
    });
    const std::string bytes = importableWav();
    const fs::path picked = import->scene.files.outsideFile("Song.wav", bytes);
    const fs::path root = import->scene.files.root();
    auto adding = import->queue->add(picked, std::nullopt, std::nullopt, "file");
    ASSERT_TRUE(waitUntil([&] { return gate.started() == 1; }));

    import->queue.reset();
    gate.open();
    longWorkPool().waitForDone();
    spinEvents();
    EXPECT_TRUE(fs::is_empty(root)) << "no song folder, whole or half";
    EXPECT_TRUE(import->scene.library->songs().empty());
    EXPECT_TRUE(import->scene.analytics.events().empty());
    EXPECT_EQ(readFile(picked), bytes);
}

// A long recording: the queue that goes asks its check to stop, so the application's end does not
// wait for the rest of the decode; nothing is added or left half made, and the user's file is untouched.
TEST(ImportQueue, AQueueThatGoesStopsTheCheckOfALongRecording) {
    TemporaryFolder folder;
    // Ten minutes of mp3: reading it whole takes the decoder about a second.
    const fs::path recording = folder / "Long_Take.mp3";
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=220:duration=600' -ac 2 "
                             "-c:a libmp3lame -b:a 128k '" + recording.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << "ffmpeg could not make the recording";
    const std::string bytes = readFile(recording);

    std::atomic<bool> started = false;
    std::atomic<int> outcome = -1;  // the check's error code, 0 when it read the file to its end
    auto import = std::make_unique<ImportScene>([&](const fs::path& file, std::stop_token stop) {
        started = true;
        auto checked = decodedAudioDuration(file, stop);
        outcome = checked ? 0 : checked.error().code;
        return checked;
    });
    const fs::path root = import->scene.files.root();
    (void)import->queue->add(recording, std::nullopt, std::nullopt, "file");
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    // Well into the decode, which takes about a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    import->queue.reset();
    longWorkPool().waitForDone();
    spinEvents();
    EXPECT_EQ(outcome, AudioFileDecoder::kStopped) << "the check read on after its queue had gone";
    EXPECT_TRUE(fs::is_empty(root)) << "no song folder, whole or half";
    EXPECT_TRUE(import->scene.library->songs().empty());
    EXPECT_TRUE(import->scene.analytics.events().empty());
    EXPECT_EQ(readFile(recording), bytes);
}

}  // namespace
