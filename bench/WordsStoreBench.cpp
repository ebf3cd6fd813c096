// The words store rescans the library after every save: it tries to read the words file of every song
// that has none. Main-thread time of one rescan of 1,000 prepared songs without words.json, with
// automatic transcription off (nothing queued), and on (every song but the running one waits, so each
// song's queue entry is looked for).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <QCoreApplication>

#include "app/account/Analytics.h"
#include "app/shell/AppConfig.h"
#include "app/shell/Scheduler.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "app/words/SongWordsStore.h"
#include "app/words/SpeechPass.h"
#include "app/words/WordsSettings.h"
#include "shared/Song.h"
#include "tests/app/words/FakeSpeechEngine.h"

namespace {

using namespace harmolade;
namespace fs = std::filesystem;

constexpr int kSongs = 1000;

class NoEvents final : public AnalyticsSink {
public:
    void capture(const std::string&, const AnalyticsProperties&) override {}
    void setPersonProperties(const AnalyticsProperties&) override {}
    void identify(const std::string&) override {}
    void reset() override {}
};

// Prepared songs (stems ready, a vocals stem) in a fresh temporary folder, removed afterwards.
class PreparedLibrary {
public:
    PreparedLibrary() {
        std::string pattern = (fs::temp_directory_path() / "harmolade-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        root_ = pattern;
        for (int i = 0; i < kSongs; ++i) {
            Song song;
            song.id = Uuid::random();
            song.title = "Song " + std::to_string(i);
            song.audioFileName = "original.mp3";
            song.stemsReady = true;
            song.addedAt = Date{700000000.0 + i};
            const fs::path folder = root_ / "Songs" / song.id.toString();
            fs::create_directories(folder / "stems");
            std::ofstream(folder / "song.json") << *encodeSong(song);
            std::ofstream(folder / "stems" / "vocals.caf") << "";
        }
        settings_ = std::make_unique<Settings>(QString::fromStdString((root_ / "settings.ini").string()));
        library_ = std::make_unique<SongLibrary>(root_ / "Songs");
    }
    ~PreparedLibrary() {
        library_.reset();
        settings_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    SongLibrary& library() { return *library_; }
    Settings& settings() { return *settings_; }

private:
    fs::path root_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<SongLibrary> library_;
};

void BM_RescanOf1000SongsWithoutWords(benchmark::State& state) {
    const bool automatic = state.range(0) != 0;
    PreparedLibrary prepared;
    prepared.settings().setValue(keys::wordsAutomatic, automatic ? QStringLiteral("on") : QStringLiteral("off"));
    AppConfig config;
    Analytics analytics(prepared.settings(), config, std::make_shared<NoEvents>());
    QtScheduler scheduler;
    // The job of the first song is started but never runs: the benchmark turns no event loop.
    auto engine = std::make_shared<test::FakeSpeechEngine>();
    SongWordsStore store(prepared.library(), prepared.settings(), analytics, scheduler,
                         std::make_shared<SpeechPass>(engine));
    const std::vector<Song> songs = prepared.library().songs();
    store.update(songs);
    for (auto _ : state) {
        store.update(songs);
        benchmark::DoNotOptimize(store.words().size());
    }
    state.counters["queued"] = static_cast<double>(store.queue().size());
}
BENCHMARK(BM_RescanOf1000SongsWithoutWords)->ArgName("automatic")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
