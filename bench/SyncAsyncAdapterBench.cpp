// What the bridge's asynchronous adapter costs by itself: a call over a scripted engine whose future
// is ready at the first poll (hop to the thread pool, one continuation, complete, lift, free, deliver
// the QFuture's result).

#include <benchmark/benchmark.h>

#include "sync-bridge/SyncNode.h"
#include "tests/sync-bridge/FakeEngine.h"

using namespace harmolade::sync;
using harmolade::sync::test::FakeEngine;
using harmolade::sync::test::FutureScript;

namespace {

void BM_ReadyFutureThroughTheAdapter(benchmark::State& state) {
    FakeEngine& fake = FakeEngine::instance();
    FutureScript script;
    script.i8Result = 1;
    fake.scriptFutures(script);
    SyncNode node(2);
    int calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(node.waitUntilOnline(0).result());
        // The scripted engine records every call and future; forget them now and then.
        if (++calls % 4096 == 0) {
            state.PauseTiming();
            fake.reset();
            fake.scriptFutures(script);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ReadyFutureThroughTheAdapter)->UseRealTime();

}  // namespace
