// How fast a song moves between two devices on loopback, set against TCP in the same run: 50 MB over
// one QUIC stream as an answer frame and raw bytes; 50 MB over a loopback TCP connection; fetch_song of a
// 50 MB song end to end (hashing on both sides and the sync to disk included), with writing and syncing
// 50 MB alone for comparison; and hash_file on 256 MiB against Debian's b3sum. Each figure is the median of several rounds; BM_Ratios reports the ratios of
// throughputs (above 1: faster than the reference).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/MedianRounds.h"
#include "bench/QuicStreamTransfer.h"
#include "bench/WorkFolder.h"
#include "sync-engine/HashFile.h"
#include "sync-engine/quic/Streams.h"
#include "sync-engine/wire/Frame.h"
#include "tests/sync-engine/support/Nodes.h"
#include "tests/sync-engine/support/RecordingProvider.h"

namespace {

using namespace harmolade::engine;
using namespace harmolade::engine::test;
using Clock = std::chrono::steady_clock;

// A decimal size, so the MB figures divide evenly: a median round of 0.1 s gives 50'000'000 / 1e6
// / 0.1 = 500 MB/s.
constexpr std::uint64_t SONG_SIZE = 50'000'000;
constexpr std::uint64_t HASHED_SIZE = 256ull * 1024 * 1024;
constexpr std::size_t PIECE = 256 * 1024;
// Passed to Iterations(), which fixes the number of rounds instead of letting the library choose
// it from the elapsed time. The hashing benchmarks use 3 instead.
constexpr int ROUNDS = 7;

using harmolade::bench::median;
using harmolade::bench::rounds;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Called once per iteration. UseManualTime() makes the library depend on SetIterationTime, and the
// same duration is kept under `measure`, where BM_Ratios looks it up by the same string, so a
// renamed measure has to change in both places.
void record(benchmark::State& state, const std::string& measure, double took, std::uint64_t bytes) {
    state.SetIterationTime(took);
    rounds()[measure].push_back(took);
    // Overwritten in each round, so the value left at the end comes from the median of all rounds
    // so far, not from the last one.
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 / median(rounds()[measure]));
}

// A file of `size` bytes in the work folder, made once.
std::string fileOf(const std::string& name, std::uint64_t size) {
    const auto path = harmolade::bench::workFolder() / name;
    // Only the existence of the name is checked, not the size, so one name must stand for one
    // size. BM_HashFile and b3sum() both pass "hashed.bin" with HASHED_SIZE and therefore read the
    // same file.
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        std::vector<char> piece(1 << 20);
        for (std::uint64_t written = 0; written < size; written += piece.size()) {
            // Each byte depends only on its offset, so the same size gives the same content. Bits
            // 13 to 20 of the product are kept: offset 0 gives 0, and offset 1 gives 2654435761 >>
            // 13 = 324027, whose low byte is 0xBB.
            for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>((written + i) * 2654435761u >> 13);
            // The last piece is cut to fit: 50'000'000 bytes are 47 full pieces of 1 MiB and one
            // of 716'928 bytes.
            out.write(piece.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(piece.size(), size - written)));
        }
    }
    return path.string();
}

// ---- TCP on loopback ----

