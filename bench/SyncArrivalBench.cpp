// A 50 MB song arriving from another device on loopback: device A offers a prepared song whose song
// file (made once, before timing) is about 50 MB; device B's library sync fetches and installs it, as a
// sync pass would. Reported: MB/s over fetch and installation together, the longest the main thread
// went without running its events meanwhile (a 1 ms timer measures the gaps; on a loaded machine they
// include waiting for a processor), and the longest one event kept the main thread, in wall time
// (waits for the disk included) and in processor time (which waiting for a processor does not count).

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QThread>
#include <QTimer>

#include <time.h>

#include "app/account/AccountStore.h"
#include "app/account/Analytics.h"
#include "app/shell/AppConfig.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "app/sync/LibrarySync.h"
#include "app/sync/Provider.h"
#include "shared/secrets/InMemorySecretStore.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestStems.h"

namespace {

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 150 s of quiet float stereo noise: about 106 MB as a file, which the song file's compression
// halves to about 50 MB.
constexpr double kSeconds = 150.0;

QString loopbackAddress(sync::SyncNodeProtocol& node) {
    QJsonObject address = QJsonDocument::fromJson(node.address().toUtf8()).object();
    QJsonArray kept;
    for (const QJsonValue each : address.value("addrs").toArray())
        if (each.toObject().value("Ip").toString().startsWith("127.")) kept.append(each);
    address.insert("addrs", kept);
    return QString::fromUtf8(QJsonDocument(address).toJson(QJsonDocument::Compact));
}

double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Times each event the main thread handles, by the processor time it took.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (QThread::currentThread() != thread()) return QCoreApplication::notify(receiver, event);
        const double began = threadCpuMs();
        const auto started = Clock::now();
        const bool handled = QCoreApplication::notify(receiver, event);
        longestEventCpuMs = std::max(longestEventCpuMs, threadCpuMs() - began);
        longestEventMs = std::max(longestEventMs, std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        return handled;
    }
    double longestEventCpuMs = 0;
    double longestEventMs = 0;
};

// Runs the main thread's event loop until the future is done, as the application would.
template <class T>
T awaited(QFuture<T> future) {
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
    return future.result();
}

void BM_SongArrivesAndInstalls(benchmark::State& state) {
    TemporaryFolder folder;

    // Device A: one prepared song, offered by a provider on a real node.
    SongLibrary libraryA(folder / "A");
    Song song;
    song.id = Uuid::random();
    song.title = "Long Take";
    song.artist = "The Band";
    song.audioFileName = "original.caf";
    song.stemsReady = true;
    song.addedAt = Date::fromUnix(1'700'000'000);
    const fs::path songFolder = libraryA.root() / song.id.toString();
    fs::create_directories(songFolder / "stems");
    writeStem(songFolder / song.audioFileName, {burstsAt(kSeconds, {}, 44100, 1), burstsAt(kSeconds, {}, 44100, 2)});
    writeMonoStem(songFolder / "stems" / "vocals.caf", std::vector<float>(44100, 0.25f));
    if (!libraryA.save(song)) return state.SkipWithError("cannot save the song");
    const QString id = QString::fromStdString(song.id.toString());
    sync::SongEntry entry{id, "Long Take", QStringLiteral("The Band"), QStringLiteral("audio"), std::nullopt};
    auto provider = std::make_shared<Provider>(folder / "OutboxA", "bench");
    {
        const std::lock_guard guard(provider->lock);
        provider->offer({{entry, song, songFolder}});
    }
    const std::optional<QString> made = provider->songFile(id);  // made once, outside the timing
    if (!made) return state.SkipWithError("cannot make the song file");
    const double megabytes = double(fs::file_size(made->toStdString())) / 1e6;
    auto startedA = sync::SyncNode::start(sync::generateSecretKey(), provider).result();
    if (!startedA.ok()) return state.SkipWithError("node A did not start");
    const auto nodeA = startedA.value();

    // Device B: its library sync, on a node that knows A's loopback address.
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
    auto startedB = sync::SyncNode::start(sync::generateSecretKey(), std::make_shared<Provider>(folder / "OutboxB2", "bench"))
                        .result();
    if (!startedB.ok()) return state.SkipWithError("node B did not start");
    std::shared_ptr<sync::SyncNodeProtocol> nodeB = startedB.value();
    if (!nodeB->addPeerAddress(loopbackAddress(*nodeA)).ok()) return state.SkipWithError("cannot join the nodes");
    {
        const std::lock_guard guard(provider->lock);
        provider->setAllowed({nodeB->nodeId()});
    }
    const SyncDevice deviceA{nodeA->nodeId().toStdString(), "macos", "A"};

    auto* app = static_cast<TimedApplication*>(QCoreApplication::instance());
    double longestStallMs = 0;
    double longestEventCpuMs = 0;
    double longestEventMs = 0;
    double seconds = 0;
    int hops = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (const auto here = libraryB.song(song.id)) (void)libraryB.remove(*here);
        fs::remove_all(libraryB.root() / song.id.toString());
        libraryB.load();
        state.ResumeTiming();

        const int hopsBefore = syncB.progressHops();
        auto last = Clock::now();
        double longest = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
        ticker.start(1);
        app->longestEventCpuMs = 0;
        app->longestEventMs = 0;
        const auto began = Clock::now();
        const Result<void> fetched = awaited(syncB.fetch(entry, deviceA, nodeB));
        const double took = std::chrono::duration<double>(Clock::now() - began).count();
        ticker.stop();
        if (!fetched) return state.SkipWithError(fetched.error().message.c_str());
        seconds += took;
        longestStallMs = std::max(longestStallMs, longest);
        longestEventCpuMs = std::max(longestEventCpuMs, app->longestEventCpuMs);
        longestEventMs = std::max(longestEventMs, app->longestEventMs);
        hops = syncB.progressHops() - hopsBefore;
    }
    state.counters["MB"] = megabytes;
    state.counters["MB/s"] = megabytes * double(state.iterations()) / seconds;
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["longest_event_cpu_ms"] = longestEventCpuMs;
    state.counters["longest_event_ms"] = longestEventMs;
    state.counters["main_thread_hops"] = hops;
    nodeB->shutdown().waitForFinished();
    nodeA->shutdown().waitForFinished();
}
BENCHMARK(BM_SongArrivesAndInstalls)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    isolateUserFolders();
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
