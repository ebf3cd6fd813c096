// The sync engine's wire work: hashing files with BLAKE3, reading and writing song lists, and what a
// hostile 16 MiB frame costs the reader in time and memory.

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include "sync-engine/Blake3.h"
#include "sync-engine/DeviceAddress.h"
#include "sync-engine/wire/Messages.h"

// The counting operators below pair malloc with free; GCC, seeing only the inlined halves, warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long> gLive{0};
std::atomic<long> gPeak{0};
}  // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    const long live = gLive.fetch_add(static_cast<long>(malloc_usable_size(p))) + static_cast<long>(malloc_usable_size(p));
    long peak = gPeak.load();
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
    }
    return p;
}
void operator delete(void* p) noexcept {
    if (p) gLive.fetch_sub(static_cast<long>(malloc_usable_size(p)));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    if (p) gLive.fetch_sub(static_cast<long>(malloc_usable_size(p)));
    std::free(p);
}

namespace {

using namespace harmolade::engine;

void BM_Blake3(benchmark::State& state) {
    std::vector<std::uint8_t> input(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 7);
    for (auto _ : state) benchmark::DoNotOptimize(Blake3::of(input));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Blake3)->Arg(1024)->Arg(64 << 10)->Arg(16 << 20);

Response catalogue(int entries) {
    Response::Catalog catalog;
    for (int i = 0; i < entries; ++i)
        catalog.entries.push_back(SongEntry{"7f3c1a2e-0d4b-4c8e-9a51-" + std::to_string(100000000000 + i),
                                            "A Song Title Number " + std::to_string(i), "Some Band",
                                            std::string(64, 'a'), i % 2 ? std::optional<std::string>(std::string(64, 'b'))
                                                                        : std::nullopt});
    return Response{std::move(catalog)};
}

void BM_EncodeCatalogue10000(benchmark::State& state) {
    const Response response = catalogue(10000);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string body = encodeMessage(response);
        bytes = body.size();
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeCatalogue10000)->Unit(benchmark::kMillisecond);

void BM_DecodeCatalogue10000(benchmark::State& state) {
    const std::string body = encodeMessage(catalogue(10000));
    for (auto _ : state) benchmark::DoNotOptimize(decodeMessage<Response>(body));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeCatalogue10000)->Unit(benchmark::kMillisecond);

// A full-size frame of empty arrays under a key that the reader ignores: the worst case for a reader
// that built a tree first. Reports the memory the reading itself set aside at its peak.
void BM_DecodeHostileFrame(benchmark::State& state) {
    std::string body = R"({"type":"catalog","x":[)";
    while (body.size() + 8 < (16u << 20)) body += "[],";
    body += "[]]}";
    long extra = 0;
    for (auto _ : state) {
        gPeak = gLive.load();
        const long before = gLive.load();
        benchmark::DoNotOptimize(decodeMessage<Request>(body));
        extra = std::max(extra, gPeak.load() - before);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.SetLabel("reading set aside at most " + std::to_string(extra / 1024) + " KiB");
}
BENCHMARK(BM_DecodeHostileFrame)->Unit(benchmark::kMillisecond);

void BM_DecodeDeviceAddress(benchmark::State& state) {
    const std::string text =
        R"({"id":"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a","addrs":[)"
        R"({"Relay":"https://relay.example.org/"},{"Ip":"192.168.1.20:4433"},{"Ip":"[fe80::1%3]:4433"}]})";
    for (auto _ : state) benchmark::DoNotOptimize(decodeDeviceAddress(text));
}
BENCHMARK(BM_DecodeDeviceAddress);

}  // namespace
