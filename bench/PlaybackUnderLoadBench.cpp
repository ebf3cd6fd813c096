// Playback under load: the real engine (the stem player on the sound device output, as main() makes it)
// on a JACK server with its dummy driver, started as the sound-server tests start one; six stems; a
// recorder client on the player's left output port. Each action's frame is taken on the server's
// clock, and the recording says how long the output stayed silent after it.
//
// Cases, at each load:
// - fresh start: a new load, a second to settle, Play (and Play with a count-in): the baseline;
// - seek paused: pause, seek, Play; seek playing: a seek while playing;
// - count-in: after a paused seek, Play with a count-in of 4 beats of 0.5 s: the gap between the last
//   click and the music, against the fresh start's;
// - one-bar loop (2 s of song) at 100 %, and at 75 % with the pitch 2 half steps up, each also with the
//   window thread held for a second at a time (a long layout, a busy machine): the longest silence in the
//   loop's run and the seconds of it heard outside the loop's bar. One stem sounds a tone of its own in
//   each bar, and every quarter second of the recording is matched against the bars' tones.
// Loads: N threads of busy arithmetic at normal priority in this process (N = 0, nproc, 2 × nproc),
// and, separately, a stand-in for a separation: a job on the application's long-work pool that keeps
// nproc threads of its own busy, as the separator's inference threads do.
// Silence: runs of at least 64 frames below -80 dBFS (a sine's zero crossing is shorter); frames the
// recorder missed count as silent and are reported as "unrec".
// Restarts of the output (its JACK client closed and a new one made) are counted from the log line the
// output writes, and from the recorder's connections to a new client.
// The server runs real-time, as a user's does (where the system grants it; the table's heading says
// whether it did); --no-realtime-server runs it without, as for a user not allowed real-time scheduling.
// Run by hand: build/bench/bench_playback_under_load [--no-realtime-server] [--quick | --level i] (--quick:
// loads 0 and 2 × nproc only; --level: the i-th load alone). HARMOLADE_BENCH_TRACE=1 reports each loop
// restart on stderr.

#include <sched.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/playback/StemPlayer.h"
#include "app/playback/engine/DeviceOutput.h"
#include "app/playback/engine/JackOutput.h"
#include "app/shell/LongWork.h"
#include "bench/BusyThreads.h"
#include "bench/WorkFolder.h"
#include "core/audio/StemFile.h"
#include "tests/support/BarTones.h"
#include "tests/support/DummySoundServer.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace harmolade;
namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr double kStemSeconds = 10;
constexpr int kStems = 6;
constexpr float kSilent = 1e-4F;        // -80 dBFS
constexpr std::int64_t kShortestRun = 64;
constexpr const char* kPlayerPort = "^harmolade[^:]*:out_1$";

// The bar marker: stem 0 sounds a tone of its own in each 2-s bar, above every tone of the other stems.
const test::BarTones kBars{2.0, {1000, 1150, 1300, 1450, 1600}};

// Six stems that never fall silent: the bar marker, and five chords of sines with some noise.
std::map<std::string, fs::path> makeStems(const fs::path& folder) {
    std::map<std::string, fs::path> files;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.02F, 0.02F);
    const auto frames = static_cast<std::int64_t>(kStemSeconds * kRate);
    std::vector<float> samples(static_cast<std::size_t>(2 * frames));
    test::writeBarToneStem(folder / "stem0.caf", kBars, kStemSeconds, 0.1F);
    files.emplace("stem0", folder / "stem0.caf");
    for (int s = 1; s < kStems; ++s) {
        const double base = 110.0 * s;
        for (std::int64_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double value = 0.08 * (std::sin(2 * std::numbers::pi * base * t) + std::sin(2 * std::numbers::pi * base * 1.5 * t));
            samples[static_cast<std::size_t>(2 * i)] = static_cast<float>(value) + noise(random);
            samples[static_cast<std::size_t>(2 * i + 1)] = static_cast<float>(value) + noise(random);
        }
        const auto path = folder / ("stem" + std::to_string(s) + ".caf");
        auto writer = StemFileWriter::create(path);
        if (!writer || !writer->appendInterleaved(samples).ok() || !writer->finish().ok()) std::abort();
        files.emplace("stem" + std::to_string(s), path);
    }
    return files;
}

