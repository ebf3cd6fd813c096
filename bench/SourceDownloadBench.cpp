// A 200 MB track download from a fake server on loopback: throughput, and how far the process's peak
// resident size rises above where it stood before the download (client and fake server together;
// the body must stream to disk, never be held). Run by hand:
//   build/bench/bench_source_download

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSettings>

#include "bench/WorkFolder.h"
#include "shared/AppPaths.h"
#include "shared/sources/MusicSourceClient.h"
#include "shared/sources/MusicSources.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using namespace harmolade;
using harmolade::test::FakeHttpServer;

constexpr qint64 kSize = 200LL * 1000 * 1000;

// "VmRSS" or "VmHWM" of this process, in kB.
long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Sets the peak resident size back to the current one.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

class BenchClient final : public MusicSourceClient {
public:
    explicit BenchClient(const MusicSources& sources) : MusicSourceClient(sources) {}
    const SourceAccount& account() const override { return account_; }
    QFuture<SourceResult<std::vector<SourceTrack>>> search(const QString&, int, std::stop_token) const override {
        return {};
    }

private:
    SourceAccount account_;
};

void Download200MB(benchmark::State& state) {
    (void)bench::workFolder();
    static int argc = 1;
    static char name[] = "bench_source_download";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    FakeHttpServer server;
    server.route("GET", "/Items/big/Download", FakeHttpServer::Reply::streamed(kSize, "audio/flac"));
    QNetworkAccessManager network;
    QSettings settings(QString::fromStdString((bench::workFolder() / "settings.conf").string()), QSettings::IniFormat);
    MusicSources sources(network, settings, {});
    BenchClient client(sources);

    SourceTrack track;
    track.id = "big";
    track.title = "Big";
    track.fileExtension = "flac";
    track.downloadURL = server.url("/Items/big/Download");
    const fs::path folder = paths::privateTemporaryFolder().value() / "bench-download";

    double peakGrowthMiB = 0;
    long progressCalls = 0;
    for (auto _ : state) {
        const long before = statusKiB("VmRSS");
        resetPeak();
        progressCalls = 0;
        auto future = client.download(track, folder, [&](double) { ++progressCalls; });
        if (!harmolade::test::waitUntil([&] { return future.isFinished(); }, std::chrono::minutes(5)) ||
            !future.result().ok()) {
            state.SkipWithError("the download failed");
            break;
        }
        peakGrowthMiB = std::max(peakGrowthMiB, static_cast<double>(statusKiB("VmHWM") - before) / 1024.0);
        if (static_cast<qint64>(fs::file_size(future.result().value())) != kSize) state.SkipWithError("short file");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
    state.counters["peak_growth_MiB"] = peakGrowthMiB;
    state.counters["progress_calls"] = static_cast<double>(progressCalls);
    fs::remove_all(folder);
}

BENCHMARK(Download200MB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
