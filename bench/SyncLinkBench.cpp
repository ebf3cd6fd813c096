// How fast a song moves between two devices on a real link rather than loopback: two network
// namespaces joined by a veth pair, first shaped to 1 Gbit/s (tbf), then at the pair's full speed. A
// sync node runs in each namespace (a process each); the fetching side fetches a 200 MB song with
// fetch_song (hashing, writing and the sync to disk included) and, over the same link, copies the same
// file with plain TCP: once into a file synced to disk ("tcp_copy"), once into memory ("tcp_stream").
// Reported per round: MB/s; at the end the ratios of the medians and CPU seconds per GB (both
// processes, user and system). Namespaces need root: without it the program says so and exits.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/MedianRounds.h"
#include "bench/WorkFolder.h"
#include "sync-engine/DeviceAddress.h"
#include "tests/sync-engine/support/Nodes.h"
#include "tests/sync-engine/support/RecordingProvider.h"

namespace {

using namespace harmolade::engine;
using namespace harmolade::engine::test;
using harmolade::bench::median;
using harmolade::bench::rounds;
using Clock = std::chrono::steady_clock;

// At 1 Gbit/s, which is 125 MB/s, one shaped round takes at least about 1.6 s.
constexpr std::uint64_t kLinkSongSize = 200'000'000;
constexpr int kLinkRounds = 3;
// The port can be fixed because each namespace has its own port space. The fetching side uses the
// constant and need not be told the port.
constexpr std::uint16_t kLinkTcpPort = 47'011;

// Names carry the process id, so two runs never meet.
const std::string kLinkTag = std::to_string(::getpid());
// These names are built during static initialisation, before the fork, so parent and child agree
// on them. The tag is the parent's process id in both.
const std::string kFetcherSpace = "hm-fetch-" + kLinkTag;
const std::string kSenderSpace = "hm-send-" + kLinkTag;
// Linux allows at most 15 characters in an interface name, so the prefix is kept short: three
// letters and a seven-digit process id make 10.
const std::string kFetcherLink = "hmf" + kLinkTag;
const std::string kSenderLink = "hms" + kLinkTag;
constexpr char kFetcherIp[] = "10.77.0.1";
constexpr char kSenderIp[] = "10.77.0.2";

// True only if the command ran and ended with status 0. Its output is discarded, so callers have
// to report failures themselves.
bool shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The two namespaces and the veth pair between them; removing a namespace removes its end of the pair.
struct Link {
    bool made = false;

    bool make() {
        // Set before the first command, so that the destructor also clears up after a sequence
        // that failed halfway.
        made = true;
        // The order matters. The pair is made in the current namespace, each end is then moved
        // into its own, and addresses are given only after that, because an interface loses its
        // addresses when it changes namespace.
        for (const std::string& command :
             {"ip netns add " + kFetcherSpace, "ip netns add " + kSenderSpace,
              "ip link add " + kFetcherLink + " type veth peer name " + kSenderLink,
              "ip link set " + kFetcherLink + " netns " + kFetcherSpace,
              "ip link set " + kSenderLink + " netns " + kSenderSpace,
              "ip -n " + kFetcherSpace + " addr add " + kFetcherIp + "/24 dev " + kFetcherLink,
              "ip -n " + kSenderSpace + " addr add " + kSenderIp + "/24 dev " + kSenderLink,
              "ip -n " + kFetcherSpace + " link set lo up", "ip -n " + kSenderSpace + " link set lo up",
              "ip -n " + kFetcherSpace + " link set " + kFetcherLink + " up",
              "ip -n " + kSenderSpace + " link set " + kSenderLink + " up"})
            if (!shell(command)) {
                std::fprintf(stderr, "bench_sync_link: failed: %s\n", command.c_str());
                return false;
            }
        return true;
    }

    // Both ends shaped to 1 Gbit/s, or both at full speed.
    bool shape(bool shaped) {
        // tbf shapes only what a device sends, so both ends need it to limit both directions. The
        // old root qdisc is deleted first, and the result of that is ignored because on the first
        // call there is none.
        for (const auto& [space, device] : {std::pair{kFetcherSpace, kFetcherLink}, std::pair{kSenderSpace, kSenderLink}}) {
            (void)shell("tc -n " + space + " qdisc del dev " + device + " root");
            // At this rate the 20 ms latency lets about 2.5 MB wait beyond the burst (125 MB/s ×
            // 0.02 s).
            if (shaped && !shell("tc -n " + space + " qdisc add dev " + device +
                                 " root tbf rate 1gbit burst 1mb latency 20ms"))
                return false;
        }
        return true;
    }