void spin(double seconds) { test::spinEvents(std::chrono::milliseconds(static_cast<long>(seconds * 1000))); }

// The threads of process `pid` that run real-time, as "name/priority".
std::string realTimeThreads(long pid) {
    std::string found;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const auto tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
        const int policy = sched_getscheduler(tid);
        sched_param param{};
        if ((policy != SCHED_FIFO && policy != SCHED_RR) || sched_getparam(tid, &param) != 0) continue;
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        found += (found.empty() ? "" : " ") + name + "/" + std::to_string(param.sched_priority);
    }
    return found.empty() ? "none" : found;
}

double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

// The load: busy threads of this process, or a long-work job that keeps threads of its own busy.
class Load {
public:
    void busyThreads(int count) { busy_ = std::make_unique<harmolade::bench::BusyThreads>(count); }
    void separationStandIn(int threads) {
        running_ = 1;
        startLongWork([this, threads] {
            std::vector<std::thread> inner;
            for (int i = 0; i < threads; ++i) inner.emplace_back([this] { harmolade::bench::busyArithmetic(stop_); });
            for (auto& t : inner) t.join();
            running_ = 0;
        });
    }
    ~Load() {
        stop_ = true;
        busy_.reset();
        while (running_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> running_{0};
    std::unique_ptr<harmolade::bench::BusyThreads> busy_;
};

struct Stats {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double mean() const {
        if (values.empty()) return NAN;
        double s = 0;
        for (double v : values) s += v;
        return s / static_cast<double>(values.size());
    }
    double max() const { return values.empty() ? NAN : *std::max_element(values.begin(), values.end()); }
};

class Bench {
public:
    Bench(std::map<std::string, fs::path> stems, test::JackRecorder& recorder)
        : stems_(std::move(stems)), recorder_(recorder), player_(std::make_unique<audio::DeviceOutput>()) {
        player_.countIn = [](double) { return StemPlayer::CountIn{4, 0.5}; };
        player_.onLoopRestart = [this] {
            restarts_.push_back(recorder_.frameNow());
            if (std::getenv("HARMOLADE_BENCH_TRACE"))
                std::fprintf(stderr, "restart at %u: postponed %llu, earliest start %.3f s ahead, jumps %.3f s\n",
                             restarts_.back(), static_cast<unsigned long long>(player_.engine().postponedStarts()),
                             player_.engine().earliestStart() - player_.engine().hostTime(),
                             player_.engine().outputClockJumpSeconds());
        };
    }

    bool freshLoad() {
        player_.setLoop(std::nullopt);
        player_.setRate(1.0F);
        player_.setSemitones(0);
        if (!player_.load(stems_).ok()) return false;
        if (!recorder_.connectFrom(kPlayerPort)) return false;
        spin(1.0);
        return true;
    }

    // Silence from `from` on (up to `to`): up to the first sound when the output is silent there, else
    // the first silent run that begins within half a second.
    double silenceAfter(std::uint32_t from, std::uint32_t to) {
        const auto s = recorder_.samples(from, to);
        std::int64_t i = 0;
        const auto n = static_cast<std::int64_t>(s.size());
        if (n == 0) return NAN;
        if (!silentAt(s, 0)) {
            const std::int64_t limit = std::min<std::int64_t>(n, kRate / 2);
            for (; i < limit; ++i)
                if (silentAt(s, i) && runFrom(s, i) >= kShortestRun) break;
            if (i >= limit) return 0;
        }
        return static_cast<double>(runFrom(s, i)) / kRate;
    }

    // The gap between the 4th sound (the last count-in click) and the next one (the music).
    double countInGap(std::uint32_t from, std::uint32_t to) {
        const auto s = recorder_.samples(from, to);
        const auto n = static_cast<std::int64_t>(s.size());
        int sounds = 0;
        for (std::int64_t i = 0; i < n;) {
            if (silentAt(s, i)) {
                const auto run = runFrom(s, i);
                if (sounds == 4 && run >= kShortestRun) return static_cast<double>(run) / kRate;
                i += std::max<std::int64_t>(run, 1);
            } else {
                ++sounds;
                while (i < n && !(silentAt(s, i) && runFrom(s, i) >= kShortestRun)) ++i;
            }
        }
        return NAN;
    }

    double unrecordedFraction(std::uint32_t from, std::uint32_t to) {
        const auto s = recorder_.samples(from, to);
        const auto missing = std::count_if(s.begin(), s.end(), [](float v) { return std::isnan(v); });
        return s.empty() ? 0 : static_cast<double>(missing) / static_cast<double>(s.size());
    }

    // A loop's run: seconds heard outside its bar, the longest silence and the passes made.
    struct LoopRun {
        double outside = 0;
        double longestSilence = 0;
        int passes = 0;
    };

    // Quarter seconds of [from, to) in which the bar marker's strongest tone is another bar's than `bar`.
    double outsideSeconds(std::uint32_t from, std::uint32_t to, int bar, int semitones) {
        const auto s = recorder_.samples(from, to);
        const std::size_t window = kRate / 4;
        double outside = 0;
        for (std::size_t at = 0; at + window <= s.size(); at += window) {
            const auto heard = test::barHeard(s, kBars, semitones, at, at + window, 0.01, kRate);
            if (heard && *heard != bar) outside += 0.25;
        }
        return outside;
    }

    // The longest run of recorded silence: frames the recorder missed (its own late cycles on a busy
    // machine) end a run rather than lengthen it, so that only what the player sent is measured.
    double longestSilence(std::uint32_t from, std::uint32_t to) {
        const auto s = recorder_.samples(from, to);
        std::int64_t longest = 0;
        std::int64_t run = 0;
        for (const float v : s) {
            run = !std::isnan(v) && std::abs(v) < kSilent ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return static_cast<double>(longest) / kRate;
    }

    struct Row {
        Stats fresh, freshCountIn, seekPaused, seekPlaying, countIn;
        LoopRun loop100, loop75, held100, held75;
        double lateRender = 0;
        double unrecorded = 0;
        double load = 0;
        int passes = 0;
        int outputRestarts = 0;
        std::uint64_t xruns = 0;
        std::uint64_t jumps = 0;
        double jumpSeconds = 0;
    };

    Row run() {
        Row row;
        // The output restarts on its own when the server stopped calling it for a while (a busy
        // machine): the recorder follows the player's new client.
        QTimer follow;
        QObject::connect(&follow, &QTimer::timeout, [this] { recorder_.connectFrom(kPlayerPort, std::chrono::milliseconds(0)); });
        follow.start(100);
        if (!freshLoad()) std::abort();
        const auto clientsBefore = audio::JackOutput::clientsOpened();  // the player's first is made now
        const auto xrunsBefore = recorder_.xruns();
        enum class Kind { Fresh, FreshCountIn, SeekPaused, SeekPlaying, CountIn };
        struct Action {
            Kind kind;
            std::uint32_t frame;
        };
        std::vector<Action> actions;
        auto act = [&](Kind kind) { actions.push_back({kind, recorder_.frameNow()}); };
        const auto began = recorder_.frameNow();
        for (int k = 0; k < 2; ++k) {
            if (!freshLoad()) std::abort();
            act(Kind::Fresh);
            player_.play();
            spin(1.0);
            if (!freshLoad()) std::abort();
            act(Kind::FreshCountIn);
            player_.play(true);
            spin(3.5);
        }
        player_.pause();

        const double positions[] = {1.0, 5.0, 3.0, 7.0, 2.0};
        for (double t : positions) {
            player_.pause();
            player_.seek(t);
            spin(0.3);
            act(Kind::SeekPaused);
            player_.play();
            spin(1.2);
        }
        for (double t : positions) {
            act(Kind::SeekPlaying);
            player_.seek(t);
            spin(1.0);
        }
        for (int k = 0; k < 3; ++k) {
            player_.pause();
            player_.seek(positions[k]);
            spin(0.3);
            act(Kind::CountIn);
            player_.play(true);
            spin(3.5);
        }
        player_.pause();
        const auto actionsEnded = recorder_.frameNow();

        // One render held back 0.3 s while playing, as when the system keeps the render thread from
        // running: the longest silence in the three seconds after it (the hold itself, and whatever the
        // output does about it).
        player_.seek(1.0);
        player_.play();
        spin(1.0);
        const auto lateFrom = recorder_.frameNow();
        player_.engine().delayNextRender(std::chrono::milliseconds(300));
        spin(3.0);
        const auto lateTo = recorder_.frameNow();
        player_.pause();
        waitRecorded(lateTo);
        row.lateRender = longestSilence(lateFrom, lateTo);

        // A one-bar loop of bar 1 (2 to 4 s) for `passes` passes, the window thread held for a second every
        // 1.5 s when `hold`; what was heard from the first pass's start to the pause.
        auto loop = [&](float rate, int semitones, bool hold) {
            player_.setRate(rate);
            player_.setSemitones(semitones);
            const auto countIn = std::move(player_.countIn);
            player_.countIn = nullptr;  // each pass restarts at once
            player_.setLoop(StemPlayer::LoopRange{2.0, 4.0});
            player_.seek(2.0);
            spin(0.3);
            restarts_.clear();
            QTimer holder;
            QObject::connect(&holder, &QTimer::timeout, [] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
            const auto from = recorder_.frameNow() + static_cast<std::uint32_t>(0.2 * kRate);  // after the start
            player_.play();
            if (hold) holder.start(1500);
            spin(7 * 2.0 / rate);
            holder.stop();
            const auto to = recorder_.frameNow();
            player_.pause();
            player_.setLoop(std::nullopt);
            player_.countIn = countIn;
            waitRecorded(to);
            LoopRun run;
            run.outside = outsideSeconds(from, to, 1, semitones);
            run.longestSilence = longestSilence(from, to);
            run.passes = static_cast<int>(restarts_.size());
            return run;
        };
        row.loop100 = loop(1.0F, 0, false);
        row.loop75 = loop(0.75F, 2, false);
        row.held100 = loop(1.0F, 0, true);
        row.held75 = loop(0.75F, 2, true);
        player_.setRate(1.0F);
        player_.setSemitones(0);
        const auto ended = recorder_.frameNow();
        waitRecorded(ended);

        for (std::size_t i = 0; i < actions.size(); ++i) {
            const auto to = i + 1 < actions.size() ? actions[i + 1].frame : actionsEnded;
            const auto& a = actions[i];
            switch (a.kind) {
                case Kind::Fresh: row.fresh.add(silenceAfter(a.frame, to)); break;
                case Kind::FreshCountIn: row.freshCountIn.add(countInGap(a.frame, to)); break;
                case Kind::SeekPaused: row.seekPaused.add(silenceAfter(a.frame, to)); break;
                case Kind::SeekPlaying: row.seekPlaying.add(silenceAfter(a.frame, to)); break;
                case Kind::CountIn: row.countIn.add(countInGap(a.frame, to)); break;
            }
        }
        row.passes = std::min({row.loop100.passes, row.loop75.passes, row.held100.passes, row.held75.passes});
        row.unrecorded = unrecordedFraction(began, ended);
        row.load = loadAverage();
        // A fresh load takes over the client the last one let go: every new client is a restart.
        row.outputRestarts = static_cast<int>(audio::JackOutput::clientsOpened() - clientsBefore);
        row.jumps = player_.engine().outputClockJumps();
        row.xruns = recorder_.xruns() - xrunsBefore;
        row.jumpSeconds = player_.engine().outputClockJumpSeconds();
        return row;
    }

private:
    static bool silentAt(const std::vector<float>& s, std::int64_t i) {
        const float v = s[static_cast<std::size_t>(i)];
        return std::isnan(v) || std::abs(v) < kSilent;
    }
    static std::int64_t runFrom(const std::vector<float>& s, std::int64_t i) {
        std::int64_t j = i;
        while (j < static_cast<std::int64_t>(s.size()) && silentAt(s, j)) ++j;
        return j - i;
    }
    void waitRecorded(std::uint32_t frame) {
        test::waitUntil([&] { return recorder_.reached(frame); }, std::chrono::seconds(60));
    }

    std::map<std::string, fs::path> stems_;
    test::JackRecorder& recorder_;
    StemPlayer player_;
    std::vector<std::uint32_t> restarts_;
};

void printRow(const char* name, const Bench::Row& r) {
    const double fresh = r.fresh.mean();
    const double freshGap = r.freshCountIn.mean();
    const auto loop = [](const Bench::LoopRun& l) { std::printf(" | %4.2f %5.3f", l.outside, l.longestSilence); };
    std::printf("%-22s %5.1f | %6.3f %6.3f | %6.3f %6.3f | %6.3f %6.3f | %6.3f %6.3f", name, r.load, fresh, freshGap,
                r.seekPaused.mean() - fresh, r.seekPaused.max() - fresh, r.seekPlaying.mean(), r.seekPlaying.max(),
                r.countIn.mean() - freshGap, r.countIn.max() - freshGap);
    loop(r.loop100);
    loop(r.loop75);
    loop(r.held100);
    loop(r.held75);
    std::printf(" | %5.3f | %5.3f %4d %6.2f %3d %4d %3d\n", r.lateRender, r.unrecorded, static_cast<int>(r.jumps), r.jumpSeconds, r.outputRestarts,
                static_cast<int>(r.xruns), r.passes);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool realTimeServer = std::erase(args, "--no-realtime-server") == 0;
    const bool quick = !args.empty() && args[0] == "--quick";
    const int only = args.size() > 1 && args[0] == "--level" ? std::atoi(args[1].c_str()) : -1;
    harmolade::bench::workFolder();
    QCoreApplication app(argc, argv);
    test::DummySoundServer server(kRate, {}, {}, realTimeServer);
    if (!server.running()) {
        std::fprintf(stderr, "no JACK server: %s\n", server.output().toStdString().c_str());
        return 1;
    }
    const auto folder = harmolade::bench::workFolder() / "stems";
    fs::create_directories(folder);
    const auto stems = makeStems(folder);
    const int cores = static_cast<int>(std::thread::hardware_concurrency());

    std::printf("Seconds. fresh: silence after Play from a fresh load; gap: between the last count-in click and the\n"
                "music on a fresh load. seek paused / seek playing / count-in: mean and max over 5, 5, 3, less the fresh\n"
                "start's (seek playing: raw). loop (a one-bar loop for seven passes; held: the window thread held for 1 s\n"
                "every 1.5 s): out = seconds heard outside the loop's bar, sil = the longest recorded silence. load: 1-min load\n"
                "average. jump: times the server moved the player's clock on past cycles its render missed, and their\n"
                "seconds. rst: times the output restarted on its own (a new JACK client). xrun: cycles the server\n"
                "reported late (a client or the server itself). pass: the fewest restarts heard in a loop's run. late: the\n"
                "longest silence in the 3 s after one render held back 0.3 s.\n"
                "Server: %s\n", realTimeServer ? "real-time where granted" : "not real-time");
    std::printf("%-22s %5s | %13s | %13s | %13s | %13s | %10s | %10s | %10s | %10s | %5s | %5s %4s %6s %3s %4s %3s\n", "load",
                "avg", "fresh   gap", "seek paused", "seek playing", "count-in", "loop 100%", "loop 75+2", "held 100%",
                "held 75+2", "late", "unrec", "jump", "jump s", "rst", "xrun", "pass");
    struct Level {
        std::string name;
        int busy;
        bool separation;
    };
    std::vector<Level> levels;
    levels.push_back({"0 busy threads", 0, false});
    if (!quick) levels.push_back({std::to_string(cores) + " busy threads", cores, false});
    levels.push_back({std::to_string(2 * cores) + " busy threads", 2 * cores, false});
    if (!quick) levels.push_back({"separation stand-in", 0, true});
    for (std::size_t index = 0; index < levels.size(); ++index) {
        if (only >= 0 && static_cast<std::size_t>(only) != index) continue;
        const auto& level = levels[index];
        test::JackRecorder recorder(200);
        if (!recorder.ok()) return 1;
        Bench bench(stems, recorder);
        Bench::Row row;
        {
            Load load;
            load.busyThreads(level.busy);
            if (level.separation) load.separationStandIn(cores);
            spin(2.0);
            row = bench.run();
        }
        printRow(level.name.c_str(), row);
        if (index == 0 || only >= 0)
            std::printf("  real-time threads: server %s; player %s\n", realTimeThreads(server.pid()).c_str(),
                        realTimeThreads(::getpid()).c_str());
    }
    return 0;
}
