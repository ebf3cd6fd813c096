// The library window with a thousand songs: how long the song list takes to be rebuilt after a song is
// saved and after a keystroke in the search field; the worst frame while the list scrolls from top to
// bottom (needs an X display: run under Xvfb); and the longest stretch the main thread is kept busy
// (a 1 ms heartbeat timer's longest gap) while the pane exports a song with six 4-minute stems. Run by
// hand:
//   tests/support/run_under_xvfb.sh build/bench/bench_library_window

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include "HarmoladeQmlModules.h"
#include "app/library/LibraryList.h"
#include "app/library/SongDetail.h"
#include "app/practice/Instrument.h"
#include "core/audio/StemFile.h"
#include "shared/secrets/SecretStore.h"
#include "tests/app/library/LibraryScene.h"
#include "tests/app/library/LibraryWindowHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using namespace harmolade;
using namespace harmolade::test;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// From the library's announcement of a saved song to the list's reset.
void ListResetAfterSave(benchmark::State& state) {
    LibraryScene scene;
    auto songs = scene.addGeneratedSongs(1000);
    Clock::time_point saved, reset;
    // Connected before the model is made: Qt calls slots in the order they were connected, so this
    // time is taken before any slot the model adds to the same signal.
    QObject::connect(scene.library.get(), &SongLibrary::songsChanged, [&] { saved = Clock::now(); });
    auto model = scene.makeModel();
    QObject::connect(model->list(), &QAbstractItemModel::modelReset, [&] { reset = Clock::now(); });
    double worst = 0;
    int n = 0;
    for (auto _ : state) {
        // Takes the library's current record and changes its title, so each save carries a real
        // edit. Fifty rounds over a thousand songs touch a different one each time.
        Song song = *scene.library->song(songs[static_cast<std::size_t>(n) % songs.size()].id);
        song.title += "!";
        state.PauseTiming();
        if (!scene.library->save(song).ok()) std::abort();
        state.ResumeTiming();
        // Relies on both signals having fired by the time the save returns; a later reset would
        // leave the previous round's time here. If the list resets more than once, the last reset
        // counts.
        const double ms = milliseconds(reset - saved);
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000);
        ++n;
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(ListResetAfterSave)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// One character typed or taken back in the search field, down to the rebuilt list.
void ListResetAfterKeystroke(benchmark::State& state) {
    LibraryScene scene;
    scene.addGeneratedSongs(1000);
    auto model = scene.makeModel();
    const QString typed = QStringLiteral("harbour");
    int n = 0;
    for (auto _ : state) {
        // Walks a cycle of 14 steps, twice the length of the word, growing the query and then
        // shrinking it: step 3 searches for "harb", step 10 is folded back to 4 and searches for
        // "harbo", and step 13 leaves "ha" before the cycle starts again at "h".
        const int length = n % (2 * static_cast<int>(typed.size()));
        const int shown = length <= typed.size() ? length : 2 * static_cast<int>(typed.size()) - length;
        model->setQuery(typed.left(shown + 1));
        ++n;
    }
}
BENCHMARK(ListResetAfterKeystroke)->Unit(benchmark::kMillisecond);

// The list scrolled by 40 points a frame, top to bottom; the longest time between two frames.
void ScrollTopToBottom(benchmark::State& state) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X display (run under Xvfb)");
        return;
    }
    LibraryScene scene;
    scene.settings.setValue(keys::playerInstrument, QStringLiteral("guitar"));
    scene.addGeneratedSongs(1000);
    auto model = scene.makeModel();
    QQmlEngine engine;
    auto window = showLibraryView(engine, *model, scene.commands);
    // Searches depth first through the visual tree, which childItems gives. It is a std::function
    // because a plain lambda cannot call itself by name.
    std::function<QQuickItem*(QQuickItem*)> findList = [&](QQuickItem* item) -> QQuickItem* {
        if (item->objectName() == QLatin1String("songList")) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = findList(child)) return found;
        return nullptr;
    };
    QQuickItem* list = findList(window->contentItem());
    if (!list) std::abort();
    // Gives the window time to appear and lay out its first rows before frames are measured.
    spinEvents(std::chrono::milliseconds(300));
    double worst = 0;
    int frames = 0;
    for (auto _ : state) {
        // A ListView's content need not start at 0, as its origin can move while rows are created,
        // so the top is read from originY.
        list->setProperty("contentY", list->property("originY"));
        spinEvents(std::chrono::milliseconds(100));
        Clock::time_point last = Clock::now();
        bool done = false;
        // The scroll drives itself: each frame shown moves the list, and the move calls for the
        // next frame. The time between two calls is the frame time.
        const auto step = QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] {
            const auto now = Clock::now();
            worst = std::max(worst, milliseconds(now - last));
            last = now;
            ++frames;
            // Worked out afresh on each frame because a ListView estimates its content height from
            // the rows it has built. With a height of 60,000, an origin of -200 and a view of 800,
            // the bottom is 59,000.
            const double bottom = list->property("contentHeight").toDouble() + list->property("originY").toDouble() -
                                  list->height();
            const double y = list->property("contentY").toDouble();
            if (y >= bottom) {
                done = true;
                return;
            }
            // The last step is cut short to land on the bottom: from 58,980 it goes to 59,000, and
            // the next frame ends the run.
            list->setProperty("contentY", std::min(bottom, y + 40));
        });
        // Asks for the first frame, which sets the chain going.
        window->update();
        waitUntil([&] { return done; }, std::chrono::minutes(5));
        // The handler refers to variables of this round, so it must not outlive it.
        QObject::disconnect(step);
    }
    state.counters["worst_frame_ms"] = worst;
    state.counters["frames"] = frames;
}
BENCHMARK(ScrollTopToBottom)->Iterations(1)->Unit(benchmark::kSecond);