    // Runs when `run` goes out of scope in main, on early returns too. If make() was never called,
    // nothing is removed.
    ~Link() {
        if (!made) return;
        (void)shell("ip netns del " + kFetcherSpace);
        (void)shell("ip netns del " + kSenderSpace);
    }
};

// setns moves only the calling thread, and threads started later inherit its namespace. It
// therefore has to run before the sockets and node threads that belong in `space` are created. The
// descriptor can be closed afterwards because the membership stays.
bool enter(const std::string& space) {
    const int fd = ::open(("/var/run/netns/" + space).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return entered;
}

std::string makeSongFile() {
    const auto path = harmolade::bench::workFolder() / "link.song";
    // The file is written anew in each run, and the stream closes on return, so the sender forked
    // afterwards finds it complete.
    std::ofstream out(path, std::ios::binary);
    std::vector<char> piece(1 << 20);
    for (std::uint64_t written = 0; written < kLinkSongSize; written += piece.size()) {
        for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>((written + i) * 2654435761u >> 13);
        out.write(piece.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(piece.size(), kLinkSongSize - written)));
    }
    return path.string();
}

// ---- The sending side: a child process in its own namespace ----

// Sends the whole file to every TCP connection, one after another.
void serveTcpCopies(int listener, const std::string& path) {
    for (;;) {
        const int connection = ::accept(listener, nullptr, nullptr);
        // This is how the thread ends: runSender shuts the listener down, and the waiting accept
        // fails.
        if (connection < 0) return;
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        off_t offset = 0;
        // sendfile advances `offset` itself and may send less than asked, so the loop goes on
        // until the whole file is out. Closing the connection then tells the receiver that the
        // copy has ended.
        while (offset < static_cast<off_t>(kLinkSongSize))
            if (::sendfile(connection, file, &offset, kLinkSongSize - static_cast<std::uint64_t>(offset)) <= 0) break;
        ::close(file);
        ::close(connection);
    }
}

// Runs until `quit` closes; tells the fetching side its device address on `told`.
[[noreturn]] void runSender(const std::string& path, int told, int quit) {
    // An early exit closes `told` with nothing written, which main sees as an empty address. The
    // codes themselves are not read there.
    if (!enter(kSenderSpace)) std::_Exit(2);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(kLinkTcpPort);
    where.sin_addr.s_addr = htonl(INADDR_ANY);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(listener, 4) != 0)
        std::_Exit(3);
    // Started after enter(), so the thread is in the sender's namespace as well.
    std::thread tcp(serveTcpCopies, listener, path);

