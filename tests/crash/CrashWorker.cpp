// The program the crash test kills: runs one library operation over and over on a library root it is
// given, and writes a line "." to its standard output at each of the operation's progress points, so
// the test can kill it there. It never stops by itself.
//
//   crash_worker <operation> <songs root> <inputs folder>
//
// Operations (the inputs folder holds what each needs):
//   save      saves the library's first song with its title switching between "Before" and "After"
//   import    adds "take.caf" as a new song
//   install   installs "a.harmolade" and "b.harmolade" (one song, two versions) in turn
//   separate  separates the first song with the tiny network in "Models", then marks it not ready
//   tab       saves a fixed tab over the first song's tab, then restores its original
//   arrive    accepts "a.harmolade" and "b.harmolade" in turn as songs arriving from another device: the
//             fetch lands in the sync inbox through "<file>.partial", then the library sync installs it
//   update    installs "a.harmolade", "bad-recording.harmolade", "b.harmolade" and "bad-tab.harmolade" in
//             turn over the song already in the library; the two bad ones must be refused
//   tutorial  adds the built-in songs of the inputs folder (a tutorial folder) as the first start does,
//             then takes them out of the library again (to a staging name the sweep takes) and repeats
//   export    saves the library's first song as the song file "Exported.harmolade" in the inputs folder,
//             as "Save Song File…" does
//
// With HARMOLADE_CRASH_AT="<step>:<n>[:<µs>]" in its environment the worker kills itself the n-th time
// it reaches that named step of a commit (core/StepHook.h), so a kill lands exactly between two of its
// file operations; or, with a delay, that long after the step, inside the file operation that follows.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QtConcurrent/QtConcurrentRun>

#include <csignal>

#include <unistd.h>

#include "app/practice/Tutorial.h"
#include "app/preparation/BundledModels.h"
#include "app/preparation/IdleSleepInhibitor.h"
#include "app/preparation/SongPreparer.h"
#include "app/account/AccountStore.h"
#include "app/account/Analytics.h"
#include "app/shell/AppConfig.h"
#include "app/shell/Scheduler.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "core/StepHook.h"
#include "app/sync/LibrarySync.h"
#include "app/sync/SyncDevice.h"
#include "shared/AppPaths.h"
#include "shared/BundledSong.h"
#include "shared/songfile/SongBundle.h"
#include "shared/secrets/InMemorySecretStore.h"
#include "shared/secrets/SecretStore.h"

using namespace harmolade;
namespace fs = std::filesystem;

namespace {

void point() {
    // One write per point, unbuffered: what the test reads is what happened before it.
    const char line[] = ".\n";
    (void)!::write(STDOUT_FILENO, line, sizeof line - 1);
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "crash_worker: %s\n", why.c_str());
    std::exit(2);
}

// The step to die at, how many times it is passed first and how long after it; set once in main().
std::string stepToDieAt;
std::atomic<int> passesLeft{0};
int delayAfterStep = 0;  // µs

void dieAtChosenStep(std::string_view step) {
    if (step != stepToDieAt || passesLeft.fetch_sub(1) != 1) return;
    if (delayAfterStep == 0) ::raise(SIGKILL);
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::microseconds(delayAfterStep));
        ::raise(SIGKILL);
    }).detach();
}

void armChosenStep() {
    const char* asked = std::getenv("HARMOLADE_CRASH_AT");
    if (!asked) return;
    std::stringstream text(asked);
    std::string passes;
    std::string delay;
    std::getline(text, stepToDieAt, ':');
    std::getline(text, passes, ':');
    std::getline(text, delay);
    if (stepToDieAt.empty() || std::atoi(passes.c_str()) <= 0) fail("HARMOLADE_CRASH_AT is not <step>:<n>[:<µs>]");
    passesLeft = std::atoi(passes.c_str());
    delayAfterStep = std::max(0, std::atoi(delay.c_str()));
    steps::setHook(&dieAtChosenStep);
}

template <typename T>
T waitFor(QFuture<T> future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return future.result();
}

