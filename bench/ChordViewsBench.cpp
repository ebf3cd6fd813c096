// Cost of the chord views against a 60 Hz frame (16.7 ms).
//
// fitting: GridLayout::fitting over a 300-bar chart (1,200 beats, a chord change about every two
// beats over 16 different chords), at 900 points wide, measuring names through a fresh semibold
// measure as every rebuild of the grid does, and again with the measure's widths already known.
//
// lanePaint: one frame of the chord lane's strip at 1,200 × 60 points into an image, at device pixel
// ratio 1 and 2, the position moving on by a sixtieth of a second of a 120 bpm song each frame: the
// model's draw operations with their name widths, then the painting.

#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "app/shell/Theme.h"
#include "app/words/ChordGridLayout.h"
#include "app/words/ChordLaneModel.h"
#include "app/words/ChordLanePainter.h"
#include "app/words/ChordNameText.h"

using namespace harmolade;

namespace {

// 300 bars of 4 beats at 120 bpm; chords from a pool of 16, changing on beats 1 and 3 of most bars.
ChordChart longChart() {
    static const char* pool[] = {"C:maj",     "A:min",   "F:maj7",      "G:7",   "E:min7",  "D:min7",
                                 "G:maj/3",   "C:maj/5", "B:hdim7",     "E:7",   "A:min7",  "F:maj",
                                 "D:sus4",    "G:sus4(b7)", "Bb:maj",   "N"};
    ChordChart chart;
    int index = 0;
    for (int bar = 0; bar < 300; ++bar) {
        const int first = static_cast<int>(chart.beats.size());
        for (int position = 1; position <= 4; ++position) {
            if (position == 1 || (position == 3 && bar % 3 != 0)) index = (index * 7 + 3) % 16;
            const ChordLabel chord = ChordLabel::fromHarte(pool[index]).value();
            const bool changes = chart.beats.empty() || chart.beats.back().chord != chord;
            chart.beats.push_back({0.5 * static_cast<double>(chart.beats.size()), bar, position, chord, changes});
        }
        chart.bars.push_back({first, static_cast<int>(chart.beats.size())});
    }
    chart.end = 0.5 * static_cast<double>(chart.beats.size());
    return chart;
}

void fitting(benchmark::State& state) {
    const ChordChart chart = longChart();
    const bool warm = state.range(0) != 0;
    ChordNameMeasure kept(17, chart.key, true);
    for (auto _ : state) {
        if (warm) {
            benchmark::DoNotOptimize(GridLayout::fitting(chart, 17, 1, 900, std::ref(kept)));
        } else {
            ChordNameMeasure measure(17, chart.key, true);
            benchmark::DoNotOptimize(GridLayout::fitting(chart, 17, 1, 900, std::ref(measure)));
        }
    }
}
BENCHMARK(fitting)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void lanePaint(benchmark::State& state) {
    const qreal ratio = static_cast<qreal>(state.range(0));
    const ChordChart chart = longChart();
    PlaybackClock clock;
    ChordLaneModel lane;
    lane.setChart(chart);
    lane.setClock(&clock);
    lane.setSimple(false);
    QImage image(static_cast<int>(1200 * ratio), static_cast<int>(60 * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    const ChordLaneColors colors = ChordLaneColors::from(Theme::current());
    double time = 30;
    for (auto _ : state) {
        time += 1.0 / 60;
        if (time > chart.end - 10) time = 30;
        clock.setTime(time);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const auto operations = lane.operations(1200, 60);
        paintChordLane(painter, operations, [&](int beat) { return lane.nameText(beat); }, lane.nameFonts(), colors);
    }
}
BENCHMARK(lanePaint)->ArgName("ratio")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
