#include "sync-bridge/AsyncCall.h"

#include <cstdio>

namespace harmolade::sync {

HandleMap<std::function<void(int8_t)>>& continuationHandles() {
    // Never destroyed: engine threads may still free handles while the process exits.
    static auto* map = new HandleMap<std::function<void(int8_t)>>();
    return *map;
}

void resumeContinuation(uint64_t continuation, int8_t pollResult) {
    auto resume = continuationHandles().remove(continuation);
    if (!resume.ok()) {
        std::printf("resumeContinuation: invalid continuation handle %llu\n", static_cast<unsigned long long>(continuation));
        std::fflush(stdout);
        return;
    }
    resume.value()(pollResult);
}

void pollUntilReady(uint64_t future, void (*poll)(uint64_t, BridgeContinuation, uint64_t), std::function<void()> whenReady) {
    // The engine may resume on any of its threads, or inside poll itself: the next step always goes
    // back to the pool, so polling again never nests and never holds an engine thread.
    const uint64_t continuation = continuationHandles().insert([future, poll, whenReady](int8_t pollResult) {
        // The engine can still resume while the process exits, after Qt has destroyed the global
        // pool: nobody is waiting for the answer any more, so the step is dropped.
        QThreadPool* pool = QThreadPool::globalInstance();
        if (!pool) return;
        pool->start([future, poll, whenReady, pollResult] {
            if (pollResult == 0) {
                whenReady();
            } else {
                pollUntilReady(future, poll, whenReady);
            }
        });
    });
    poll(future, resumeContinuation, continuation);
}

}  // namespace harmolade::sync