void waitForPass(QFuture<void> future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// The id of the song the "arrive" operation receives, written by the test.
std::string readSongId(const fs::path& inputs) {
    std::ifstream in(inputs / "song-id");
    std::string id;
    in >> id;
    return id;
}

Song firstSong(const SongLibrary& library) {
    if (library.songs().empty()) fail("the library has no song");
    return library.songs().front();
}

[[noreturn]] void save(SongLibrary& library) {
    Song song = firstSong(library);
    for (;;) {
        song.title = song.title == "Before" ? "After" : "Before";
        point();
        if (!library.save(song)) fail("save failed");
        point();
    }
}

[[noreturn]] void import(SongLibrary& library, const fs::path& inputs) {
    for (;;) {
        point();
        if (!library.addAudioFile(inputs / "take.caf", std::string("Take"))) fail("add failed");
        point();
    }
}

[[noreturn]] void install(SongLibrary& library, const fs::path& inputs) {
    for (int round = 0;; ++round) {
        const fs::path file = inputs / (round % 2 == 0 ? "a.harmolade" : "b.harmolade");
        auto installed = waitFor(library.importSongFile(file, [](const std::string&) { point(); }, [](double) { point(); }));
        if (!installed) fail("install failed: " + installed.error().message);
        point();
    }
}

[[noreturn]] void updateSong(SongLibrary& library, const fs::path& inputs) {
    const char* files[] = {"a.harmolade", "bad-recording.harmolade", "b.harmolade", "bad-tab.harmolade"};
    for (int round = 0;; ++round) {
        const std::string file = files[round % 4];
        const bool good = !file.starts_with("bad-");
        auto installed = waitFor(library.importSongFile(inputs / file, [](const std::string&) { point(); }, [](double) { point(); }));
        if (installed.ok() != good) fail(file + (good ? " was refused: " + installed.error().message : " was installed"));
        point();
    }
}

[[noreturn]] void seedTutorial(SongLibrary& library, const fs::path& inputs) {
    Settings settings(QString::fromStdString((paths::configRoot() / "crash-worker.conf").string()));
    QObject::connect(&library, &SongLibrary::songsChanged, [] { point(); });
    for (;;) {
        settings.setValue(keys::tutorialSongsAdded, false);
        point();
        waitForPass(Tutorial::addSongs(library, settings, inputs));
        // Out of the library in one step each, as a removal would, without filling the trash.
        for (const auto& song : library.songs())
            fs::rename(library.folder(song.id), library.root() / (".incoming-" + Uuid::random().toString()));
        library.load();
    }
}

[[noreturn]] void exportSong(SongLibrary& library, const fs::path& inputs) {
    const std::string creator = SongBundle::createdBy();
    for (;;) {
        const Song song = firstSong(library);
        point();
        auto written = SongBundle::write(BundledSongRecord(song), library.folder(song.id), inputs / "Exported.harmolade",
                                         creator, [](double) { point(); });
        if (!written) fail("export failed: " + written.error().message);
    }
}

[[noreturn]] void separate(SongLibrary& library, const fs::path& inputs) {
    SongPreparer preparer(library, [models = std::vector{inputs / "Models"}] { return bundledModels::separationModel(models); },
                          nullptr, std::make_unique<IdleSleepInhibitor>(QDBusConnection(QStringLiteral("no bus"))));
    QObject::connect(&preparer, &SongPreparer::statusChanged, [] { point(); });
    for (;;) {
        Song song = firstSong(library);
        if (song.stemsReady) {
            song.stemsReady = false;
            if (!library.save(song)) fail("save failed");
            point();
        }
        preparer.prepare(song);
        while (preparer.isBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        if (const auto status = preparer.status(song.id)) fail("separation failed: " + status->message);
    }
}

[[noreturn]] void tab(SongLibrary& library) {
    for (int round = 0;; ++round) {
        point();
        auto fixed = waitFor(library.saveFixedTab("fixed tab " + std::to_string(round), firstSong(library)));
        if (!fixed) fail("fix failed: " + fixed.error().message);
        point();
        auto restored = waitFor(library.restoreOriginalTab(*fixed));
        if (!restored) fail("restore failed: " + restored.error().message);
    }
}

// Stands in for the sync engine: a fetch copies the peer's song file into "<dest>.partial" in pieces,
// with a point after each, and renames it to `dest` once complete, as the engine does.
class CopyingNode final : public sync::SyncNodeProtocol {
public:
    fs::path source;

    sync::BridgeResult<void> addPeerAddress(const QString&) override { return {}; }
    QString address() override { return {}; }
    QFuture<std::optional<QString>> connectionKind(const QString&) override {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    QFuture<sync::BridgeResult<QList<sync::SongEntry>>> fetchCatalog(const QString&) override {
        return QtFuture::makeReadyFuture(sync::BridgeResult<QList<sync::SongEntry>>(QList<sync::SongEntry>()));
    }
    QFuture<sync::BridgeResult<void>> fetchSong(const QString&, const QString&, const QString& dest,
                                               std::shared_ptr<sync::TransferProgress>) override {
        return QtConcurrent::run([from = source, to = fs::path(dest.toStdString())]() -> sync::BridgeResult<void> {
            const fs::path partial = fs::path(to).concat(".partial");
            std::FILE* in = std::fopen(from.c_str(), "rb");
            std::FILE* out = std::fopen(partial.c_str(), "wb");
            if (!in || !out) fail("cannot copy the song file");
            char piece[65536];
            for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, in)) > 0;) {
                if (std::fwrite(piece, 1, got, out) != got) fail("cannot write the partial file");
                std::fflush(out);
                point();
            }
            std::fclose(in);
            std::fclose(out);
            fs::rename(partial, to);
            return {};
        });
    }
    QString nodeId() override { return QStringLiteral("00"); }
    QFuture<void> shutdown() override { return QtFuture::makeReadyFuture(); }
    QFuture<bool> waitUntilOnline(uint32_t) override { return QtFuture::makeReadyFuture(true); }
};

