/*
 * Builds the surroundings of a song screen for tests: real library, account, preparer, analyzer
 * and words services over a temporary folder, with separation and analysis made to fail. The
 * constructor makes the services in the order they refer to each other, and the destructor ends
 * the workers before the library goes. addSong() puts a song's files on disk and then saves its
 * record. env() bundles services and makers, and makeScreen() builds a screen from a new bundle
 * and reports its page ready. Analysis jobs block on one shared future until releaseAnalysis().
 */
#include "tests/app/song/SongScreenScene.h"

#include <cmath>
#include <numbers>

#include <QDBusConnection>
#include <gtest/gtest.h>

#include "app/playback/TunerEngine.h"
#include "app/playback/engine/OfflineOutput.h"
#include "app/preparation/IdleSleepInhibitor.h"
#include "core/audio/StemFile.h"
#include "tests/app/playback/FakeCapture.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WavFile.h"

namespace harmolade::test {

namespace fs = std::filesystem;

namespace {

// The files every fixture song copies: made once per test program.
const fs::path& templateFolder() {
    static const TemporaryFolder folder;
    // Static locals are initialised once and in order, so the folder exists before this lambda
    // fills it, and later calls go straight to the return.
    static const bool made = [] {
        writeWav(folder / "original.wav", SongScreenScene::kSeconds);
        writeSineStem(folder / "stem.caf", SongScreenScene::kSeconds);
        return true;
    }();
    (void)made;
    return folder.path();
}

void copyFile(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace

// A failed ASSERT_TRUE leaves just this function: the test is marked as failed, but the caller
// goes on. At the default rate, 2 s make 2 × 44100 = 88200 samples.
void writeWav(const fs::path& file, double seconds, double sampleRate) {
    const auto frames = static_cast<std::size_t>(std::lround(seconds * sampleRate));
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * 220.0 * static_cast<double>(i) / sampleRate));
    ASSERT_TRUE(writePcm16Wav(file, static_cast<int>(sampleRate), 1, samples));
}

void writeSineStem(const fs::path& file, double seconds, double sampleRate) {
    fs::create_directories(file.parent_path());
    auto writer = StemFileWriter::create(file, StemFormat{sampleRate, 2});
    ASSERT_TRUE(writer.ok()) << writer.error().message;
    const auto frames = static_cast<std::int64_t>(std::llround(seconds * sampleRate));
    // The two channels are interleaved: frame i fills places 2i and 2i + 1 with the same value, so
    // 88200 frames need 176400 floats.
    std::vector<float> samples(static_cast<std::size_t>(2 * frames));
    for (std::int64_t i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * 330.0 * static_cast<double>(i) / sampleRate));
        samples[static_cast<std::size_t>(2 * i)] = value;
        samples[static_cast<std::size_t>(2 * i + 1)] = value;
    }
    ASSERT_TRUE(writer->appendInterleaved(samples).ok());
    ASSERT_TRUE(writer->finish().ok());
}

// Members are initialised in the order the header declares them, so folder must stay ahead of
// settings, whose file lies in it, and analysisRelease_ ahead of the future taken from it.
SongScreenScene::SongScreenScene()
    : settings(QString::fromStdString((folder / "Harmolade.conf").string())),
      analysisReleased_(analysisRelease_.get_future().share()) {
    config.apiBase = QStringLiteral("http://127.0.0.1:9");
    account = std::make_unique<AccountStore>(settings, analytics.analytics, network, config);
    library = std::make_unique<SongLibrary>(folder / "Songs");
    // The model maker answers with an error, so no separation can run. A QDBusConnection made from
    // a name that was never connected is a disconnected one, which keeps the sleep inhibitor off
    // the real bus.
    preparer = std::make_unique<SongPreparer>(
        *library, [] { return Result<std::shared_ptr<StemSeparationModel>>(makeError("test", "no network here")); },
        nullptr, std::make_unique<IdleSleepInhibitor>(QDBusConnection(QStringLiteral("no bus"))));
    // A job waits until the test lets it go, so songs without a record stay queued behind it.
    SongAnalysisLoader loader = [released = analysisReleased_]() -> Result<SongAnalysisRunner> {
        // The loader holds its own copy of the shared future, so several calls can wait on it, and
        // a call made after the release passes at once.
        released.wait();
        return makeError("test", "no networks here");
    };
    analyzer = std::make_unique<SongAnalyzer>(*library, *preparer, *account, settings, nullptr, loader);
    // No speech here: words files are read, nothing is transcribed.
    words = std::make_unique<SongWordsStore>(*library, settings, analytics.analytics, scheduler, nullptr);
    // Drops what building the services may have recorded, so a test's events start from an empty
    // list.
    analytics.sink->clear();
}

