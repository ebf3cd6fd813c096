// The application's node proxy over the real engine: one immediate call (nodeId: clone the handle, call,
// lift the text) and one asynchronous call end to end (connectionKind of a peer never met: a future
// that the engine has ready at once, polled, completed and freed through the thread pool).

#include <benchmark/benchmark.h>

#include "sync-bridge/SyncNode.h"

using namespace harmolade::sync;

namespace {

class NoSongs : public SongProvider {
public:
    QList<SongEntry> catalog() override { return {}; }
    std::optional<QString> songFile(const QString&) override { return std::nullopt; }
    bool isAllowed(const QString&) override { return false; }
    void log(const QString&) override {}
};

std::shared_ptr<SyncNode>& node() {
    static std::shared_ptr<SyncNode> started = [] {
        auto result = SyncNode::start(generateSecretKey(), std::make_shared<NoSongs>()).result();
        return result.ok() ? result.value() : nullptr;
    }();
    return started;
}

void BM_NodeIdThroughTheProxy(benchmark::State& state) {
    if (!node()) {
        state.SkipWithError("the node did not start");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(node()->nodeId());
}
BENCHMARK(BM_NodeIdThroughTheProxy);

void BM_ConnectionKindThroughTheProxy(benchmark::State& state) {
    if (!node()) {
        state.SkipWithError("the node did not start");
        return;
    }
    const QString stranger(64, 'f');
    for (auto _ : state) benchmark::DoNotOptimize(node()->connectionKind(stranger).result());
}
BENCHMARK(BM_ConnectionKindThroughTheProxy)->UseRealTime();

}  // namespace
