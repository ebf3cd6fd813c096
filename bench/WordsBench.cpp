// The chord sheet of a six-minute song (720 beats at 120 per minute, 600 words) and the word fixes
// applied to a long transcription (100 fixes on 1,000 words): both run whenever the shown words or
// the chart change, so each must stay well inside one 60 Hz frame (16.7 ms).

#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/words/ChordSheet.h"
#include "core/words/SongWords.h"

namespace {

using namespace harmolade;

// 720 half-second beats in bars of four; a four-chord progression, each chord for one or two bars.
ChordChart sixMinuteChart() {
    const char* progression[] = {"C:maj", "A:min", "F:maj", "G:maj7"};
    std::mt19937 random(7);
    ChordChart chart;
    int chord = 0;
    for (int k = 0; k < 720; ++k) {
        if (k % 4 == 0) chart.bars.push_back({k, k + 4});
        if (k % 8 == 0 || (k % 4 == 2 && random() % 3 == 0)) chord = (chord + 1) % 4;
        const ChordLabel label = *ChordLabel::fromHarte(k < 8 ? "N" : progression[chord]);
        const bool changes = k == 0 || label != chart.beats.back().chord;
        chart.beats.push_back({0.5 * k, k / 4, k % 4 + 1, label, changes});
    }
    chart.end = 360.0;
    return chart;
}

// Sung lines of 6–12 words, 0.3 s each with short gaps; a rest of one or two bars between lines,
// and three eight-bar stretches without words (intro, a break, outro).
std::vector<SongWords::Word> sungWords(int count, double from, double to) {
    std::mt19937 random(11);
    std::vector<SongWords::Word> words;
    double time = from;
    while (static_cast<int>(words.size()) < count) {
        if (time > 150 && time < 166) time = 166;  // the break
        const int length = 6 + static_cast<int>(random() % 7);
        for (int i = 0; i < length && static_cast<int>(words.size()) < count; ++i) {
            const bool last = i + 1 == length;
            words.push_back({last ? "line," : "word", time, time + 0.3, 0.8, i == 0, std::nullopt});
            time += 0.3 + 0.05 + 0.05 * static_cast<double>(random() % 3);
        }
        time += 2.0 * static_cast<double>(1 + random() % 2);
    }
    // Spread them evenly over the sung stretch of the song.
    const double scale = (to - from) / (words.back().end - from);
    for (auto& w : words) {
        w.start = from + (w.start - from) * scale;
        w.end = from + (w.end - from) * scale;
    }
    return words;
}

void BM_ChordSheetSixMinutes(benchmark::State& state) {
    const ChordChart chart = sixMinuteChart();
    const std::vector<SongWords::Word> words = sungWords(600, 16.0, 344.0);
    std::size_t lines = 0;
    for (auto _ : state) {
        ChordSheet sheet(chart, words);
        lines = sheet.lines.size();
        benchmark::DoNotOptimize(sheet);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ChordSheetSixMinutes)->Unit(benchmark::kMicrosecond);

void BM_ApplyHundredFixesToThousandWords(benchmark::State& state) {
    SongWords words;
    words.locale = "en-US";
    words.words = sungWords(1000, 5.0, 600.0);
    std::vector<WordFix> fixes;
    for (int i = 0; i < 100; ++i) {
        const auto& target = words.words[static_cast<std::size_t>(i * 10 + 3)];
        fixes.push_back({target.start, i % 10 == 0 ? " " : "  fixed \n"});
    }
    for (auto _ : state) benchmark::DoNotOptimize(words.applying(fixes));
}
BENCHMARK(BM_ApplyHundredFixesToThousandWords)->Unit(benchmark::kMicrosecond);

// What the sheet view asks on every clock tick.
void BM_CurrentLineAndWord(benchmark::State& state) {
    const ChordSheet sheet(sixMinuteChart(), sungWords(600, 16.0, 344.0));
    double time = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sheet.line(time));
        benchmark::DoNotOptimize(sheet.word(time));
        time = time > 360 ? 0 : time + 0.0167;
    }
}
BENCHMARK(BM_CurrentLineAndWord);

}  // namespace