SongScreenScene::~SongScreenScene() {
    // Has to come first: a worker still blocked in the loader could not end while the analyzer is
    // taken down.
    releaseAnalysis();
    // The queues' workers end before the library under them goes.
    analyzer.reset();
    waitUntil([this] { return !preparer->isBusy(); });
    spinEvents(std::chrono::milliseconds(10));
}

void SongScreenScene::releaseAnalysis() {
    // Setting a promise twice throws std::future_error, and the destructor calls this again after
    // a test that released the jobs itself.
    if (released_) return;
    released_ = true;
    analysisRelease_.set_value();
}

void SongScreenScene::settle() { spinEvents(std::chrono::milliseconds(20)); }

bool SongScreenScene::waitForOpening(const SongScreen& screen) const {
    const Song& song = screen.song();
    if (song.audioFileName.empty() || !std::filesystem::exists(folderOf(song) / song.audioFileName)) return true;
    return waitUntil([&screen] { return screen.songDuration().has_value(); });
}

// The adjust function runs before the files are made, so the names it leaves in the record decide
// what is copied: clearing audioFileName gives a song with neither recording nor analysis. A
// recording or tab name with a slash gets no copy.
Song SongScreenScene::addSong(const std::function<void(Song&)>& adjust, const std::vector<std::string>& stems) {
    Song song;
    song.id = Uuid::random();
    song.title = "Fixture Song";
    song.audioFileName = "original.wav";
    song.tabFileName = "tab.gp5";
    song.stemsReady = true;
    song.tabOffset = 0.5;
    song.addedAt = Date{700000000};
    if (adjust) adjust(song);

    const fs::path songFolder = library->folder(song.id);
    fs::create_directories(songFolder);
    if (!song.audioFileName.empty() && song.audioFileName.find('/') == std::string::npos)
        copyFile(templateFolder() / "original.wav", songFolder / song.audioFileName);
    if (song.tabFileName && song.tabFileName->find('/') == std::string::npos)
        copyFile(fixturesDir() / "guitar-pro" / "tuxguitar.gp5", songFolder / *song.tabFileName);
    for (const auto& stem : stems) copyFile(templateFolder() / "stem.caf", songFolder / "stems" / (stem + ".caf"));
    if (!song.audioFileName.empty()) writeAnalysis(song, fourBeats());
    // Saved last, so that whoever hears of the new song finds its files in place.
    save(song);
    return song;
}

// The beats are half a second apart, 120 to the minute. The chord runs to 2.5 s, past the last
// beat and the end of the 2 s recording.
SongAnalysis SongScreenScene::fourBeats() {
    return SongAnalysis({0.5, 1.0, 1.5, 2.0}, {0.5}, {{0.0, 2.5, "C:maj"}}, 0.0);
}

void SongScreenScene::writeAnalysis(const Song& song, const SongAnalysis& analysis) const {
    ASSERT_TRUE(writeSongAnalysis(library->folder(song.id) / std::string(kAnalysisFileName), analysis).ok());
}

// EXPECT is used because ASSERT cannot leave a function that returns a value; a missing song fails
// the test and yields a default Song.
Song SongScreenScene::stored(const Uuid& id) const {
    auto song = library->song(id);
    EXPECT_TRUE(song.has_value());
    return song.value_or(Song{});
}

void SongScreenScene::save(const Song& song) const {
    fs::create_directories(library->folder(song.id));
    const auto saved = library->save(song);
    ASSERT_TRUE(saved.ok()) << saved.error().message;
}

// The makers capture this, so the scene must outlive whatever calls them. The parts are copied in
// here, so a test sets them before it makes a screen or a factory. adjustEnv runs last and can
// replace what was set before it.
SongScreenEnv SongScreenScene::env() {
    SongScreenEnv env(*library, *preparer, *analyzer, *words, analytics.analytics, settings, scheduler, keyboard);
    env.makePlayer = [this] { return std::make_unique<StemPlayer>(std::make_unique<audio::OfflineOutput>(), scheduler); };
    env.makePageHost = [this] {
        auto host = std::make_unique<FakePageHost>();
        // A plain pointer for page(): the caller owns the host, and the next page made takes its
        // place here.
        lastPage = host.get();
        return host;
    };
    env.makeTunerEngine = [this] {
        ++tunerEnginesMade;
        auto capture = std::make_unique<FakeCapture>();
        capture->outcome = AudioCapture::Outcome::noDevice;
        return std::make_unique<TunerEngine>(std::move(capture), scheduler);
    };
    env.parts = parts;
    if (adjustEnv) adjustEnv(env);
    return env;
}

std::unique_ptr<SongScreen> SongScreenScene::makeScreen(const Song& song) {
    auto screen = std::make_unique<SongScreen>(env(), song);
    // Relies on the screen's constructor having called makePageHost, since lastPage is null until
    // the first page is made.
    lastPage->post(R"({"type":"ready"})");
    return screen;
}

}  // namespace harmolade::test