[[noreturn]] void arrive(SongLibrary& library, const fs::path& inputs) {
    keepSecretsInMemory();
    Settings settings(QString::fromStdString((paths::configRoot() / "crash-worker.conf").string()));
    InMemorySecretStore secrets;
    const AppConfig config = AppConfig::compiled();
    Analytics analytics(settings, config);
    QNetworkAccessManager network;
    AccountStore account(settings, analytics, network, config);
    QtScheduler scheduler;
    LibrarySync sync(library, settings, secrets, account, account.api(), scheduler, LibrarySync::Options{});
    auto node = std::make_shared<CopyingNode>();
    const SyncDevice device{"00", "macos", "Studio"};
    for (int round = 0;; ++round) {
        const fs::path file = inputs / (round % 2 == 0 ? "a.harmolade" : "b.harmolade");
        node->source = file;
        sync::SongEntry entry;
        entry.songId = QString::fromStdString(readSongId(inputs));
        entry.title = QStringLiteral("Installed");
        entry.audioHash = QStringLiteral("00");
        auto fetched = waitFor(sync.fetch(entry, device, node));
        if (!fetched) fail("arrival failed: " + fetched.error().message);
        point();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) fail("usage: crash_worker <operation> <songs root> <inputs folder>");
    QCoreApplication app(argc, argv);
    armChosenStep();
    const std::string operation = argv[1];
    const fs::path inputs = argv[3];
    SongLibrary library(argv[2]);
    if (operation == "save") save(library);
    if (operation == "import") import(library, inputs);
    if (operation == "install") install(library, inputs);
    if (operation == "separate") separate(library, inputs);
    if (operation == "tab") tab(library);
    if (operation == "arrive") arrive(library, inputs);
    if (operation == "update") updateSong(library, inputs);
    if (operation == "tutorial") seedTutorial(library, inputs);
    if (operation == "export") exportSong(library, inputs);
    fail("unknown operation " + operation);
}
