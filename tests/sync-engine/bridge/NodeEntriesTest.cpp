// The node and the free functions through the engine's C entries only, with the application's callback
// objects played by the test table: starting, keys and hashes, identity and the peer address table, and
// two nodes on 127.0.0.1 fetching from each other.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/support/TestEnvironment.h"
#include "tests/sync-engine/bridge/Bytes.h"
#include "tests/sync-engine/bridge/CEntries.h"
#include "tests/sync-engine/bridge/CallbackTable.h"
#include "tests/sync-engine/support/WaitFor.h"

using namespace harmolade::engine;
using namespace harmolade::engine::test;
using harmolade::test::readFile;
using harmolade::test::TemporaryFolder;
using harmolade::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Keeps the defaults of TestProvider: an empty catalogue (a count of zero in four bytes), no file
// for any song, and every peer allowed.
std::shared_ptr<TestProvider> allowingProvider() { return std::make_shared<TestProvider>(); }

// The address text of `id` pointing at where `other` listens on loopback.
std::string addressOfAt(const std::string& id, const CNode& other) {
    nlohmann::json address = nlohmann::json::parse(loopbackText(other.address()));
    // Only the id changes; the port stays that of `other`. A dial then reaches `other` but expects
    // the node that belongs to `id`.
    address["id"] = id;
    return address.dump();
}

