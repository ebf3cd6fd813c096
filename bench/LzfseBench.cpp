// LZFSE throughput on one 1 MiB block of text-like data and of noise (which is stored raw).

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "shared/lzfse/Lzfse.h"

namespace {

// The fixed seed gives the same bytes on each run, so results can be compared. Text is built from
// overlapping pieces of 10 to 39 characters; the furthest a piece reaches is 19 + 39 = 58, which
// must stay within the length of the sentence.
std::vector<std::uint8_t> block(bool noise) {
    std::vector<std::uint8_t> b;
    std::mt19937 engine(1);
    const std::string words = "the quick brown fox jumps over the lazy dog while musicians learn songs; ";
    while (b.size() < (1u << 20)) {
        if (noise) {
            b.push_back(static_cast<std::uint8_t>(engine()));
        } else {
            const auto at = engine() % 20;
            b.insert(b.end(), words.begin() + at, words.begin() + at + 10 + engine() % 30);
        }
    }
    // The last piece of text can run past 1 MiB; noise lands on it exactly.
    b.resize(1u << 20);
    return b;
}

void LzfseEncode(benchmark::State& state) {
    const auto input = block(state.range(0) != 0);
    harmolade::lzfse::Encoder encoder;
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so later rounds can reuse its memory.
        out.clear();
        encoder.encode(input, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    // Packed size over original size, from the last round: 0.25 means a quarter of the input.
    state.counters["ratio"] = static_cast<double>(out.size()) / static_cast<double>(input.size());
}

void LzfseDecode(benchmark::State& state) {
    const auto input = block(state.range(0) != 0);
    harmolade::lzfse::Encoder encoder;
    std::vector<std::uint8_t> packed, out;
    encoder.encode(input, packed);
    for (auto _ : state) {
        out.clear();
        if (!harmolade::lzfse::decode(packed, out, input.size()).ok()) state.SkipWithError("decode failed");
    }
    // Counts unpacked bytes, so the rate compares directly with encoding.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

BENCHMARK(LzfseEncode)->ArgName("noise")->Arg(0)->Arg(1);
BENCHMARK(LzfseDecode)->ArgName("noise")->Arg(0)->Arg(1);

}  // namespace