void BM_TcpLoopback(benchmark::State& state) {
    for (auto _ : state) {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so the kernel picks a free one at bind. getsockname then writes it
        // back into `where`, which the connect below relies on.
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof where;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &length) != 0)
            throw std::runtime_error("no TCP listener");
        const int sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Connecting before accept on the same thread does not block for good: the kernel
        // completes the handshake and holds the connection in the listener's backlog.
        if (::connect(sender, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) throw std::runtime_error("no TCP");
        const int receiver = ::accept(listener, nullptr, nullptr);

        // The clock starts once the connection stands, so socket setup is left out of the round.
        const auto started = Clock::now();
        // Sending needs its own thread. On a single thread the blocking send would fill the socket
        // buffers and wait for a receive that never comes.
        std::thread pouring([sender] {
            const std::vector<char> piece(PIECE, 0x5a);
            for (std::uint64_t sent = 0; sent < SONG_SIZE;) {
                const auto count = std::min<std::uint64_t>(piece.size(), SONG_SIZE - sent);
                // MSG_NOSIGNAL turns a broken connection into an error return, which ends the
                // loop, where SIGPIPE would end the program. A send may also take fewer bytes than
                // asked, hence the count from its result.
                const ssize_t wrote = ::send(sender, piece.data(), count, MSG_NOSIGNAL);
                if (wrote <= 0) break;
                sent += static_cast<std::uint64_t>(wrote);
            }
            ::shutdown(sender, SHUT_WR);
        });
        std::vector<char> buffer(PIECE);
        std::uint64_t received = 0;
        // The loop ends when recv returns 0, which happens after the sender's SHUT_WR. Without
        // that shutdown it would wait for more after the last byte.
        for (ssize_t got; (got = ::recv(receiver, buffer.data(), buffer.size(), 0)) > 0;) received += static_cast<std::uint64_t>(got);
        // Read before the join, so the round ends with the last byte received and not with the end
        // of the thread.
        const double took = seconds(started);
        pouring.join();
        for (const int fd : {listener, sender, receiver}) ::close(fd);
        if (received != SONG_SIZE) state.SkipWithError("TCP transfer failed");
        record(state, "tcp", took, SONG_SIZE);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SONG_SIZE));
}
// Manual time means that only the seconds handed over by record() count, not the socket setup and
// closing around them.
BENCHMARK(BM_TcpLoopback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(ROUNDS);

// ---- One QUIC stream: an answer frame, then the raw bytes ----

void BM_QuicSongStream(benchmark::State& state) {
    // Endpoints, inbox, router and answer are made once and serve all rounds, so none of their
    // setup falls into a round.
    auto sender = *quic::Endpoint::bind(secretKey(90), SYNC_ALPN);
    auto receiverEndpoint = *quic::Endpoint::bind(secretKey(91), SYNC_ALPN);
    auto inbox = std::make_shared<ConnectionInbox>();
    auto router = routeTo(receiverEndpoint, inbox);
    const Response answer{Response::Song{SONG_SIZE, std::string(64, 'a'), 0}};
    for (auto _ : state) {
        const auto transfer = harmolade::bench::timeStreamTransfer(sender, receiverEndpoint, *inbox, SONG_SIZE, answer);
        if (!transfer.arrived) state.SkipWithError("QUIC transfer failed");
        record(state, "quic", transfer.seconds, SONG_SIZE);
    }
    run(router->shutdown());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SONG_SIZE));
}
BENCHMARK(BM_QuicSongStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(ROUNDS);

// ---- fetch_song end to end ----

class NoProgress final : public TransferProgress {
public:
    void on_progress(std::uint64_t, std::uint64_t) override {}
};

void BM_FetchSong(benchmark::State& state) {
    auto provider = std::make_shared<RecordingProvider>();
    provider->files["song"] = fileOf("offered.song", SONG_SIZE);
    auto sender = startNode(secretKey(92), provider);
    auto fetcher = startNode(secretKey(93), std::make_shared<RecordingProvider>());
    if (!fetcher->add_peer_address(encodeDeviceAddress(loopbackAddress(*sender->endpoint(), IpSocketAddress::Family::V4))))
        throw std::runtime_error("no peer address");
    // Asking for the catalog first shows that the two nodes can reach each other before any round
    // is timed.
    if (!finish(fetcher->fetch_catalog(sender->node_id()))) throw std::runtime_error("no connection");
    const auto dest = harmolade::bench::workFolder() / "fetched.song";
    for (auto _ : state) {
        // Removed outside the timed part, so each round starts without a file at the destination.
        std::filesystem::remove(dest);
        const auto started = Clock::now();
        const auto fetched = finish(fetcher->fetch_song(sender->node_id(), "song", dest.string(), std::make_shared<NoProgress>()),
                                    std::chrono::seconds(120));
        const double took = seconds(started);
        if (!fetched) state.SkipWithError(fetched.error().text().c_str());
        record(state, "fetch", took, SONG_SIZE);
    }
    shutDown(fetcher);
    shutDown(sender);
    std::filesystem::remove(dest);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SONG_SIZE));
}
BENCHMARK(BM_FetchSong)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(ROUNDS);