    auto provider = std::make_shared<RecordingProvider>();
    provider->files["song"] = path;
    auto node = startNode(secretKey(94), provider);
    // Only addresses that begin with kSenderIp are passed on, so the fetching side is told of none
    // but the veth link.
    DeviceAddress address;
    address.id = node->endpoint()->id();
    for (const auto& entry : node->endpoint()->address().addrs)
        if (const auto* ip = std::get_if<IpSocketAddress>(&entry); ip && ip->text().starts_with(kSenderIp))
            address.addrs.insert(*ip);
    // The newline marks the end of the address for the byte-by-byte read in main.
    const std::string text = encodeDeviceAddress(address) + "\n";
    if (::write(told, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(4);
    ::close(told);

    char ignored;
    // Nothing is written to this pipe. The read blocks until the last write end closes, which also
    // happens if the parent dies. For this the child must have closed its own copy of quit[1], or
    // it would wait for itself.
    while (::read(quit, &ignored, 1) > 0) {
    }
    shutDown(node);
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    // The join comes after the shutdown of the listener, since on Linux closing the descriptor
    // alone does not wake a blocked accept.
    tcp.join();
    // Leaving through _Exit, not by returning into main, keeps the child from running ~Link on
    // namespaces the parent may still use, and from flushing stdio buffers copied by the fork.
    std::_Exit(0);
}

// ---- The fetching side ----

struct Run {
    pid_t sender = -1;
    std::shared_ptr<SyncNode> fetcher;
    std::string senderId;
    std::string path;
    Link link;
};
// Benchmark functions receive only their state, so they reach the nodes and the link through this
// pointer. It points to a local of main and is set before the benchmarks run.
Run* theRun = nullptr;

// User and system time of all threads of the process, in seconds: 250 ticks at 100 per second give
// 2.5. The process must still exist or be unreaped, which holds for the sender until stopSender
// waits for it.
double processSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself contain spaces, so counting starts
    // after the last ')'. The 2 skips that and the space, which makes the first word read field 3.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// CPU seconds of both processes so far.
double cpuSeconds() { return processSeconds(::getpid()) + processSeconds(theRun->sender); }

// Keeps the time under `measure` and the CPU seconds under `measure` + "_cpu". BM_LinkRatios
// rebuilds both keys from their parts.
void record(benchmark::State& state, const std::string& measure, double took, double cpu) {
    state.SetIterationTime(took);
    rounds()[measure].push_back(took);
    rounds()[measure + "_cpu"].push_back(cpu);
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(kLinkSongSize) / 1e6 / median(rounds()[measure]));
}

// Argument 1 gives names such as "fetch_shaped", and 0 gives "fetch_full".
std::string measureName(const std::string& what, const benchmark::State& state) {
    return what + (state.range(0) != 0 ? "_shaped" : "_full");
}

class NoLinkProgress final : public TransferProgress {
public:
    void on_progress(std::uint64_t, std::uint64_t) override {}
};

void BM_LinkFetchSong(benchmark::State& state) {
    // Each benchmark sets the shape itself, because the link still has whatever the one before
    // left.
    if (!theRun->link.shape(state.range(0) != 0)) return state.SkipWithError("cannot shape the link (no tbf?)");
    const auto dest = harmolade::bench::workFolder() / "link-fetched.song";
    for (auto _ : state) {
        std::filesystem::remove(dest);
        // CPU time is read outside the timed span, so parsing /proc does not lengthen the round.
        const double cpuBefore = cpuSeconds();
        const auto started = Clock::now();
        const auto fetched = finish(theRun->fetcher->fetch_song(theRun->senderId, "song", dest.string(),
                                                                std::make_shared<NoLinkProgress>()),
                                    std::chrono::seconds(300));
        const double took = std::chrono::duration<double>(Clock::now() - started).count();
        // Returning here keeps a failed round out of the medians.
        if (!fetched) return state.SkipWithError(fetched.error().text().c_str());
        record(state, measureName("fetch", state), took, cpuSeconds() - cpuBefore);
    }
    std::filesystem::remove(dest);
}
BENCHMARK(BM_LinkFetchSong)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kLinkRounds);

// Receives the file over TCP; into `dest` synced to disk, or into memory when `dest` is empty.
std::uint64_t tcpCopy(const std::filesystem::path& dest) {
    const int connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(kLinkTcpPort);
    ::inet_pton(AF_INET, kSenderIp, &where.sin_addr);
    // A failed connection returns 0, which the caller's comparison with kLinkSongSize reports as a
    // failed copy.
    if (::connect(connection, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        ::close(connection);
        return 0;
    }
    const int file = dest.empty() ? -1 : ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buffer(256 * 1024);
    std::uint64_t received = 0;
    for (ssize_t got; (got = ::recv(connection, buffer.data(), buffer.size(), 0)) > 0;) {
        // A failed or short write stops before its bytes are counted, so the total falls short and
        // the caller notices.
        if (file >= 0 && ::write(file, buffer.data(), static_cast<std::size_t>(got)) != got) break;
        received += static_cast<std::uint64_t>(got);
    }
    // The sync is part of the copy and so of its time, as it is for fetch_song. If it fails, the
    // copy counts as nothing received.
    if (file >= 0 && (::fsync(file) != 0 || ::close(file) != 0)) received = 0;
    ::close(connection);
    return received;
}

void tcpRounds(benchmark::State& state, const std::string& what, const std::filesystem::path& dest) {
    if (!theRun->link.shape(state.range(0) != 0)) return state.SkipWithError("cannot shape the link (no tbf?)");
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds();
        const auto started = Clock::now();
        // Connecting, creating the file and syncing it all fall inside the timed span.
        const std::uint64_t received = tcpCopy(dest);
        const double took = std::chrono::duration<double>(Clock::now() - started).count();
        if (received != kLinkSongSize) return state.SkipWithError("TCP copy failed");
        record(state, measureName(what, state), took, cpuSeconds() - cpuBefore);
    }
    if (!dest.empty()) std::filesystem::remove(dest);
}

