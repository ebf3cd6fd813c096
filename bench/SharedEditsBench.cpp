// Shared edits of a long song: merging 2,000 received edits into 5,000 transcribed words (the song
// screen does it once when a song opens; each word edit scans the words), and the upload list made
// from 1,000 fixes (made again on every change of the fixes). Both run on the main thread, so each
// should stay well inside one 60 Hz frame (16.7 ms).

#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/edits/CommunityEdits.h"
#include "core/edits/SharedEdit.h"

namespace {

using namespace harmolade;

// `count` words of 0.3 s, 0.4 s apart.
SongWords manyWords(int count) {
    SongWords words;
    for (int i = 0; i < count; ++i) {
        const double start = 10.0 + 0.4 * i;
        words.words.push_back({"word", start, start + 0.3, 0.9, i % 8 == 0, std::nullopt});
    }
    return words;
}

void BM_MergeTwoThousandEditsIntoFiveThousandWords(benchmark::State& state) {
    const SongWords words = manyWords(5000);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> time(0.0, 2100.0);
    std::vector<SharedEdit> edits;
    for (int i = 0; i < 2000; ++i) {
        const double start = time(random);
        const auto kind = i % 10 == 0 ? SharedEdit::Kind::chord
                                      : (i % 2 == 0 ? SharedEdit::Kind::wordRemoved : SharedEdit::Kind::wordChanged);
        edits.push_back({kind, start, start + 0.5, kind == SharedEdit::Kind::chord ? std::optional<std::string>("C:maj")
                                                                                   : std::nullopt,
                         std::nullopt});
    }
    for (auto _ : state) {
        const CommunityEdits merged(edits, &words, 0.15);
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(BM_MergeTwoThousandEditsIntoFiveThousandWords)->Unit(benchmark::kMillisecond);

void BM_ListOfAThousandFixes(benchmark::State& state) {
    const SongWords words = manyWords(5000);
    std::vector<ChordFix> chordFixes;
    std::vector<WordFix> wordFixes;
    for (int i = 0; i < 500; ++i) {
        chordFixes.push_back({2.0 * (499 - i), 2.0 * (499 - i) + 2.0, "G:maj"});  // in reverse, to be sorted
        wordFixes.push_back({words.words[static_cast<std::size_t>(i) * 10].start, i % 2 == 0 ? "" : " fixed "});
    }
    for (auto _ : state) {
        const std::vector<SharedEdit> edits = SharedEdit::list(chordFixes, wordFixes, &words);
        benchmark::DoNotOptimize(edits.data());
    }
}
BENCHMARK(BM_ListOfAThousandFixes)->Unit(benchmark::kMicrosecond);

}  // namespace
