// A 10,000-entry song list fetched from another device on loopback, through the engine's C entries as
// the application calls them (the answer written by a C callback table, the list read back from its
// buffer) and through the engine's C++ calls. Each figure is the median of its rounds; BM_Ratio reports
// the C entries' time over the C++ calls' time (1 means the bridge adds nothing).

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/MedianRounds.h"
#include "bench/SongCatalogue.h"
#include "sync-engine/bridge/Values.h"
#include "tests/sync-engine/bridge/CEntries.h"
#include "tests/sync-engine/bridge/CallbackTable.h"
#include "tests/sync-engine/support/Nodes.h"
#include "tests/sync-engine/support/RecordingProvider.h"

namespace {

using namespace harmolade::engine;
using namespace harmolade::engine::test;
using Clock = std::chrono::steady_clock;

constexpr int ENTRIES = 10'000;
constexpr int ROUNDS = 15;

using harmolade::bench::median;
using harmolade::bench::rounds;

std::vector<SongEntry> catalogue() { return harmolade::bench::songCatalogue(ENTRIES); }

void BM_CatalogueThroughCEntries(benchmark::State& state) {
    callbacks::registerTables();
    auto provider = std::make_shared<TestProvider>();
    const std::vector<std::uint8_t> answer = callbacks::catalogBytes(catalogue());
    provider->catalog = [&answer] { return CallbackAnswer{0, {}, answer}; };
    CNode a(seededKey(90), callbacks::add(provider));
    CNode b(seededKey(91), callbacks::add(std::make_shared<TestProvider>()));
    const std::string idA = a.nodeId();
    b.addPeerAddress(loopbackText(a.address()));
    (void)b.fetchCatalog(idA);  // the connection, made once
    for (auto _ : state) {
        const auto started = Clock::now();
        auto fetched = b.fetchCatalog(idA);
        auto entries = bridge::lift<std::vector<SongEntry>>(bridge::OwnedBuffer::copyOf(fetched.value));
        const double took = std::chrono::duration<double>(Clock::now() - started).count();
        if (entries.size() != ENTRIES) state.SkipWithError("the list did not arrive whole");
        state.SetIterationTime(took);
        rounds()["c"].push_back(took);
    }
}
BENCHMARK(BM_CatalogueThroughCEntries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(ROUNDS);

void BM_CatalogueThroughCpp(benchmark::State& state) {
    auto provider = std::make_shared<RecordingProvider>();
    provider->entries = catalogue();
    auto a = startNode(SecretKey{92}, provider);
    auto b = startNode(SecretKey{93}, std::make_shared<RecordingProvider>());
    const std::string idA = a->node_id();
    (void)b->add_peer_address(loopbackText(a->address()));
    (void)finish(b->fetch_catalog(idA));
    for (auto _ : state) {
        const auto started = Clock::now();
        auto entries = finish(b->fetch_catalog(idA));
        const double took = std::chrono::duration<double>(Clock::now() - started).count();
        if (!entries || entries->size() != ENTRIES) state.SkipWithError("the list did not arrive whole");
        state.SetIterationTime(took);
        rounds()["cpp"].push_back(took);
    }
    shutDown(a);
    shutDown(b);
}
BENCHMARK(BM_CatalogueThroughCpp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(ROUNDS);

void BM_Ratio(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.counters["c_ms"] = median(rounds()["c"]) * 1e3;
    state.counters["cpp_ms"] = median(rounds()["cpp"]) * 1e3;
    state.counters["c_over_cpp"] = median(rounds()["c"]) / median(rounds()["cpp"]);
}
BENCHMARK(BM_Ratio)->Iterations(1);

}  // namespace
