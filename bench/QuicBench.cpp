// The QUIC transport on loopback: how long a handshake takes (the first of a process, with a fresh pair
// of endpoints, and later ones between endpoints that have met), and how fast one stream carries 50 MB
// (GSO and GRO on; the fetch benchmark sets this against TCP).

#include <chrono>
#include <memory>
#include <optional>

#include <benchmark/benchmark.h>

#include "bench/QuicStreamTransfer.h"
#include "tests/sync-engine/support/QuicPeers.h"

namespace {

using namespace harmolade::engine;
using namespace harmolade::engine::test;
using Clock = std::chrono::steady_clock;

// Measures handshakes and bulk transfer between two endpoints in one process. Pair holds both
// ends, and the server's router puts its connections in the shared inbox. Each dial is therefore
// matched by one take; a connection left behind could be handed to a later round. The benchmarks
// report the seconds measured around that work instead of the loop's own time.
struct Pair {
    std::shared_ptr<quic::Endpoint> server;
    std::shared_ptr<quic::Endpoint> client;
    std::shared_ptr<ConnectionInbox> inbox = std::make_shared<ConnectionInbox>();
    std::shared_ptr<quic::Router> router;

    // Members initialise in declaration order, so server and inbox are ready when routeTo gets
    // them; declaring router earlier would pass it unconstructed pointers.
    Pair(std::uint8_t serverKey, std::uint8_t clientKey)
        : server(*quic::Endpoint::bind(secretKey(serverKey), SYNC_ALPN)),
          client(*quic::Endpoint::bind(secretKey(clientKey), SYNC_ALPN)),
          router(routeTo(server, inbox)) {}
    // Runs before any member is destroyed, so the router shuts down while both endpoints and the
    // inbox still exist.
    ~Pair() { run(router->shutdown()); }

    // Seconds from the dial to a connection on both sides.
    double handshake(std::shared_ptr<quic::Connection>& connection) {
        const auto started = Clock::now();
        auto dialled = dial(client, loopbackAddress(*server, IpSocketAddress::Family::V4));
        if (!dialled) throw std::runtime_error(dialled.error());
        (void)inbox->take();
        // Read after the take, so the time covers the server's side too, not only the dial's
        // return.
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        connection = *dialled;
        return seconds;
    }
};

std::optional<double> firstOfProcess;

void BM_HandshakeFreshEndpoints(benchmark::State& state) {
    // Each round uses two new keys: 50 rounds take 10 to 109, which fits in eight bits.
    std::uint8_t key = 10;
    for (auto _ : state) {
        state.PauseTiming();
        auto pair = std::make_unique<Pair>(key, key + 1);
        key += 2;
        state.ResumeTiming();
        std::shared_ptr<quic::Connection> connection;
        const double seconds = pair->handshake(connection);
        state.SetIterationTime(seconds);
        if (!firstOfProcess) firstOfProcess = seconds;
        state.PauseTiming();
        // Both are released inside the pause, the connection ahead of its endpoints.
        connection.reset();
        pair.reset();
        state.ResumeTiming();
    }
    state.counters["first_of_process_ms"] = *firstOfProcess * 1000;
}
BENCHMARK(BM_HandshakeFreshEndpoints)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_HandshakeLater(benchmark::State& state) {
    Pair pair(30, 31);
    // Held until the benchmark ends, so the first meeting of these endpoints stays out of the
    // results.
    std::shared_ptr<quic::Connection> warmUp;
    pair.handshake(warmUp);
    for (auto _ : state) {
        std::shared_ptr<quic::Connection> connection;
        state.SetIterationTime(pair.handshake(connection));
    }
}
BENCHMARK(BM_HandshakeLater)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_Throughput(benchmark::State& state) {
    // In pieces of 256 KiB this takes 191 writes, the last of 192,640 bytes.
    constexpr std::uint64_t size = 50'000'000;
    Pair pair(50, 51);
    for (auto _ : state) {
        const auto transfer = harmolade::bench::timeStreamTransfer(pair.client, pair.server, *pair.inbox, size);
        if (!transfer.arrived) state.SkipWithError("transfer failed");
        state.SetIterationTime(transfer.seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Throughput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
