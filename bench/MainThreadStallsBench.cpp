// How long the main thread is kept from its event loop by what a user does while a song plays:
// clicking another song in the list (one with a tab, one without), a 60-minute mp3 added with "+",
// three recordings handed over at once by a second start, a 200 MB song file opened, and a tab
// arriving. The whole application as main() builds it, playing through a JACK server's dummy driver.
// A 1 ms timer on the main thread notes the longest gap between two of its ticks: once idle while the
// song plays (the baseline), then during each action until its work has ended ("stall_ms"), and until
// a second after that, or after the song screen it opens is complete, whichever is later
// ("with_opening_ms"). "event_ms" is the longest single event the main thread delivered in all of it.
// Each case runs with no load and with 2 × nproc threads of busy arithmetic in this process ("busy").
// Run by hand (jackd, ffmpeg and sox needed), offscreen with the software scene graph:
//   build/bench/bench_main_thread_stalls
// or on an X display with the application's default scene graph (OpenGL where the display has it):
//   xvfb-run -a -s '-screen 0 1600x1000x24' build/bench/bench_main_thread_stalls --display
// With HARMOLADE_BENCH_GAPS=1 it lists the events of at least a millisecond that ran within each
// action's longest gap, so a gap made of many events shows what made it.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QtWebEngineQuick/QtWebEngineQuick>
#include <benchmark/benchmark.h>

#include "HarmoladeQmlModules.h"
#include "app/account/AccountSettings.h"
#include "app/application/HarmoladeApplication.h"
#include "app/playback/engine/AudioControlThread.h"
#include "app/library/LibraryViewModel.h"
#include "app/notation/ArrivingTabPrompt.h"
#include "app/playback/StemPlayer.h"
#include "app/practice/Instrument.h"
#include "app/preparation/SongImporter.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "app/notation/TabController.h"
#include "app/song/SongScreen.h"
#include "bench/BusyThreads.h"
#include "bench/WorkFolder.h"
#include "core/audio/StemFile.h"
#include "shared/AppPaths.h"
#include "shared/BundledSong.h"
#include "shared/secrets/SecretStore.h"
#include "shared/songfile/SongBundle.h"
#include "tests/support/DummySoundServer.h"

