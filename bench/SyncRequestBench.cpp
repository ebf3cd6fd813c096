// A song asked for by another device, from the request to the song installed there, with the song file
// made on demand as the application makes it (the outbox starts empty each time). Two songs: one made
// from a 150 s recording with six separated stems, and one whose song file is about 50 MB. A fetch
// that fails is tried again after the pass loop's pause, as the next pass would, and the time counts.
// Also the making of the six-stem song file alone, on as many long-work threads as the process may use
// (run under `taskset -c 0-1` and `taskset -c 0-7` for 2 and 8 cores). Run by hand:
//   build/bench/bench_sync_request

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include <sched.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QThreadPool>

#include "app/account/AccountStore.h"
#include "app/account/Analytics.h"
#include "app/shell/AppConfig.h"
#include "app/shell/LongWork.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "app/sync/LibrarySync.h"
#include "app/sync/Provider.h"
#include "shared/BundledSong.h"
#include "shared/secrets/InMemorySecretStore.h"
#include "shared/songfile/SongBundle.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestStems.h"

namespace {

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kSeconds = 150.0;
const char* const kSixStems[] = {"vocals", "drums", "bass", "guitar", "piano", "other"};

QString loopbackAddress(sync::SyncNodeProtocol& node) {
    QJsonObject address = QJsonDocument::fromJson(node.address().toUtf8()).object();
    QJsonArray kept;
    for (const QJsonValue each : address.value("addrs").toArray())
        if (each.toObject().value("Ip").toString().startsWith("127.")) kept.append(each);
    address.insert("addrs", kept);
    return QString::fromUtf8(QJsonDocument(address).toJson(QJsonDocument::Compact));
}

template <class T>
T awaited(QFuture<T> future) {
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
    return future.result();
}

enum class Shape { sixStemsFrom150s, fiftyMegabytes };

// A prepared song in `library`: six 150 s stereo stems and a compressed 150 s recording, or a 150 s
// float recording (about 106 MB, half that in the song file) with one short stem.
Song preparedSong(SongLibrary& library, Shape shape) {
    Song song;
    song.id = Uuid::random();
    song.title = shape == Shape::sixStemsFrom150s ? "Six Stems" : "Long Take";
    song.artist = "The Band";
    song.stemsReady = true;
    song.addedAt = Date::fromUnix(1'700'000'000);
    const fs::path folder = library.root() / song.id.toString();
    fs::create_directories(folder / "stems");
    if (shape == Shape::sixStemsFrom150s) {
        int channel = 1;
        for (const char* stem : kSixStems) {
            writeStem(folder / "stems" / (std::string(stem) + ".caf"),
                      {burstsAt(kSeconds, {}, 44100, channel), burstsAt(kSeconds, {}, 44100, channel + 1)});
            channel += 2;
        }
        song.audioFileName = "original.m4a";
        (void)SongBundle::compressStem(folder / "stems" / "vocals.caf", folder / song.audioFileName, {});
    } else {
        song.audioFileName = "original.caf";
        writeStem(folder / song.audioFileName, {burstsAt(kSeconds, {}, 44100, 1), burstsAt(kSeconds, {}, 44100, 2)});
        writeMonoStem(folder / "stems" / "vocals.caf", std::vector<float>(44100, 0.25f));
    }
    (void)library.save(song);
    return song;
}

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return static_cast<int>(std::thread::hardware_concurrency());
    return CPU_COUNT(&set);
}

void BM_SongAskedForIsInstalled(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    TemporaryFolder folder;
    SongLibrary libraryA(folder / "A");
    const Song song = preparedSong(libraryA, shape);
    const QString id = QString::fromStdString(song.id.toString());
    const sync::SongEntry entry{id, QString::fromStdString(song.title), QStringLiteral("The Band"),
                                QStringLiteral("audio"), std::nullopt};
    const fs::path outboxA = folder / "OutboxA";
    auto provider = std::make_shared<Provider>(outboxA, "bench");
    {
        const std::lock_guard guard(provider->lock);
        provider->offer({{entry, song, libraryA.folder(song.id)}});
    }
    auto startedA = sync::SyncNode::start(sync::generateSecretKey(), provider).result();
    if (!startedA.ok()) return state.SkipWithError("node A did not start");
    const auto nodeA = startedA.value();

    Settings settings(QString::fromStdString((folder / "B.conf").string()));
    AppConfig config;
    Analytics analytics(settings, config);
    QNetworkAccessManager network;
    AccountStore account(settings, analytics, network, config);
    InMemorySecretStore secrets;
    QtScheduler scheduler;
    SongLibrary libraryB(folder / "B");
    LibrarySync::Options options;
    options.outbox = folder / "OutboxB";
    options.inbox = folder / "InboxB";
    LibrarySync syncB(libraryB, settings, secrets, account, account.api(), scheduler, options);
    auto startedB =
        sync::SyncNode::start(sync::generateSecretKey(), std::make_shared<Provider>(folder / "OutboxB2", "bench")).result();
    if (!startedB.ok()) return state.SkipWithError("node B did not start");
    std::shared_ptr<sync::SyncNodeProtocol> nodeB = startedB.value();
    if (!nodeB->addPeerAddress(loopbackAddress(*nodeA)).ok()) return state.SkipWithError("cannot join the nodes");
    {
        const std::lock_guard guard(provider->lock);
        provider->setAllowed({nodeB->nodeId()});
    }
    const SyncDevice deviceA{nodeA->nodeId().toStdString(), "macos", "A"};

    double seconds = 0;
    int requests = 0;
    double megabytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (const auto here = libraryB.song(song.id)) (void)libraryB.remove(*here);
        fs::remove_all(libraryB.root() / song.id.toString());
        libraryB.load();
        fs::remove_all(outboxA);
        state.ResumeTiming();

        const auto began = Clock::now();
        for (;;) {
            ++requests;
            const Result<void> fetched = awaited(syncB.fetch(entry, deviceA, nodeB));
            if (fetched) break;
            std::fprintf(stderr, "request %d failed after %.1f s: %s\n", requests,
                         std::chrono::duration<double>(Clock::now() - began).count(), fetched.error().message.c_str());
            if (requests > 5) return state.SkipWithError("the song never arrived");
            std::this_thread::sleep_for(LibrarySync::kPause);  // the next pass
        }
        seconds += std::chrono::duration<double>(Clock::now() - began).count();
        for (const auto& item : fs::directory_iterator(outboxA)) megabytes = double(fs::file_size(item.path())) / 1e6;
    }
    state.counters["song_file_MB"] = megabytes;
    state.counters["request_to_installed_s"] = seconds / double(state.iterations());
    state.counters["requests"] = double(requests) / double(state.iterations());
    nodeB->shutdown().waitForFinished();
    nodeA->shutdown().waitForFinished();
}
BENCHMARK(BM_SongAskedForIsInstalled)
    ->Arg(static_cast<int>(Shape::sixStemsFrom150s))
    ->Arg(static_cast<int>(Shape::fiftyMegabytes))
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// The six-stem song file alone: its stems one after another (as it was made before), or side by side on
// the long-work pool as the provider makes it on request.
void BM_SixStemSongFileIsMade(benchmark::State& state) {
    const bool sideBySide = state.range(0) != 0;
    TemporaryFolder folder;
    SongLibrary library(folder / "A");
    const Song song = preparedSong(library, Shape::sixStemsFrom150s);
    const fs::path file = folder / "song.harmolade";
    for (auto _ : state) {
        if (!SongBundle::write(BundledSongRecord(song), library.folder(song.id), file, "bench", {},
                               sideBySide ? &longWorkPool() : nullptr))
            return state.SkipWithError("the song file was not made");
    }
    state.counters["cores"] = usableCores();
    state.counters["long_work_threads"] = sideBySide ? longWorkPool().maxThreadCount() : 1;
}
BENCHMARK(BM_SixStemSongFileIsMade)->ArgName("side_by_side")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    isolateUserFolders();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