// Asks the b3sum program for an independent hash to compare with. With --no-names it prints the
// hash alone, and the line end is cut off. On failure the text returned cannot equal a hash, so
// the comparison fails and shows the cause.
std::string b3sum(const fs::path& path) {
    const std::string command = std::string(HARMOLADE_B3SUM) + " --no-names '" + path.string() + "'";
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char line[128] = {};
    if (!pipe || !std::fgets(line, sizeof line, pipe.get())) return "(b3sum gave nothing)";
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Waits because the engine may free the object shortly after the call that used it has finished.
// The wait accepts one or more frees and the second test insists on one, so a double free that has
// already happened fails at once and does not wait out the time limit.
bool oneFreeEventually(std::uint64_t handle) {
    return eventually([&] { return callbacks::freesOf(handle) >= 1; }) && callbacks::freesOf(handle) == 1;
}

class NodeEntries : public ::testing::Test {
protected:
    void SetUp() override { callbacks::registerTables(); }
    // Every test on this fixture also fails if the engine called a handle that was unknown or
    // already freed, even when its own checks passed.
    void TearDown() override { EXPECT_EQ(callbacks::faults(), std::vector<std::string>{}); }
};

TEST_F(NodeEntries, AKeyOfAnotherLengthFailsWithoutStartingAndTheProviderIsFreedOnce) {
    // One byte below and one above the 32 that a key must have.
    for (const std::size_t length : {31u, 33u}) {
        const std::uint64_t provider = callbacks::add(allowingProvider());
        const auto started = finishHandle(
            ffi_harmolade_sync_syncnode_start(bufferOf(keyBytes(ByteVector(length, 7))), provider));
        EXPECT_EQ(started.outcome.code, 1) << length;
        EXPECT_EQ(describe(started.outcome), "Failed: a secret key is 32 bytes") << length;
        EXPECT_EQ(started.value, 0u);
        EXPECT_TRUE(oneFreeEventually(provider)) << length;
        // The single recorded call is the free: the provider was not asked for anything before the
        // key was turned down.
        EXPECT_EQ(callbacks::callsOf(provider), std::vector<std::string>{"free"}) << length;
    }
}

TEST_F(NodeEntries, AKeyBufferShortOfItsCountFailsToConvertAndStillGivesTheProviderBack) {
    const std::uint64_t provider = callbacks::add(allowingProvider());
    ByteVector bytes = keyBytes(ByteVector(32, 7));
    bytes.pop_back();  // says 32, holds 31
    const auto started = finishHandle(ffi_harmolade_sync_syncnode_start(bufferOf(bytes), provider));
    // Code 2 and not 1: the bytes could not be read as an argument at all, whereas a key that is
    // readable but of the wrong length is a declared error.
    EXPECT_EQ(started.outcome.code, 2);
    EXPECT_EQ(started.outcome.errorText(),
              "Failed to convert arg 'secret_key':\nnot enough bytes remaining in buffer (31 < 32)");
    // No waiting here, unlike in the test above: once the failed start has been finished, the
    // provider must already be free.
    EXPECT_EQ(callbacks::freesOf(provider), 1);
}

TEST_F(NodeEntries, ANewSecretKeyIsThirtyTwoFreshBytes) {
    BridgeCallStatus status = emptyStatus();
    const ByteVector first = takeBytes(ffi_harmolade_sync_generate_secret_key(&status));
    const ByteVector second = takeBytes(ffi_harmolade_sync_generate_secret_key(&status));
    EXPECT_EQ(status.code, 0);
    // Four bytes of length and 32 of key; the length reads 00 00 00 20, which is 32 in hex.
    ASSERT_EQ(first.size(), 36u);
    EXPECT_EQ(hexBytes(std::span(first).first(4)), "00 00 00 20");
    EXPECT_EQ(second.size(), 36u);
    EXPECT_NE(first, second);
}

TEST_F(NodeEntries, HashFileAgreesWithB3sumAndAMissingFileIsFailedWithTheSystemsText) {
    TemporaryFolder folder;
    writeFile(folder / "empty", "");
    // One byte more than a mebibyte, so the file does not end on a round block.
    std::string content(1024 * 1024 + 1, '\0');
    // i * 7 alone repeats every 256 bytes, which would make all the kibibytes alike. Adding i /
    // 1024 shifts each one: byte 0 is 0 and byte 1024 is 1. Blocks that were read twice or in the
    // wrong order would therefore change the hash.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 1024);
    writeFile(folder / "big", content);

    const auto hash = [](const fs::path& path) {
        BridgeCallStatus status = emptyStatus();
        const std::string text = takeText(ffi_harmolade_sync_hash_file(bufferOf(path.string()), &status));
        return std::make_pair(outcomeOf(status), text);
    };
    const auto [emptyOutcome, emptyHash] = hash(folder / "empty");
    EXPECT_EQ(emptyOutcome.code, 0);
    EXPECT_EQ(emptyHash, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
    EXPECT_EQ(emptyHash, b3sum(folder / "empty"));
    EXPECT_EQ(hash(folder / "big").second, b3sum(folder / "big"));

    const auto [missing, nothing] = hash(folder / "missing");
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(describe(missing).starts_with("Failed: ")) << describe(missing);
    // Error number 2 is "no such file or directory" on Linux.
    EXPECT_TRUE(describe(missing).ends_with(" (os error 2)")) << describe(missing);
    EXPECT_EQ(nothing, "");
}

TEST_F(NodeEntries, TheNodeIdIsSixtyFourHexDigitsFixedByTheKey) {
    const CNode one(seededKey(31), callbacks::add(allowingProvider()));
    // A second node from the same key, with a provider of its own since each node frees the one it
    // was given.
    const CNode again(seededKey(31), callbacks::add(allowingProvider()));
    const std::string id = one.nodeId();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{64}"))) << id;
    EXPECT_EQ(one.nodeId(), id);
    EXPECT_EQ(again.nodeId(), id);
    EXPECT_EQ(nlohmann::json::parse(one.address())["id"], id);
}

TEST_F(NodeEntries, APeerAddressIsReadStrictlyAndAFailedOneChangesNothing) {
    const CNode a(seededKey(32), callbacks::add(allowingProvider()));
    const CNode b(seededKey(33), callbacks::add(allowingProvider()));
    const std::string text = loopbackText(a.address());

    struct Row {
        std::string text;
        std::string expected;  // "ok", or a pattern of the Failed message
    };
    // Whitespace after the JSON is accepted, any other trailing character is not. The table ends
    // with a good text, so a's address is known when the checks after the loop begin.
    const Row rows[] = {
        {"", "Failed: .* at line 1 column [0-9]+"},
        {"{", "Failed: .* at line 1 column [0-9]+"},
        {"not json", "Failed: .* at line 1 column [0-9]+"},
        {text + "x", "Failed: trailing characters at line 1 column [0-9]+"},
        {text + " \n", "ok"},
        {text + "\t\r\n", "ok"},
        {text, "ok"},
    };
    for (const Row& row : rows) {
        const Outcome added = b.addPeerAddress(row.text);
        EXPECT_TRUE(std::regex_match(describe(added), std::regex(row.expected))) << row.text << " → " << describe(added);
    }
    // The failures above left the table as the last good text made it.
    EXPECT_EQ(b.addPeerAddress("{\"id\":\"" + a.nodeId() + "\"}").code, 1);
    // The text just refused had a's id but no address. Had it replaced the entry, there would be
    // nothing to dial and this fetch would fail.
    EXPECT_EQ(b.fetchCatalog(a.nodeId()).outcome.code, 0);
}

TEST_F(NodeEntries, TheLastAddressForAnIdIsTheOneDialled) {
    const CNode a(seededKey(34), callbacks::add(allowingProvider()));
    const CNode b(seededKey(35), callbacks::add(allowingProvider()));
    const CNode c(seededKey(36), callbacks::add(allowingProvider()));

    ASSERT_EQ(b.addPeerAddress(loopbackText(a.address())).code, 0);
    ASSERT_EQ(b.addPeerAddress(addressOfAt(a.nodeId(), c)).code, 0);  // a's id at c's port: c is not a
    // The dial reaches c, which cannot prove that it is a. Which error comes back is left open;
    // what counts is that the older, good address was not tried instead.
    EXPECT_NE(b.fetchCatalog(a.nodeId()).outcome.code, 0);
    ASSERT_EQ(b.addPeerAddress(loopbackText(a.address())).code, 0);
    EXPECT_EQ(describe(b.fetchCatalog(a.nodeId()).outcome), "ok");
}

// Node a serves what the test offers through its scripted provider, and node b, which has been
// given a's address, does the fetching. Tests fill `entries` and `offered` after SetUp but before
// they fetch: the provider reads them at call time, on the engine's threads and without a lock.
class TwoNodes : public NodeEntries {
protected:
    void SetUp() override {
        NodeEntries::SetUp();
        providerA->catalog = [this] { return CallbackAnswer{0, {}, callbacks::catalogBytes(entries)}; };
        providerA->songFile = [this](const std::string& id) {
            if (id == "slow") {
                std::unique_lock lock(gateMutex);
                slowAsked = true;
                gateChanged.notify_all();
                // Holds this call until openGate(). The limit of ten seconds lets the engine's
                // thread go even if a test fails before it opens the gate.
                gateChanged.wait_for(lock, std::chrono::seconds(10), [this] { return gateOpen; });
                slowAnswered = true;
            }
            // An id that was not offered is answered with an absent path, which the fetching side
            // reports as NotFound.
            const auto found = offered.find(id);
            return CallbackAnswer{0, {}, callbacks::songFileBytes(found == offered.end() ? std::nullopt
                                                                                           : std::optional(found->second))};
        };
        handleA = callbacks::add(providerA);
        a = std::make_unique<CNode>(seededKey(40), handleA);
        b = std::make_unique<CNode>(seededKey(41), callbacks::add(allowingProvider()));
        idA = a->nodeId();
        ASSERT_EQ(b->addPeerAddress(loopbackText(a->address())).code, 0);
    }

    void offer(const std::string& id, const std::string& content) {
        const fs::path path = folder / ("offered-" + id);
        writeFile(path, content);
        offered[id] = path.string();
    }

    void openGate() {
        const std::lock_guard lock(gateMutex);
        gateOpen = true;
        gateChanged.notify_all();
    }

    TemporaryFolder folder;
    std::vector<SongEntry> entries;
    std::map<std::string, std::string> offered;
    std::shared_ptr<TestProvider> providerA = std::make_shared<TestProvider>();
    std::uint64_t handleA = 0;
    std::unique_ptr<CNode> a;
    std::unique_ptr<CNode> b;
    std::string idA;

    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool gateOpen = false;
    bool slowAsked = false;
    // Atomic because the test reads it without taking gateMutex; the other two flags are read and
    // written under the lock.
    std::atomic<bool> slowAnswered{false};
};

TEST_F(TwoNodes, TheCatalogueArrivesAndTheConnectionIsThenDirect) {
    entries = {{"A-1", "Ünïcode title", "Artist", std::string(64, 'a'), std::string(64, 'b')},
               {"Z-9", "Last", std::nullopt, std::string(64, 'c'), std::nullopt}};
    // An absent kind: b knows a's address, but nothing has connected them yet.
    EXPECT_EQ(hexBytes(b->connectionKind(idA)), "00");
    const auto listed = b->fetchCatalog(idA);
    ASSERT_EQ(describe(listed.outcome), "ok");
    EXPECT_EQ(listed.value, callbacks::catalogBytes(entries));
    const ByteVector direct = b->connectionKind(idA);
    // The length is given because the text contains zero bytes: one for "present", four of length
    // and six letters make 11. The literal is split after \x06 because the d of "direct" is a hex
    // digit and would otherwise be read as part of the escape.
    EXPECT_EQ(std::string(direct.begin(), direct.end()), std::string("\x01\x00\x00\x00\x06" "direct", 11));
}

TEST_F(TwoNodes, APeerThatIsNoDeviceIdIsNamedSoAndHasNoConnection) {
    EXPECT_EQ(describe(b->fetchCatalog("no such device").outcome), "Failed: not a device id");
    const std::uint64_t progress = callbacks::add(std::make_shared<TestProgress>());
    EXPECT_EQ(describe(b->fetchSong("no such device", "S", (folder / "s").string(), progress)), "Failed: not a device id");
    EXPECT_EQ(hexBytes(b->connectionKind("no such device")), "00");
    // Refused before there is anything to fetch, yet the progress object was handed over with the
    // call and still has to be freed.
    EXPECT_TRUE(oneFreeEventually(progress));
}

TEST_F(TwoNodes, ASongArrivesWithItsProgressAndEachProgressObjectIsFreedOnceSuccessOrNot) {
    const std::string content(300'000, 'x');
    offer("S", content);
    const fs::path dest = folder / "arrived";
    const std::uint64_t progress = callbacks::add(std::make_shared<TestProgress>());
    EXPECT_EQ(describe(b->fetchSong(idA, "S", dest.string(), progress)), "ok");
    EXPECT_EQ(readFile(dest), content);
    EXPECT_TRUE(oneFreeEventually(progress));
    const auto calls = callbacks::callsOf(progress);
    // At least the report of 0, the report of the full size and the free. How many reports come
    // between them is left open.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), "on_progress 0/300000");
    EXPECT_EQ(calls[calls.size() - 2], "on_progress 300000/300000");
    EXPECT_EQ(calls.back(), "free");

    const std::uint64_t missing = callbacks::add(std::make_shared<TestProgress>());
    EXPECT_EQ(describe(b->fetchSong(idA, "nothing", (folder / "none").string(), missing)), "NotFound");
    EXPECT_TRUE(oneFreeEventually(missing));
    // A song that is not there brings no report at all, not even 0 of 0; the free still comes.
    EXPECT_EQ(callbacks::callsOf(missing), std::vector<std::string>{"free"});
}

TEST_F(TwoNodes, AFreedFetchRunsToItsEndAndThenFreesItsProgress) {
    offer("S", std::string(200'000, 'y'));
    const fs::path dest = folder / "detached";
    const std::uint64_t progress = callbacks::add(std::make_shared<TestProgress>());
    const std::uint64_t future = ffi_harmolade_sync_syncnode_fetch_song(b->self(), bufferOf(idA), bufferOf(std::string("S")),
                                                                        bufferOf(dest.string()), progress);
    // The one poll this future gets. Its continuation does nothing, and the future is freed right
    // after without a completion, as an application does when it loses interest.
    ffi_harmolade_sync_future_poll_void(future, [](std::uint64_t, std::int8_t) {}, 0);
    ffi_harmolade_sync_future_free_void(future);
    // No completion will tell when the fetch is done, so the test watches for the file itself.
    EXPECT_TRUE(eventually([&] { return fs::exists(dest); }));
    EXPECT_TRUE(oneFreeEventually(progress));
}

TEST_F(TwoNodes, ASongFileThatBlocksDoesNotHoldUpAnotherFetch) {
    offer("slow", "slow bytes");
    offer("fast", std::string(100'000, 'f'));
    // In a thread of its own because fetchSong returns only when the fetch has finished, and this
    // one waits at the gate.
    std::thread slowFetch([&] { (void)b->fetchSong(idA, "slow", (folder / "slow").string(), callbacks::add(std::make_shared<TestProgress>())); });
    {
        std::unique_lock lock(gateMutex);
        // The fast fetch must not start before the slow song_file call is really inside its wait;
        // otherwise it could win the race and prove nothing.
        ASSERT_TRUE(gateChanged.wait_for(lock, std::chrono::seconds(20), [this] { return slowAsked; }));
    }
    const std::uint64_t progress = callbacks::add(std::make_shared<TestProgress>());
    EXPECT_EQ(describe(b->fetchSong(idA, "fast", (folder / "fast").string(), progress)), "ok");
    // The gate is still closed here, so a true would mean that the slow call ran into its time
    // limit while the fast fetch was waiting for it.
    EXPECT_FALSE(slowAnswered) << "the fast fetch waited for the slow song_file";
    EXPECT_GE(callbacks::callsOf(progress).size(), 2u);
    // Opened before the join; otherwise the join would have to wait until the gate's own time
    // limit had passed.
    openGate();
    slowFetch.join();
    EXPECT_EQ(readFile(folder / "slow"), "slow bytes");
}

TEST_F(NodeEntries, TheProviderIsFreedOnceWhenTheNodeAndItsTasksAreGone) {
    const std::uint64_t provider = callbacks::add(allowingProvider());
    {
        const CNode node(seededKey(50), provider);
        const std::uint64_t waiting = ffi_harmolade_sync_syncnode_wait_until_online(node.self(), 0);
        EXPECT_EQ(finishI8(waiting).outcome.code, 0);
        // The node still lives and may call its provider, so finishing one of its futures must not
        // free it.
        EXPECT_EQ(callbacks::freesOf(provider), 0);
    }
    EXPECT_TRUE(oneFreeEventually(provider));
    // The count was already 1. The pause gives a second, mistaken free from a task that ends late
    // the time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(callbacks::freesOf(provider), 1);
}

}  // namespace