namespace {

using namespace harmolade;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using bench::workFolder;

fs::path makeHome() {
    const fs::path home = workFolder() / "home";
    for (const auto& [variable, relative] : {std::pair{"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"},
                                             {"XDG_CACHE_HOME", ".cache"}, {"XDG_RUNTIME_DIR", "run"}}) {
        fs::create_directories(home / relative);
        setenv(variable, (home / relative).c_str(), 1);
    }
    fs::permissions(home / "run", fs::perms::owner_all);
    setenv("HOME", home.c_str(), 1);
    for (const char* address : {"HARMOLADE_API_BASE", "HARMOLADE_SEARCH_BASE", "HARMOLADE_UPDATE_FEED"})
        setenv(address, "http://127.0.0.1:9", 1);
    setenv("HARMOLADE_ANALYTICS_TOKEN", "", 1);
    // No bundled networks: a new song's separation fails at once and it plays its recording.
    setenv("HARMOLADE_RESOURCES", (workFolder() / "resources").c_str(), 1);
    fs::create_directories(workFolder() / "resources" / "Models");
    return home;
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A stereo mp3 of a tone and quiet noise, made with ffmpeg.
fs::path mp3(const std::string& name, int seconds) {
    const fs::path file = workFolder() / "outside" / name;
    fs::create_directories(file.parent_path());
    const std::string length = std::to_string(seconds);
    if (!run("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=220:duration=" + length +
             "' -f lavfi -i 'anoisesrc=duration=" + length + ":amplitude=0.1' -filter_complex amix=inputs=2 -ac 2 "
             "-ar 44100 -c:a libmp3lame -b:a 128k '" + file.string() + "'"))
        throw std::runtime_error("ffmpeg could not make " + name);
    return file;
}

// A song file of about 200 MB: six 4-minute stems and a 16-minute WAV recording of noise (which the
// archive's compression cannot shrink).
fs::path bigSongFile() {
    Song song;
    song.id = Uuid::random();
    song.title = "Big Song File";
    song.audioFileName = "original.wav";
    song.stemsReady = true;
    const fs::path folder = workFolder() / "big-source";
    fs::create_directories(folder / "stems");
    std::mt19937 engine(1);
    std::normal_distribution<float> noise(0, 0.05F);
    std::vector<float> second(44100 * 2);
    int index = 0;
    for (const char* name : {"drums", "bass", "other", "vocals", "guitar", "piano"}) {
        auto writer = StemFileWriter::create(folder / "stems" / (std::string(name) + ".caf"));
        if (!writer) throw std::runtime_error(writer.error().message);
        const double frequency = 110.0 * (++index);
        for (int s = 0; s < 240; ++s) {
            for (std::size_t i = 0; i < 44100; ++i) {
                const double t = s + static_cast<double>(i) / 44100.0;
                const float tone = 0.3F * static_cast<float>(std::sin(2 * M_PI * frequency * t));
                second[2 * i] = tone + noise(engine);
                second[2 * i + 1] = tone + noise(engine);
            }
            (void)writer->appendInterleaved(second);
        }
        (void)writer->finish();
    }
    if (!run("sox -n -r 44100 -c 2 -b 16 '" + (folder / "original.wav").string() + "' synth 960 whitenoise vol 0.3"))
        throw std::runtime_error("sox could not make the recording");
    const fs::path written = workFolder() / "outside" / "Big Song File.harmolade";
    fs::create_directories(written.parent_path());
    if (auto done = SongBundle::write(BundledSongRecord(song), folder, written, "bench", {}); !done)
        throw std::runtime_error(done.error().message);
    fs::remove_all(folder);
    return written;
}

QUrl url(const fs::path& file) { return QUrl::fromLocalFile(QString::fromStdString(file.string())); }

qint64 steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Where the last measured longest gap lay, on the steady clock.
qint64 worstGapStart = 0;
qint64 worstGapEnd = 0;

// The longest gap between two ticks of a 1 ms timer on the main thread, in milliseconds, from now
// until `done` holds (checked at every tick) and `after` more; a negative figure when `timeout` passed.
double longestGap(const std::function<bool()>& done, std::chrono::milliseconds after = 0ms,
                  std::chrono::milliseconds timeout = 600s, const std::function<void()>& start = {}) {
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 worst = 0;
    qint64 doneAt = -1;
    bool timedOut = false;
    QTimer tick;
    tick.setObjectName(QStringLiteral("tick"));
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    const qint64 steadyStart = steadyNow() - clock.nsecsElapsed();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (now - last > worst) {
            worst = now - last;
            worstGapStart = steadyStart + last;
            worstGapEnd = steadyStart + now;
        }
        last = now;
        if (doneAt < 0 && done()) doneAt = now;
        if (doneAt >= 0 && now - doneAt >= std::chrono::nanoseconds(after).count()) loop.quit();
        if (now > std::chrono::nanoseconds(timeout).count()) {
            timedOut = true;
            loop.quit();
        }
    });
    tick.start();
    // The action runs inside the measured stretch, as a user's click does: from the event loop.
    if (start) QTimer::singleShot(5, start);
    loop.exec();
    return timedOut ? -1 : static_cast<double>(worst) / 1e6;
}

void waitFor(const std::function<bool()>& done, const std::string& what, std::chrono::milliseconds timeout = 120s) {
    if (longestGap(done, 0ms, timeout) < 0) throw std::runtime_error("timed out waiting for " + what);
}

