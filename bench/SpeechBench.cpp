// The transcription pass with the PocketSphinx engine over three minutes of spoken sentences (espeak-ng,
// each followed by a second of silence, repeated), written as a vocals stem: CPU seconds per second of
// audio on the one thread a pass uses, and the pass's peak memory.
// Run by hand: build/bench/bench_speech

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/words/PocketSphinxEngine.h"
#include "app/words/SpeechPass.h"
#include "bench/PeakMemory.h"
#include "bench/WorkFolder.h"
#include "tests/app/words/SpokenAudio.h"

namespace {

using namespace harmolade;
using bench::peakMiBOf;
using bench::workFolder;

// 14 rounds of the four sentences: a little over 180 s with a second's pause after each.
test::SpokenFile spokenRounds(double pause, const char* name) {
    std::vector<std::string> sentences;
    while (sentences.size() < 56) {
        for (const auto& sentence : test::everydaySentences()) sentences.push_back(sentence);
    }
    return test::speak(workFolder() / name, sentences, test::SpokenFormat::stem, pause);
}

const test::SpokenFile& threeMinutes() {
    static const test::SpokenFile file = spokenRounds(1.0, "vocals.caf");
    return file;
}

// The same sentences without pauses: the voice detector hears no silence, so the whole file is one
// utterance, the recogniser's worst case for memory.
const test::SpokenFile& withoutPauses() {
    static const test::SpokenFile file = spokenRounds(0.0, "breathless.caf");
    return file;
}

SpeechPass pass() {
    return SpeechPass(std::make_shared<PocketSphinxEngine>(PocketSphinxEngine::packageModelFolder()),
                      [] { return std::vector<std::string>{"en-US"}; });
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The child's peak minus that of a child that does nothing: what the pass itself adds. It runs before
// any pass in this process, so the child cannot reuse memory that an earlier pass left to the allocator.
void SpeechPassPeakMemory(benchmark::State& state) {
    const auto& file = state.range(0) == 1 ? threeMinutes() : withoutPauses();
    double peak = 0;
    double idle = 0;
    for (auto _ : state) {
        idle = peakMiBOf([] { return true; });
        peak = peakMiBOf([&] { return pass().transcribe(file.path, "en-US", true).ok(); });
    }
    state.counters["peak_MiB"] = peak;
    state.counters["added_MiB"] = peak - idle;
    state.counters["audio_s"] = file.duration;
}
BENCHMARK(SpeechPassPeakMemory)->ArgName("pauses")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

void SpeechPassThreeMinutes(benchmark::State& state) {
    const auto& file = threeMinutes();
    const auto speech = pass();
    std::size_t words = 0;
    std::size_t matched = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double before = threadSeconds();
        const auto result = speech.transcribe(file.path, "en-US", true);
        cpu += threadSeconds() - before;
        if (!result) {
            state.SkipWithError(result.error().message.c_str());
            return;
        }
        words = result->words.size();
        std::vector<std::string> heard;
        for (const auto& word : result->words) heard.push_back(word.text);
        matched = test::commonSubsequence(test::spokenWords(file), heard).size();
    }
    state.counters["audio_s"] = file.duration;
    state.counters["cpu_s_per_audio_s"] = cpu / static_cast<double>(state.iterations()) / file.duration;
    state.counters["words"] = static_cast<double>(words);
    // The share of the spoken words that came back in order.
    state.counters["matched"] = static_cast<double>(matched) / static_cast<double>(test::spokenWords(file).size());
}
BENCHMARK(SpeechPassThreeMinutes)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace
