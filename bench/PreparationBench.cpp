// The analysis queue's pass over the song list, which runs on the main thread after every save:
// 1,000 songs whose records are loaded, without a chart service (as the application runs now) and
// with one whose every chart was sent already (each song then asks for its key and reads the sent
// list); and one save of a song followed by its pass. The mono read of a 10-minute recording as a
// fraction of its duration, and its peak memory next to the mono array plus one block.
// Run by hand: build/bench/bench_preparation

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include "app/account/AccountStore.h"
#include "app/account/Analytics.h"
#include "app/preparation/IdleSleepInhibitor.h"
#include "app/preparation/SongAnalyzer.h"
#include "app/preparation/SongPreparer.h"
#include "app/shell/AppConfig.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "app/shell/VideoCharts.h"
#include "bench/PeakMemory.h"
#include "bench/TenMinuteRecording.h"
#include "bench/WorkFolder.h"
#include "core/WholeFile.h"
#include "tests/app/shell/RecordingVideoCharts.h"

namespace {

namespace fs = std::filesystem;
using namespace harmolade;
using bench::peakMiBOf;
using bench::workFolder;

constexpr int kSongs = 1000;
const char* kAccount = "8F4A5C1E-2B3D-4E5F-8A9B-0C1D2E3F4A5B";

// A four-minute song at 120 beats per minute with a chord every two bars.
SongAnalysis generatedRecord() {
    SongAnalysis record;
    for (int beat = 0; beat < 480; ++beat) {
        record.beats.push_back(0.5 * beat);
        if (beat % 4 == 0) record.downbeats.push_back(0.5 * beat);
    }
    const char* labels[] = {"C:maj", "A:min", "F:maj", "G:maj"};
    for (int chord = 0; chord < 60; ++chord) record.chords.push_back({4.0 * chord, 4.0 * (chord + 1), labels[chord % 4]});
    return record;
}

// 1,000 songs with a recording name, an artist and a record on disk; the analyzer has loaded them.
class LoadedLibrary {
public:
    explicit LoadedLibrary(bool withCharts) {
        static int made = 0;  // the benchmark library calls a benchmark more than once
        const fs::path root = workFolder() / ("library-" + std::to_string(++made));
        const auto record = generatedRecord();
        QStringList sent;
        for (int i = 0; i < kSongs; ++i) {
            Song song;
            song.id = Uuid::random();
            song.title = "Song number " + std::to_string(i * 7919 % kSongs);
            song.artist = "Band " + std::to_string(i % 37);
            song.audioFileName = "original.mp3";
            song.stemsReady = true;
            song.addedAt = Date{700000000.0 + i};
            const fs::path folder = root / song.id.toString();
            fs::create_directories(folder);
            (void)writeFileAtomically(folder / "song.json", *encodeSong(song));
            (void)writeSongAnalysis(folder / "analysis.json", record);
            sent.append(QString::fromStdString(std::string(kAccount) + "#" + song.id.toString() + "#1#" + *song.artist +
                                               "|" + song.title));
        }
        settings_ = std::make_unique<Settings>(QString::fromStdString((root / "Harmolade.conf").string()));
        settings_->setValue(keys::videoChartsSent, sent);
        analytics_ = std::make_unique<Analytics>(*settings_, config_);
        account_ = std::make_unique<AccountStore>(*settings_, *analytics_, network_, config_);
        library_ = std::make_unique<SongLibrary>(root);
        preparer_ = std::make_unique<SongPreparer>(
            *library_, [] { return Result<std::shared_ptr<StemSeparationModel>>(makeError("bench", "none")); }, nullptr,
            std::make_unique<IdleSleepInhibitor>(QDBusConnection(QStringLiteral("no bus"))));
        charts_.signedIn = kAccount;
        analyzer_ = std::make_unique<SongAnalyzer>(*library_, *preparer_, *account_, *settings_,
                                                   withCharts ? &charts_ : nullptr, [] {
                                                       return Result<SongAnalysisRunner>(makeError("bench", "none"));
                                                   });
        QCoreApplication::processEvents();  // the first pass loads every record
        if (analyzer_->analyses().size() != static_cast<std::size_t>(kSongs)) std::abort();
    }

    SongLibrary& library() { return *library_; }
    SongAnalyzer& analyzer() { return *analyzer_; }
    std::size_t uploads() const { return charts_.calls.size(); }

private:
    AppConfig config_;
    QNetworkAccessManager network_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Analytics> analytics_;
    std::unique_ptr<AccountStore> account_;
    std::unique_ptr<SongLibrary> library_;
    std::unique_ptr<SongPreparer> preparer_;
    test::RecordingVideoCharts charts_;
    std::unique_ptr<SongAnalyzer> analyzer_;
};

void ScanPass(benchmark::State& state) {
    LoadedLibrary loaded(state.range(0) != 0);
    for (auto _ : state) loaded.analyzer().scan(loaded.library().songs());
    if (loaded.uploads() != 0) state.SkipWithError("a sent chart was offered again");
}
BENCHMARK(ScanPass)->ArgName("charts")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void SaveThenPass(benchmark::State& state) {
    LoadedLibrary loaded(true);
    for (auto _ : state) {
        (void)loaded.library().save(loaded.library().songs().front());
        QCoreApplication::processEvents();  // the pass the save set off
    }
}
BENCHMARK(SaveThenPass)->Unit(benchmark::kMillisecond);

void LoadMonoTenMinutes(benchmark::State& state) {
    if (bench::tenMinuteMp3().empty()) {
        state.SkipWithError("ffmpeg could not make the mp3");
        return;
    }
    double fraction = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        auto mono = SongAnalyzer::loadMono(bench::tenMinuteMp3());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        if (!mono) {
            state.SkipWithError(mono.error().message.c_str());
            return;
        }
        fraction = took.count() / (static_cast<double>(mono->size()) / SongAnalyzer::kSampleRate);
    }
    state.counters["fraction_of_duration"] = fraction;
}
BENCHMARK(LoadMonoTenMinutes)->Iterations(3)->Unit(benchmark::kSecond);

void LoadMonoPeakMemory(benchmark::State& state) {
    if (bench::tenMinuteMp3().empty()) {
        state.SkipWithError("ffmpeg could not make the mp3");
        return;
    }
    constexpr double kMiB = 1024.0 * 1024.0;
    const double monoArray = 600.0 * SongAnalyzer::kSampleRate * sizeof(float) / kMiB;
    const double block = 2.0 * SongAnalyzer::kMonoBlock * sizeof(float) / kMiB;
    double peak = 0;
    double idle = 0;
    for (auto _ : state) {
        idle = peakMiBOf([] { return true; });
        peak = peakMiBOf([] { return SongAnalyzer::loadMono(bench::tenMinuteMp3()).ok(); });
    }
    state.counters["peak_MiB"] = peak;
    state.counters["process_before_MiB"] = idle;
    state.counters["mono_plus_block_MiB"] = monoArray + block;
    state.counters["above_mono_plus_block_MiB"] = peak - idle - (monoArray + block);
}
BENCHMARK(LoadMonoPeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    (void)workFolder();  // before Qt reads where the cache is
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
