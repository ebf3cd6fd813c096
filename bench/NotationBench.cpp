// The main thread's cost of one play position sent to the notation page: the time map, the number text
// and the script handed to the host. The host here keeps only the last script, so the figure is the
// controller's own share; the page's share is measured by tools/notation-timing.

#include <vector>

#include <benchmark/benchmark.h>

#include "app/notation/TabController.h"
#include "bench/LastScriptHost.h"

namespace {

using namespace harmolade;

using bench::LastScriptHost;

std::vector<SyncPoint> syncPoints(int count) {
    std::vector<SyncPoint> points;
    for (int i = 0; i < count; ++i) points.push_back(SyncPoint::make(1.0 + 2.05 * i, 2.0 * i, i));
    return points;
}

void setTime(benchmark::State& state) {
    auto host = std::make_unique<LastScriptHost>();
    LastScriptHost& page = *host;
    TabController controller(std::move(host));
    page.ready();
    controller.setTimeMap(TabTimeMap(syncPoints(static_cast<int>(state.range(0))), 0));
    double time = 0;
    for (auto _ : state) {
        controller.setTime(time);
        benchmark::DoNotOptimize(page.last);
        time += 1.0 / 60.0;
        if (time > 400) time = 0;
    }
}
BENCHMARK(setTime)->Arg(0)->Arg(200)->ArgName("syncPoints");

}  // namespace