void settle(std::chrono::milliseconds duration) {
    QElapsedTimer clock;
    clock.start();
    (void)longestGap([&] { return clock.elapsed() >= duration.count(); });
}

// The main thread's longest event delivery, and to what: names where a stall came from.
class TimedApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0) return QGuiApplication::notify(receiver, event);
        const QString what = QString::fromLatin1(receiver->metaObject()->className()) +
                             (receiver->objectName().isEmpty() ? QString() : QStringLiteral(" ") + receiver->objectName()) +
                             QStringLiteral(" / event ") +
                             QString::number(static_cast<int>(event->type()));
        ++depth_;
        const qint64 startedAt = steadyNow();
        const qint64 processorBefore = processorTime();
        const bool handled = QGuiApplication::notify(receiver, event);
        const qint64 spent = steadyNow() - startedAt;
        const qint64 processor = processorTime() - processorBefore;
        --depth_;
        if (tracing_ && spent >= 1000000) deliveries_.push_back({startedAt, spent, processor, what});
        if (spent > longest_) {
            longest_ = spent;
            // Of its wall time, what the main thread spent on the processor: on a busy machine the rest
            // is mostly waiting for one, or for the disk or a device.
            longestWhat_ = what + QStringLiteral(" (") + QString::number(processor / 1000000) + QStringLiteral(" ms on the processor)");
        }
        return handled;
    }

    // The longest delivery since the last call, in milliseconds, with its receiver's class and event type.
    std::pair<double, std::string> takeLongest() {
        auto longest = std::pair{static_cast<double>(longest_) / 1e6, longestWhat_.toStdString()};
        longest_ = 0;
        longestWhat_.clear();
        return longest;
    }

    // The events of at least a millisecond that ran between `from` and `to` on the steady clock.
    void printDeliveries(const char* title, qint64 from, qint64 to) {
        if (!tracing_) return;
        fprintf(stdout, "%s: %.1f ms\n", title, static_cast<double>(to - from) / 1e6);
        for (const Delivery& d : deliveries_)
            if (d.start + d.wall > from && d.start < to)
                fprintf(stdout, "  +%6.1f ms  %5.1f ms (%5.1f on the processor)  %s\n", static_cast<double>(d.start - from) / 1e6,
                        static_cast<double>(d.wall) / 1e6, static_cast<double>(d.processor) / 1e6, qPrintable(d.what));
        deliveries_.clear();
    }

private:
    struct Delivery {
        qint64 start;
        qint64 wall;
        qint64 processor;
        QString what;
    };

    static qint64 processorTime() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    const bool tracing_ = qEnvironmentVariableIntValue("HARMOLADE_BENCH_GAPS") != 0;
    std::vector<Delivery> deliveries_;
    int depth_ = 0;
    qint64 longest_ = 0;
    QString longestWhat_;
};

TimedApplication* timedApplication = nullptr;

// The application as main() builds it, its window showing the library with one song playing.
struct Stage {
    Stage() {
        app = std::make_unique<HarmoladeApplication>(HarmoladeApplication::Setup{});
        engine = std::make_unique<QQmlApplicationEngine>();
        window = app->loadLibraryWindow(*engine);
        if (!window) throw std::runtime_error("the library window did not load");
        window->resize(1400, 900);
        settle(2s);  // the start-up sequence settles
    }

    // The song screen of this song, once it is open whole: its views made, its recording's length
    // known and, for a song with a tab, the tab read by the page.
    SongScreen* openScreen(const Uuid& id) const {
        for (SongScreen* screen : window->findChildren<SongScreen*>()) {
            if (screen->song().id != id || screen->player()->duration() <= 0) continue;
            if (screen->song().tabFileName && screen->tab()->tracks().empty()) continue;
            for (auto* content : window->findChildren<QQuickItem*>(QStringLiteral("songScreenContent")))
                if (content->parent() && content->parent()->property("screen").value<QObject*>() == screen &&
                    content->property("status").toInt() == 1 /* Loader.Ready */)
                    return screen;
        }
        return nullptr;
    }

