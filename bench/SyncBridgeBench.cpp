// The bridge's own costs: encoding and decoding a large catalogue in the value encoding, and the round
// of entries (poll, complete, free) that every asynchronous call pays once its future is ready.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/SongCatalogue.h"
#include "sync-engine/Expected.h"
#include "sync-engine/SongEntry.h"
#include "sync-engine/SyncError.h"
#include "sync-engine/bridge/BridgeFuture.h"
#include "sync-engine/bridge/Values.h"
#include "sync-engine/bridge/harmolade_sync.h"
#include "sync-engine/runtime/PendingOperation.h"

namespace {

using namespace harmolade::engine;
using namespace harmolade::engine::bridge;

void BM_EncodeCatalogue(benchmark::State& state) {
    const auto songs = harmolade::bench::songCatalogue(static_cast<int>(state.range(0)));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        OwnedBuffer encoded = lower(songs);
        bytes += static_cast<std::int64_t>(encoded.size());
        benchmark::DoNotOptimize(encoded.bytes().data());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_EncodeCatalogue)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DecodeCatalogue(benchmark::State& state) {
    const OwnedBuffer encoded = lower(harmolade::bench::songCatalogue(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        ValueReader in(encoded.bytes());
        auto songs = Codec<std::vector<SongEntry>>::read(in);
        in.expectEnd();
        benchmark::DoNotOptimize(songs.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_DecodeCatalogue)->Arg(10000)->Unit(benchmark::kMillisecond);

void ignoreContinuation(uint64_t, int8_t) {}

// Creating a future around an operation that is ready at once, then the application's three entries.
void BM_ReadyFuturePollCompleteFree(benchmark::State& state) {
    using Outcome = Expected<bool, SyncError>;
    for (auto _ : state) {
        const uint64_t future = startFuture(readyOperation(Outcome(true)));
        ffi_harmolade_sync_future_poll_i8(future, &ignoreContinuation, 0);
        BridgeCallStatus status{0, BridgeBuffer{0, 0, nullptr}};
        benchmark::DoNotOptimize(ffi_harmolade_sync_future_complete_i8(future, &status));
        ffi_harmolade_sync_future_free_i8(future);
    }
}
BENCHMARK(BM_ReadyFuturePollCompleteFree);

// The same for a small buffer result, an absent optional as connection_kind gives before any contact.
void BM_ReadyBufferFuturePollCompleteFree(benchmark::State& state) {
    for (auto _ : state) {
        const uint64_t future = startFuture(readyOperation(std::optional<std::string>()));
        ffi_harmolade_sync_future_poll_buffer(future, &ignoreContinuation, 0);
        BridgeCallStatus status{0, BridgeBuffer{0, 0, nullptr}};
        const BridgeBuffer result = ffi_harmolade_sync_future_complete_buffer(future, &status);
        ffi_harmolade_sync_buffer_free(result, &status);
        ffi_harmolade_sync_future_free_buffer(future);
    }
}
BENCHMARK(BM_ReadyBufferFuturePollCompleteFree);

}  // namespace