// ---- What fetch_song adds to the transfer: writing the song and syncing it to disk ----

void BM_WriteAndSync(benchmark::State& state) {
    const auto path = harmolade::bench::workFolder() / "synced.song";
    const std::vector<char> piece(PIECE, 0x5a);
    for (auto _ : state) {
        const auto started = Clock::now();
        // Opening belongs to the timed part. The first round creates the file, and later rounds
        // truncate what the round before left.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // 50'000'000 bytes in pieces of 256 KiB make 191 writes, the last one of 192'640 bytes.
        for (std::uint64_t written = 0; written < SONG_SIZE; written += piece.size())
            if (::write(fd, piece.data(), std::min<std::uint64_t>(piece.size(), SONG_SIZE - written)) < 0) break;
        // Without the fsync the data could still be only in the page cache, and the round would
        // measure little more than copying memory.
        const bool synced = ::fsync(fd) == 0;
        ::close(fd);
        const double took = seconds(started);
        if (!synced) state.SkipWithError("fsync failed");
        record(state, "write_and_sync", took, SONG_SIZE);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SONG_SIZE));
}
BENCHMARK(BM_WriteAndSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(ROUNDS);

// ---- hash_file against b3sum ----

void BM_HashFile(benchmark::State& state) {
    const std::string path = fileOf("hashed.bin", HASHED_SIZE);
    (void)hash_file(path);  // in the page cache, as for b3sum
    for (auto _ : state) {
        const auto started = Clock::now();
        const auto hash = hash_file(path);
        const double took = seconds(started);
        if (!hash) state.SkipWithError(hash.error().text().c_str());
        record(state, "hash_file", took, HASHED_SIZE);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * HASHED_SIZE));
}
BENCHMARK(BM_HashFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Each round starts a shell and a new b3sum process, so their start-up is part of the time. The
// path is quoted for the shell, and a missing program shows as a nonzero status.
void b3sum(benchmark::State& state, const std::string& measure, const std::string& options) {
    const std::string path = fileOf("hashed.bin", HASHED_SIZE);
    const std::string command = "b3sum " + options + " '" + path + "' > /dev/null";
    for (auto _ : state) {
        const auto started = Clock::now();
        const int status = std::system(command.c_str());
        const double took = seconds(started);
        if (status != 0) state.SkipWithError("b3sum failed (is it installed?)");
        record(state, measure, took, HASHED_SIZE);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * HASHED_SIZE));
}

// These options keep b3sum to one thread and ordinary reads, where by default it may map the file
// and hash on several threads.
void BM_B3sumOneThreadNoMmap(benchmark::State& state) { b3sum(state, "b3sum_1", "--num-threads 1 --no-mmap"); }
BENCHMARK(BM_B3sumOneThreadNoMmap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_B3sum(benchmark::State& state) { b3sum(state, "b3sum", ""); }
BENCHMARK(BM_B3sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- The ratios of the medians ----

void BM_Ratios(benchmark::State& state) {
    // The library expects the state loop to run even though there is nothing to time here.
    for (auto _ : state) {
    }
    // Both measures of a pair move the same number of bytes, so the ratio of speeds is the inverse
    // ratio of times: a reference of 0.05 s against 0.08 s gives 0.625. A zero median gives 0
    // instead of a division by zero.
    const auto speedOver = [](const std::string& measure, const std::string& reference) {
        const double took = median(rounds()[measure]);
        return took > 0 ? median(rounds()[reference]) / took : 0.0;
    };
    state.counters["quic_over_tcp"] = speedOver("quic", "tcp");
    state.counters["fetch_over_tcp"] = speedOver("fetch", "tcp");
    state.counters["fetch_MB_per_s"] = static_cast<double>(SONG_SIZE) / 1e6 / median(rounds()["fetch"]);
    state.counters["hash_file_over_b3sum_1thread_nommap"] = speedOver("hash_file", "b3sum_1");
    state.counters["hash_file_over_b3sum"] = speedOver("hash_file", "b3sum");
}
// Benchmarks run in the order of registration, so this one has to stay last to find the rounds of
// the others.
BENCHMARK(BM_Ratios)->Iterations(1);

}  // namespace