    std::optional<Uuid> songTitled(const std::string& title) const {
        for (const Song& song : app->library().songs())
            if (song.title == title) return song.id;
        return std::nullopt;
    }
    bool added(const std::string& title) const { return songTitled(title).has_value(); }
    bool opened(const std::string& title) const {
        const auto id = songTitled(title);
        return id && openScreen(*id);
    }

    // Selects the playing song again when an action opened another, and plays it from its start.
    void play() {
        app->libraryView().select(QString::fromStdString(playing.id.toString()));
        waitFor([&] { return openScreen(playing.id) != nullptr; }, "the song screen to load the song");
        openScreen(playing.id)->player()->play();
        waitFor([&] { return openScreen(playing.id)->player()->isPlaying(); }, "the song to play");
        settle(1s);
    }

    Song playing;
    Song withTab;
    Song withoutTab;
    std::unique_ptr<HarmoladeApplication> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
};

Stage* stage = nullptr;
// The idle song's longest gap, by number of busy threads.
std::map<std::int64_t, double> baselineMs;

double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

// The busy threads of a case (its argument), started a second before it is measured.
std::unique_ptr<bench::BusyThreads> load(const benchmark::State& state) {
    auto threads = std::make_unique<bench::BusyThreads>(static_cast<int>(state.range(0)));
    settle(1s);
    return threads;
}

void report(benchmark::State& state, double stall, double withOpening, double event) {
    state.counters["stall_ms"] = stall;
    state.counters["with_opening_ms"] = withOpening;
    state.counters["event_ms"] = event;
    state.counters["baseline_ms"] = baselineMs[state.range(0)];
    state.counters["loadavg"] = loadAverage();
}

// Measures `action` until `done`, then until `opened` holds (when given) and a second more; the song
// plays again before and after.
void measure(benchmark::State& state, const std::function<void()>& action, const std::function<bool()>& done,
             const std::function<bool()>& opened = {}) {
    double stall = 0;
    double withOpening = 0;
    double event = 0;
    const auto busy = load(state);
    for (auto _ : state) {
        stage->play();
        QElapsedTimer clock;
        clock.start();
        (void)timedApplication->takeLongest();
        bool started = false;
        bool ended = false;
        stall = longestGap([&] { return ended = ended || (started && done()); }, 0ms, 600s, [&] {
            started = true;
            action();
        });
        const auto [longest, what] = timedApplication->takeLongest();
        const qint64 actionGapStart = worstGapStart;
        const qint64 actionGapEnd = worstGapEnd;
        bool complete = false;
        withOpening = std::max(stall, longestGap([&] { return complete = complete || !opened || opened(); }, 1s, 120s));
        if (withOpening > stall)
            timedApplication->printDeliveries("the longest gap", worstGapStart, worstGapEnd);
        else
            timedApplication->printDeliveries("the longest gap", actionGapStart, actionGapEnd);
        const auto [opening, openingWhat] = timedApplication->takeLongest();
        event = std::max(longest, opening);
        state.SetLabel("longest event " + std::to_string(static_cast<int>(longest)) + " ms: " + what +
                       "; opening " + std::to_string(static_cast<int>(opening)) + " ms: " + openingWhat);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (stall < 0) state.SkipWithError("the action did not end within ten minutes");
        if (!complete) state.SkipWithError("the song screen did not open within two minutes");
    }
    report(state, stall, withOpening, event);
}

// The busy threads of the second run of each case: twice the processors.
const int kBusy = 2 * static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));

