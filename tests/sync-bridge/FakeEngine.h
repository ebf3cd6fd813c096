#pragma once
// A scripted sync engine in place of the real one: buffers it made and gave back are counted, every
// handle it was handed is recorded, and its futures follow a script (poll results, whether the callback
// comes inside poll, from another thread or when the test says, and how completion ends).

#include <QByteArray>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "sync-bridge/EngineEntries.h"

namespace harmolade::sync::test {

struct FutureScript {
    enum class Resume { InsidePoll, FromThread, WhenReleased };
    std::vector<int8_t> polls{0};  // the last one repeats
    Resume resume = Resume::InsidePoll;
    // Completion: status code and error bytes, or the result.
    int8_t code = 0;
    QByteArray errorBytes;
    QByteArray bufferResult;
    int8_t i8Result = 0;
    uint64_t handleResult = 0;
};

struct FutureRecord {
    std::vector<uint64_t> continuations;
    int polls = 0;
    int completes = 0;
    int frees = 0;
    std::vector<std::thread::id> completedOn;
};

class FakeEngine {
public:
    // The engine every bridge operation of the test process uses; installed on first use.
    static FakeEngine& instance();

    const EngineEntries& entries() const { return entries_; }

    // Forgets futures, counts and scripts; waits for threads it started.
    void reset();

    // A buffer as the engine would hand it over.
    BridgeBuffer makeBuffer(const QByteArray& bytes);
    size_t liveBuffers();
    int bufferFrees();

    // The next futures that are made follow this script.
    void scriptFutures(const FutureScript& script);
    std::map<uint64_t, FutureRecord> futures();
    // Resumes every continuation held by a WhenReleased script with `pollResult`.
    void releaseHeld(int8_t pollResult);
    bool waitForHeld(size_t count);

    // Calls made, in order ("clone 2", "free_syncnode 2", "fetch_catalog self=4 peer=P", ...).
    std::vector<std::string> calls();
    void record(const std::string& call);

    // What the next synchronous node calls answer.
    std::function<void(BridgeCallStatus*)> syncStatus = [](BridgeCallStatus*) {};
    QByteArray textResult = "text";

    uint32_t contractVersion = 0;
    std::array<uint16_t, kChecksumCount> checksums{};
    std::vector<int> checksumCalls;
    std::vector<const void*> registeredTables;

    // Used by the entries.
    std::mutex mutex;
    uint64_t newFuture();
    FutureScript scriptOf(uint64_t future);
    void poll(uint64_t future, BridgeContinuation continuation, uint64_t data);
    void completed(uint64_t future, BridgeCallStatus* status);
    void freed(uint64_t future);
    void takeBuffer(BridgeBuffer buffer);

private:
    FakeEngine();

    EngineEntries entries_{};
    std::set<const uint8_t*> live_;
    int bufferFrees_ = 0;
    FutureScript script_;
    std::map<uint64_t, FutureScript> scripts_;
    std::map<uint64_t, FutureRecord> futures_;
    std::vector<std::pair<BridgeContinuation, uint64_t>> held_;
    std::condition_variable heldChanged_;
    std::vector<std::thread> threads_;
    std::vector<std::string> calls_;
    uint64_t nextFuture_ = 1000;
};

}  // namespace harmolade::sync::test
