// Cost of the chord sheet view against a 60 Hz frame (16.7 ms), on a sheet of 200 words lines (and its
// chord-only lines) built from a 440-bar chart at 120 bpm with a chord change on every other beat and
// seven words to a line.
//
// tick: one tick of the playback clock as the view's model takes it: the three positions by bisection
// (line, word, the beat the sounding chord began on) and the check against the positions drawn, the
// clock moving on by a sixtieth of a second each time and wrapping round the song.
//
// row: building what one words row shows (pieces, chord names, weights, underlines, the label read
// out) and the map that QML reads, for each row in turn.

#include <string>
#include <vector>

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "app/playback/PlaybackClock.h"
#include "app/words/ChordSheetModel.h"
#include "core/words/ChordSheet.h"

using namespace harmolade;

namespace {

constexpr double kBeat = 0.5;
constexpr int kLines = 200;

ChordChart chart() {
    static const char* pool[] = {"C:maj", "A:min", "F:maj7", "G:7", "E:min7", "D:min7", "G:maj/3", "C:maj/5"};
    ChordChart chart;
    for (int bar = 0; bar < 2 * kLines + 40; ++bar) {
        const int first = static_cast<int>(chart.beats.size());
        for (int position = 1; position <= 4; ++position) {
            const int index = (bar * 2 + (position - 1) / 2) % 8;
            const ChordLabel chord = ChordLabel::fromHarte(pool[index]).value();
            const bool changes = chart.beats.empty() || chart.beats.back().chord != chord;
            chart.beats.push_back({kBeat * static_cast<double>(chart.beats.size()), bar, position, chord, changes});
        }
        chart.bars.push_back({first, static_cast<int>(chart.beats.size())});
    }
    chart.end = kBeat * static_cast<double>(chart.beats.size());
    return chart;
}

// Seven words a line over two bars, a bar of rest after every fourth line.
std::vector<SongWords::Word> words() {
    std::vector<SongWords::Word> list;
    double lineStart = 8 * kBeat;
    for (int line = 0; line < kLines; ++line) {
        for (int w = 0; w < 7; ++w) {
            SongWords::Word word;
            word.text = "word" + std::to_string(w);
            word.start = lineStart + w * kBeat;
            word.end = word.start + 0.8 * kBeat;
            word.confidence = w == 3 ? 0.1 : 0.9;
            word.phraseStart = w == 0;
            list.push_back(word);
        }
        lineStart += (line % 4 == 3 ? 12 : 8) * kBeat;
    }
    return list;
}

const ChordChart& theChart() {
    static const ChordChart c = chart();
    return c;
}

const ChordSheet& theSheet() {
    static const ChordSheet s(theChart(), words());
    return s;
}

void tick(benchmark::State& state) {
    const ChordSheet& sheet = theSheet();
    const ChordChart& chart = theChart();
    const std::vector<int> starts = chordStarts(chart);
    ChordSheetPositions drawn;
    double time = 0;
    int changes = 0;
    for (auto _ : state) {
        time += 1.0 / 60;
        if (time > chart.end) time = 0;
        const ChordSheetPositions now = chordSheetPositions(sheet, chart, starts, time);
        if (!(now == drawn)) {
            drawn = now;
            ++changes;
        }
        benchmark::DoNotOptimize(drawn);
    }
    state.counters["lines"] = static_cast<double>(sheet.lines.size());
    state.counters["changes"] = changes;
}
BENCHMARK(tick);

// The same through the model, as a tick reaches it: the clock's signal, the positions, the check and the
// signals of the positions that changed.
void modelTick(benchmark::State& state) {
    PlaybackClock clock;
    ChordSheetModel model;
    model.setSheet(theSheet());
    model.setChart(theChart());
    model.setClock(&clock);
    model.setPlaying(true);
    double time = 0;
    for (auto _ : state) {
        time += 1.0 / 60;
        if (time > theChart().end) time = 0;
        clock.setTime(time);
    }
}
BENCHMARK(modelTick);

void row(benchmark::State& state) {
    const ChordSheet& sheet = theSheet();
    const ChordSheetSizes sizes = ChordSheetSizes::at(1);
    int line = 0;
    for (auto _ : state) {
        while (sheet.lines[static_cast<std::size_t>(line)].kind != ChordSheet::Line::Kind::words)
            line = (line + 1) % static_cast<int>(sheet.lines.size());
        const QVariantMap map = ChordSheetModel::rowMap(chordSheetRow(sheet, line, theChart().key, false), sizes);
        benchmark::DoNotOptimize(map);
        line = (line + 1) % static_cast<int>(sheet.lines.size());
    }
}
BENCHMARK(row);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