void IdleWhilePlaying(benchmark::State& state) {
    const auto busy = load(state);
    for (auto _ : state) {
        stage->play();
        QElapsedTimer clock;
        clock.start();
        (void)timedApplication->takeLongest();
        baselineMs[state.range(0)] = longestGap([&] { return clock.elapsed() > 3000; });
        state.SetIterationTime(3);
    }
    const auto [longest, what] = timedApplication->takeLongest();
    state.SetLabel("longest event " + std::to_string(static_cast<int>(longest)) + " ms: " + what);
    report(state, baselineMs[state.range(0)], baselineMs[state.range(0)], longest);
}
BENCHMARK(IdleWhilePlaying)->ArgName("busy")->Arg(0)->Arg(kBusy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A click on a song in the list selects it, and the detail pane opens its screen.
void ClickSong(benchmark::State& state, const Song& song) {
    measure(
        state, [&] { stage->app->libraryView().select(QString::fromStdString(song.id.toString())); },
        [&] { return stage->openScreen(song.id) != nullptr; });
}

void ClickSongWithTab(benchmark::State& state) { ClickSong(state, stage->withTab); }
BENCHMARK(ClickSongWithTab)->ArgName("busy")->Arg(0)->Arg(kBusy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void ClickSongWithoutTab(benchmark::State& state) { ClickSong(state, stage->withoutTab); }
BENCHMARK(ClickSongWithoutTab)->ArgName("busy")->Arg(0)->Arg(kBusy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Each run adds copies of its own, so that every run adds new songs.
fs::path copyFor(const benchmark::State& state, const fs::path& file) {
    const fs::path copy = file.parent_path() /
                          (file.stem().string() + " " + std::to_string(state.range(0)) + file.extension().string());
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    return copy;
}

void AddSixtyMinuteMp3(benchmark::State& state) {
    static const fs::path file = mp3("Sixty Minutes.mp3", 3600);
    const fs::path copy = copyFor(state, file);
    const std::string title = copy.stem().string();
    measure(
        state, [&] { stage->app->libraryView().addAudioFiles({url(copy)}); }, [&] { return stage->added(title); },
        [&] { return stage->opened(title); });
}
BENCHMARK(AddSixtyMinuteMp3)->ArgName("busy")->Arg(0)->Arg(kBusy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void ThreeFilesAtOnce(benchmark::State& state) {
    static const fs::path files[] = {mp3("First.mp3", 200), mp3("Second.mp3", 220), mp3("Third.mp3", 240)};
    QList<QUrl> urls;
    std::vector<std::string> titles;
    for (const fs::path& file : files) {
        const fs::path copy = copyFor(state, file);
        urls.append(url(copy));
        titles.push_back(copy.stem().string());
    }
    const auto allAdded = [&] {
        return std::all_of(titles.begin(), titles.end(), [](const std::string& title) { return stage->added(title); });
    };
    measure(
        state, [&] { stage->app->receiveFromAnotherStart(urls); }, allAdded,
        [&] {
            return std::any_of(titles.begin(), titles.end(), [](const std::string& title) { return stage->opened(title); });
        });
}
BENCHMARK(ThreeFilesAtOnce)->ArgName("busy")->Arg(0)->Arg(kBusy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void OpenSongFileOf200MB(benchmark::State& state) {
    static const fs::path file = bigSongFile();
    // A run after the first installs the song anew, not as an update of the one it left.
    if (const auto left = stage->songTitled("Big Song File"))
        if (const auto song = stage->app->library().song(*left)) (void)stage->app->library().remove(*song);
    measure(
        state, [] { stage->app->openUrls({url(file)}); },
        [] { return stage->added("Big Song File") && !stage->app->importer().isBusy(); });
    state.counters["file_mb"] = static_cast<double>(fs::file_size(file)) / 1e6;
}
BENCHMARK(OpenSongFileOf200MB)->ArgName("busy")->Arg(0)->Arg(kBusy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void ReceiveATab(benchmark::State& state) {
    const fs::path tab = workFolder() / "outside" / "Arriving.gp5";
    fs::create_directories(tab.parent_path());
    fs::copy_file(fs::path(HARMOLADE_SOURCE_DIR) / "tests" / "fixtures" / "guitar-pro" / "tuxguitar.gp5", tab,
                  fs::copy_options::overwrite_existing);
    measure(
        state, [&] { stage->app->openUrls({url(tab)}); }, [] { return stage->app->importer().hasArrivingTab(); });
    stage->app->arrivingTab().trigger(1);  // "Cancel"
}
BENCHMARK(ReceiveATab)->ArgName("busy")->Arg(0)->Arg(kBusy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A song of the library before the start: a recording of a tone, and a tab when given.
Song songBeforeTheStart(SongLibrary& library, const std::string& title, int seconds,
                        const std::optional<fs::path>& tab = std::nullopt) {
    auto song = library.addAudioFile(mp3(title + ".mp3", seconds));
    if (!song) throw std::runtime_error(song.error().message);
    if (!tab) return *song;
    auto withTab = library.installTab(*tab, *song);
    if (!withTab) throw std::runtime_error(withTab.error().message);
    return *withTab;
}

const char* graphicsApiName(QSGRendererInterface::GraphicsApi api) {
    switch (api) {
    case QSGRendererInterface::Software: return "software";
    case QSGRendererInterface::OpenGL: return "OpenGL";
    case QSGRendererInterface::Vulkan: return "Vulkan";
    default: return "other";
    }
}

}  // namespace

int main(int argc, char** argv) {
    // --display: on the X display, with the scene graph the application picks there; else offscreen.
    std::vector<char*> arguments(argv, argv + argc);
    const bool onDisplay = std::erase_if(arguments, [](const char* a) { return std::string(a) == "--display"; }) > 0;
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    makeHome();
    if (onDisplay) {
        if (!std::getenv("DISPLAY")) {
            fprintf(stderr, "--display needs an X display (run under xvfb-run)\n");
            return 1;
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("QT_QUICK_BACKEND");
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QT_QUICK_BACKEND", "software", 0);
    }
    keepSecretsInMemory();
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QtWebEngineQuick::initialize();
    TimedApplication application(argc, argv);
    timedApplication = &application;
    QGuiApplication::setOrganizationName(QStringLiteral("Harmolade"));
    QGuiApplication::setApplicationName(QStringLiteral("Harmolade"));
    test::DummySoundServer sound(44100);
    if (!sound.running()) {
        fprintf(stderr, "no JACK dummy server: %s\n", qPrintable(sound.output()));
        return 1;
    }
    {
        Settings settings;
        settings.setValue(keys::accountSkippedSignIn, true);
        settings.setValue(keys::playerInstrument, QStringLiteral("guitar"));
    }
    int status = 0;
    try {
        // The song that plays: four minutes of a tone; and two to click on, one with a tab.
        const fs::path guitarPro = fs::path(HARMOLADE_SOURCE_DIR) / "tests" / "fixtures" / "guitar-pro" / "practice-song.gp";
        SongLibrary library(paths::songsRoot());
        const Song playing = songBeforeTheStart(library, "Playing Along", 240);
        const Song withTab = songBeforeTheStart(library, "With Tab", 200, guitarPro);
        const Song withoutTab = songBeforeTheStart(library, "Without Tab", 180);
        Stage made;
        made.playing = playing;
        made.withTab = withTab;
        made.withoutTab = withoutTab;
        stage = &made;
        fprintf(stdout, "platform %s, scene graph %s, %u processors, load average %.2f\n",
                qPrintable(QGuiApplication::platformName()),
                graphicsApiName(made.window->rendererInterface()->graphicsApi()), std::thread::hardware_concurrency(),
                loadAverage());
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        stage = nullptr;
    } catch (const std::exception& failure) {
        fprintf(stderr, "%s\n", failure.what());
        status = 1;
    }
    // As main(): a close stuck in libjack does not hold the end.
    if (!audio::AudioControlThread::settleShared(std::chrono::seconds(2))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
