#pragma once
// Hand-made chord charts for the chord view tests: bars written as lists of chord labels, one per beat.

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <QString>

#include "core/chords/ChordChart.h"

// Texts in failure messages as text rather than bytes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace harmolade::test {

// Bars of beats `beatLength` seconds apart from `start`, each beat's chord given as label text ("C:maj",
// "A:min", "N"); `changes` set where the chord differs from the beat before. C major; the chart ends one
// beat after its last beat.
inline ChordChart chartOf(const std::vector<std::vector<std::string>>& bars, double start = 1.0,
                          double beatLength = 0.5) {
    ChordChart chart;
    for (const auto& bar : bars) {
        const int first = static_cast<int>(chart.beats.size());
        int position = 1;
        for (const std::string& label : bar) {
            const ChordLabel chord = ChordLabel::fromHarte(label).value();
            const bool changes = chart.beats.empty() || chart.beats.back().chord != chord;
            chart.beats.push_back({start + beatLength * static_cast<double>(chart.beats.size()),
                                   static_cast<int>(chart.bars.size()), position++, chord, changes});
        }
        chart.bars.push_back({first, static_cast<int>(chart.beats.size())});
    }
    chart.end = start + beatLength * static_cast<double>(chart.beats.size());
    return chart;
}

// `count` bars of `beats` beats, all of one chord.
inline std::vector<std::vector<std::string>> bars(int count, int beats, const std::string& label = "C:maj") {
    return std::vector<std::vector<std::string>>(static_cast<std::size_t>(count),
                                                 std::vector<std::string>(static_cast<std::size_t>(beats), label));
}

inline ChordLabel chord(const std::string& label) { return ChordLabel::fromHarte(label).value(); }

}  // namespace harmolade::test