// Six 4-minute stems written into the song's folder.
void writeLongStems(LibraryScene& scene, const Song& song) {
    const fs::path stems = scene.library->folder(song.id) / "stems";
    fs::create_directories(stems);
    // One second of interleaved stereo, reused for all 240 seconds of each stem, so memory use
    // does not grow with the length.
    std::vector<float> second(44100 * 2);
    int index = 0;
    for (const char* name : {"vocals", "guitar", "bass", "drums", "piano", "other"}) {
        auto writer = StemFileWriter::create(stems / (std::string(name) + ".caf"));
        if (!writer) std::abort();
        const double frequency = 110.0 * ++index;
        for (int s = 0; s < 240; ++s) {
            for (std::size_t i = 0; i < 44100; ++i) {
                // Time runs on from one second to the next, so the sine has no jump where blocks
                // meet: second 1, sample 22,050 is 1.5 s.
                const double t = s + static_cast<double>(i) / 44100.0;
                second[2 * i] = second[2 * i + 1] = 0.3F * static_cast<float>(std::sin(2 * M_PI * frequency * t));
            }
            (void)writer->appendInterleaved(second);
        }
        (void)writer->finish();
    }
}

void ExportSixLongStems(benchmark::State& state) {
    LibraryScene scene;
    scene.settings.setValue(keys::playerInstrument, QStringLiteral("guitar"));
    scene.addGeneratedSongs(1000);
    const Song song = scene.addSong("Long Song", "The Band");
    // The stems are on disk before the model is made and the song selected, so the pane opens on a
    // song that has them.
    writeLongStems(scene, song);
    auto model = scene.makeModel();
    model->select(QString::fromStdString(song.id.toString()));
    SongDetail* pane = model->detail();
    if (!pane) std::abort();

    double longest = 0;
    Clock::time_point lastTick;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        // A blocked event loop delivers the tick late: 45 ms of work shows up as a gap of about
        // 45, an idle loop as about 1.
        longest = std::max(longest, milliseconds(now - lastTick));
        lastTick = now;
    });
    for (auto _ : state) {
        // Set before the export starts, so work done inside the sendToPhone call itself counts
        // towards the first gap.
        lastTick = Clock::now();
        heartbeat.start();
        pane->sendToPhone();
        // Expects sending() to be true once sendToPhone has returned; otherwise the wait would end
        // at once.
        waitUntil([&] { return !pane->sending(); }, std::chrono::minutes(10));
        heartbeat.stop();
        if (pane->hasError()) state.SkipWithError(pane->errorMessage().toStdString().c_str());
    }
    state.counters["longest_main_thread_ms"] = longest;
}
// Wall-clock time, because CPU time would leave out whatever the main thread spends waiting.
BENCHMARK(ExportSixLongStems)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    isolateUserFolders();  // a temporary home, removed at exit
    // Has to come before the application is built, which reads the variable. Offscreen is chosen
    // only when neither a platform nor a display is given, and the scrolling benchmark then skips
    // itself.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    keepSecretsInMemory();
    QGuiApplication application(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Harmolade"));
    QGuiApplication::setApplicationName(QStringLiteral("Harmolade"));
    // Comes after the application's constructor, which has by then taken Qt's own options out of
    // argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
