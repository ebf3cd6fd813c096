// Cost of the sync editor's picture of a recording against the song's length.
//
// load: Waveform::load of a generated stereo song (44.1 kHz; chords and drum-like bursts on a beat of
// 0.3 s) of 1, 2.5, 5 and 10 minutes, as a float CAF stem and as an AAC .m4a recording. Reports the
// time per second of audio and the peak memory: the heap through the global allocation functions,
// and the peak resident size of a child process that does only the load (minus that of an idle one).
//
// paint: one paint of the sync strip into a 1400 × 150 point image over the loaded 1- and 10-minute
// songs, with a bar handle per bar (50 and 500 bars), four beats a bar, a sync point on every bar and
// every 20th bar pinned, at 120 and 15 points per second, in view at the song's start, middle and end.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "CountedHeap.h"
#include "PeakMemory.h"
#include "WorkFolder.h"
#include "app/alignment/SyncStripPainter.h"
#include "app/shell/Theme.h"
#include "core/alignment/Waveform.h"
#include "core/audio/StemFile.h"

using namespace harmolade;

namespace {

constexpr double kRate = 44100;
constexpr double kBeat = 0.3;  // 200 beats per minute: 50 bars of 4/4 a minute

double minutesOf(const benchmark::State& state) { return static_cast<double>(state.range(0)) / 10; }

// The generated song of `minutes`, written once as a stereo float CAF (and, when asked, an .m4a).
std::filesystem::path songFile(double minutes, bool m4a) {
    static std::map<double, std::filesystem::path> written;
    auto it = written.find(minutes);
    if (it == written.end()) {
        const auto path = bench::workFolder() / ("song-" + std::to_string(minutes) + ".caf");
        auto writer = StemFileWriter::create(path, StemFormat{kRate, 2});
        if (!writer) std::abort();
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-1.0F, 1.0F);
        const auto frames = static_cast<std::int64_t>(minutes * 60 * kRate);
        std::vector<float> block;
        for (std::int64_t first = 0; first < frames; first += 44100) {
            const std::int64_t n = std::min<std::int64_t>(44100, frames - first);
            block.assign(static_cast<std::size_t>(2 * n), 0.0F);
            for (std::int64_t i = 0; i < n; ++i) {
                const double t = static_cast<double>(first + i) / kRate;
                const double since = std::fmod(t, kBeat);
                const double chord = std::sin(2 * std::numbers::pi * 196 * t) + std::sin(2 * std::numbers::pi * 247 * t);
                const auto left = static_cast<float>(0.2 * std::exp(-since / 0.15) * chord) +
                                  0.3F * static_cast<float>(std::exp(-since / 0.03)) * noise(random);
                block[static_cast<std::size_t>(2 * i)] = left;
                block[static_cast<std::size_t>(2 * i + 1)] = 0.8F * left + 0.001F * noise(random);
            }
            if (!writer->appendInterleaved(block)) std::abort();
        }
        if (!writer->finish()) std::abort();
        it = written.emplace(minutes, path).first;
    }
    if (!m4a) return it->second;
    auto encoded = it->second;
    encoded.replace_extension(".m4a");
    if (!std::filesystem::exists(encoded)) {
        const std::string command = "ffmpeg -nostdin -v error -y -i '" + it->second.string() + "' -c:a aac -b:a 256k '" +
                                    encoded.string() + "'";
        if (std::system(command.c_str()) != 0) std::abort();
    }
    return encoded;
}

void load(benchmark::State& state, bool m4a) {
    const double seconds = minutesOf(state) * 60;
    const auto file = songFile(minutesOf(state), m4a);
    std::size_t heap = 0;
    for (auto _ : state) {
        const bench::HeapPeak heapPeak;
        auto waveform = Waveform::load({file});
        if (!waveform) std::abort();
        benchmark::DoNotOptimize(waveform);
        heap = std::max(heap, heapPeak.peakBytes());
    }
    const double idle = bench::peakMiBOf([] { return true; });
    const double resident = bench::peakMiBOf([&] { return Waveform::load({file}).has_value(); });
    state.counters["audio_s"] = seconds;
    state.counters["heap_MB"] = static_cast<double>(heap) / 1e6;
    state.counters["rss_extra_MiB"] = resident - idle;
    state.counters["per_audio_s"] = benchmark::Counter(seconds * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const Waveform& loaded(double minutes) {
    static std::map<double, Waveform> waveforms;
    if (auto it = waveforms.find(minutes); it != waveforms.end()) return it->second;
    return waveforms.emplace(minutes, *Waveform::load({songFile(minutes, false)})).first->second;
}

// The strip over the song of `minutes`: a bar handle on every bar, a sync point on every bar (the tab
// 0.8 s ahead, slightly uneven so that every segment has its own slope), every 20th bar pinned.
SyncStrip stripOver(double minutes) {
    SyncStrip strip;
    strip.waveform = std::make_shared<const Waveform>(loaded(minutes));
    const auto bars = static_cast<int>(minutes * 50);
    std::vector<SyncPoint> points;
    for (int bar = 0; bar < bars; ++bar) {
        const double tab = bar * 4 * kBeat;
        points.push_back(SyncPoint::make(tab + 0.8 + 0.002 * (bar % 3), tab, std::nullopt, bar % 20 != 0));
        strip.handles.push_back(Handle{tab, bar, bar % 20 == 0});
        for (int b = 0; b < 4; ++b) strip.beats.push_back(tab + b * kBeat);
    }
    strip.map = TabTimeMap(points, 0);
    strip.selected = strip.handles[static_cast<std::size_t>(bars / 2 + 1)].tabTime;
    return strip;
}

void paint(benchmark::State& state) {
    const double minutes = minutesOf(state);
    SyncStrip strip = stripOver(minutes);
    strip.pointsPerSecond = static_cast<double>(state.range(1));
    const double width = 1400;
    const double visible = width / strip.pointsPerSecond;
    const double where = static_cast<double>(state.range(2)) / 2;  // 0 start, 0.5 middle, 1 end
    strip.viewStart = where * (minutes * 60 - visible);
    strip.clockTime = strip.viewStart + visible / 3;
    const auto colors = SyncStripColors::from(Theme::current(), Theme::current().stems.at("guitar"));
    const int scale = static_cast<int>(state.range(3));
    QImage image(static_cast<int>(width) * scale, 150 * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    SyncStripPainter painter;
    for (auto _ : state) {
        std::memset(image.bits(), 0, static_cast<std::size_t>(image.sizeInBytes()));
        QPainter p(&image);
        painter.paint(p, strip, QSizeF(width, 150), colors);
    }
    state.counters["bars"] = static_cast<double>(strip.handles.size());
}

#define LENGTHS Arg(10)->Arg(25)->Arg(50)->Arg(100)
BENCHMARK_CAPTURE(load, caf, false)->LENGTHS->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(load, m4a, true)->LENGTHS->Unit(benchmark::kMillisecond)->Iterations(3);
// minutes × 10, points per second, where (0 start, 1 middle, 2 end), device pixel ratio.
BENCHMARK(paint)
    ->ArgsProduct({{10, 100}, {120, 15}, {0, 1, 2}, {1}})
    ->ArgsProduct({{100}, {120, 15}, {1}, {2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
