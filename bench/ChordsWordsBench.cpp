// The song screen's words of a 6-minute song (720 beats with a chord change every 2 beats, 600 words,
// 50 edits fetched from other players, 50 of the user's own word fixes): the shown words and their
// chord sheet built afresh (what a change of the words, the fixes, the edits or the chart costs once),
// the same read unchanged (what every other read costs), and a playback tick of the open screen with
// the words part wired and its words shown.
// Report: the time per call, and "frame", its share of a 16.7 ms frame (60 Hz).
// Run by hand: build/bench/bench_chords_words

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include <QGuiApplication>

#include "app/song/chordswords/ChordsWordsRules.h"
#include "app/song/chordswords/SongChordsWords.h"
#include "app/sync/EditSharingSettings.h"
#include "core/WholeFile.h"
#include "core/analysis/SongAnalysis.h"
#include "tests/app/song/FakeEditSharing.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace harmolade;

constexpr double kSeconds = 360;
constexpr double kBeat = 0.5;
constexpr int kWords = 600;
constexpr int kEdits = 50;
constexpr int kOwnFixes = 50;

// The wall time per iteration as a share of a 60 Hz frame.
struct FrameShare {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double of(const benchmark::State& state) const {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return state.iterations() ? elapsed.count() / static_cast<double>(state.iterations()) * 60.0 : 0.0;
    }
};

struct WordsSong {
    test::FakeEditSharing sharing;
    test::SongScreenScene scene;
    std::unique_ptr<SongScreen> screen;
    SongWords record;
    std::vector<SharedEdit> edits;

    WordsSong() {
        scene.settings.setValue(keys::editsShared, QStringLiteral("on"));
        scene.adjustEnv = [this](SongScreenEnv& env) { env.editSharing = &sharing; };
        const Song song = scene.addSong([](Song& s) {
            s.artist = "Mara Vell";
            std::vector<WordFix> fixes;
            for (int i = 0; i < kOwnFixes; ++i) fixes.push_back({1.0 + i * 7 * 0.55, i % 3 == 0 ? "" : "fixed"});
            s.wordFixes = fixes;
        });
        std::vector<double> beats;
        std::vector<double> downbeats;
        for (double t = 0.5; t < kSeconds; t += kBeat) beats.push_back(t);
        for (std::size_t i = 0; i < beats.size(); i += 4) downbeats.push_back(beats[i]);
        const char* labels[] = {"C:maj", "A:min", "F:maj", "G:maj"};
        std::vector<ChordDecoder::Segment> chords;
        for (int i = 0; i * 1.0 < kSeconds; ++i) chords.push_back({i * 1.0, (i + 1) * 1.0, labels[i % 4]});
        scene.writeAnalysis(song, SongAnalysis(beats, downbeats, chords, 0.0));

        record.locale = "en-US";
        for (int i = 0; i < kWords; ++i)
            record.words.push_back({"word" + std::to_string(i), 1.0 + i * 0.55, 1.4 + i * 0.55, 0.8, i % 8 == 0, std::nullopt});
        (void)writeFileAtomically(scene.folderOf(song) / std::string(kWordsFileName), *encodeSongWords(record));
        for (int i = 0; i < kEdits; ++i) {
            const double start = 1.0 + i * 11 * 0.55;
            if (i % 2 == 0) edits.push_back({SharedEdit::Kind::chord, start, start + 1.0, std::string("E:min"), std::nullopt});
            else edits.push_back({i % 4 == 1 ? SharedEdit::Kind::wordRemoved : SharedEdit::Kind::wordChanged, start + 0.05,
                                  start + 0.4, std::nullopt, std::nullopt});
        }

        screen = scene.open(song.id);
        test::SongScreenScene::settle();
        scene.words->update(scene.library->songs());
        sharing.answer(sharing.fetches.size() - 1, edits);
        test::SongScreenScene::settle();
        if (!screen->chordsWords()->shownSheet()) std::abort();  // the fixture did not come together
    }
};

void wordsBuiltAfresh(benchmark::State& state) {
    WordsSong song;
    const ChordChart chart = *song.screen->chordChart();
    const auto& own = song.screen->song().wordFixes;
    const FrameShare share;
    for (auto _ : state) {
        const CommunityEdits community(song.edits, &song.record, 0.15);
        auto words = chordsWords::shownWords(song.record, false, community, own);
        benchmark::DoNotOptimize(ChordSheet(chart, std::move(words)));
    }
    state.counters["frame"] = share.of(state);
    state.counters["lines"] = static_cast<double>(song.screen->chordsWords()->shownSheet()->lines.size());
}
BENCHMARK(wordsBuiltAfresh)->Unit(benchmark::kMicrosecond);

void wordsReadUnchanged(benchmark::State& state) {
    WordsSong song;
    const SongChordsWords& part = *song.screen->chordsWords();
    const FrameShare share;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&part.mergedCommunityEdits());
        benchmark::DoNotOptimize(&part.shownWords());
        benchmark::DoNotOptimize(&part.shownSheet());
    }
    state.counters["frame"] = share.of(state);
}
BENCHMARK(wordsReadUnchanged)->Unit(benchmark::kNanosecond);

void tickWithWordsShown(benchmark::State& state) {
    WordsSong song;
    song.screen->setContentMode(SongContentMode::words);
    const auto& onTime = song.screen->player()->onTime;
    double time = 0;
    const FrameShare share;
    for (auto _ : state) {
        onTime(time);
        time += 1.0 / 60.0;
        if (time > kSeconds) time = 0;
    }
    state.counters["frame"] = share.of(state);
}
BENCHMARK(tickWithWordsShown)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    harmolade::test::isolateUserFolders();
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