void BM_LinkTcpCopy(benchmark::State& state) {
    tcpRounds(state, "tcp_copy", harmolade::bench::workFolder() / "link-copied.song");
}
BENCHMARK(BM_LinkTcpCopy)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kLinkRounds);

void BM_LinkTcpStream(benchmark::State& state) { tcpRounds(state, "tcp_stream", {}); }
BENCHMARK(BM_LinkTcpStream)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kLinkRounds);

void BM_LinkRatios(benchmark::State& state) {
    for (auto _ : state) {
    }
    // Both measures moved the same file, so dividing the reference's median time by the measure's
    // gives the ratio of speeds. Above 1 means faster than the reference.
    const auto speedOver = [](const std::string& measure, const std::string& reference) {
        const double took = median(rounds()[measure]);
        return took > 0 ? median(rounds()[reference]) / took : 0.0;
    };
    for (const std::string link : {"_shaped", "_full"}) {
        state.counters["fetch_over_tcp_copy" + link] = speedOver("fetch" + link, "tcp_copy" + link);
        state.counters["fetch_over_tcp_stream" + link] = speedOver("fetch" + link, "tcp_stream" + link);
        // The CPU medians are per song of 0.2 GB, so 0.3 s for a round becomes 1.5 s per GB.
        for (const std::string what : {"fetch", "tcp_copy", "tcp_stream"})
            state.counters[what + link + "_cpu_s_per_GB"] = median(rounds()[what + link + "_cpu"]) / (kLinkSongSize / 1e9);
    }
}
// Registered last, because it reads what the benchmarks before it have recorded.
BENCHMARK(BM_LinkRatios)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Checked before anything is created. The status is 0, so a run without root does not count as
    // a failure.
    if (::geteuid() != 0) {
        std::puts("bench_sync_link: network namespaces need root; nothing measured.");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    Run run;
    theRun = &run;
    if (!run.link.make()) return 1;
    run.path = makeSongFile();

    // The sender forks before this process starts any thread, so each side's sockets live in its namespace.
    int told[2];
    // `told` carries the address from the child to the parent. `quit` carries no data, and closing
    // it is the signal to stop.
    int quit[2];
    // O_CLOEXEC keeps the pipe ends out of the shells that shape() starts later.
    if (::pipe2(told, O_CLOEXEC) != 0 || ::pipe2(quit, O_CLOEXEC) != 0) return 1;
    run.sender = ::fork();
    if (run.sender == 0) {
        ::close(told[0]);
        ::close(quit[1]);
        runSender(run.path, told[1], quit[0]);
    }
    ::close(told[1]);
    ::close(quit[0]);
    // Closing the write end ends the child's read. Waiting for the child then makes sure it is
    // gone before ~Link removes the namespaces.
    const auto stopSender = [&] {
        ::close(quit[1]);
        ::waitpid(run.sender, nullptr, 0);
    };
    std::string address;
    // Ends at the newline, or at end of file if the child exited early. The latter works only
    // because the parent has closed its own copy of told[1].
    for (char c; ::read(told[0], &c, 1) == 1 && c != '\n';) address += c;
    ::close(told[0]);
    if (address.empty() || !enter(kFetcherSpace)) {
        std::fputs("bench_sync_link: the sending side did not start\n", stderr);
        stopSender();
        return 1;
    }
    // The main thread is now in the fetcher's namespace, and the node's threads and sockets start
    // there. shape() still reaches both ends, because `tc -n` opens a namespace by its name.
    run.fetcher = startNode(secretKey(95), std::make_shared<RecordingProvider>());
    if (!run.fetcher->add_peer_address(address)) return 1;
    run.senderId = decodeDeviceAddress(address)->id.text();
    // One request over the link before the benchmarks, so that a dead link ends the program here
    // and not inside a round.
    if (!finish(run.fetcher->fetch_catalog(run.senderId))) {
        std::fputs("bench_sync_link: no connection over the link\n", stderr);
        stopSender();
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The fetching node goes down while the sender still runs. The sender follows, and the
    // namespaces go last, when `run` is destroyed.
    shutDown(run.fetcher);
    stopSender();
    return 0;
}
