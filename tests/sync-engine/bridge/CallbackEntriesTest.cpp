// The application's callback objects through the engine's C entries: how each answer of a table method
// is taken (directly through the method entries, and by a running node), the frees, an engine-held
// object behind an even handle, and a table that was never registered.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "sync-engine/bridge/CallbackObjects.h"
#include "tests/support/TestEnvironment.h"
#include "tests/sync-engine/bridge/Bytes.h"
#include "tests/sync-engine/bridge/CEntries.h"
#include "tests/sync-engine/bridge/CallbackTable.h"
#include "tests/sync-engine/support/FreshProcess.h"
#include "tests/sync-engine/support/RecordingProvider.h"
#include "tests/sync-engine/support/WaitFor.h"

using namespace harmolade::engine;
using namespace harmolade::engine::test;
using harmolade::test::TemporaryFolder;
using harmolade::test::writeFile;

namespace {

// Expected when one byte remains after a complete value, as in five zero bytes where an empty
// catalog takes four.
const std::string junk = "Callback interface failure: junk data left in buffer after lifting (count: 1)";
const std::string unexpectedError = "Callback interface method returned unexpected error";
const std::string boom = "Callback interface failure: boom";

// A successful answer whose value is these exact bytes, so a test can also send encodings the
// engine must reject.
CallbackAnswer bytes(const std::string& hex) { return CallbackAnswer{0, {}, bytesOf(hex)}; }
// Code 1 is the declared-error code, here with no error bytes. These callback methods are expected
// to report it as an unexpected error.
CallbackAnswer code1() { return CallbackAnswer{1, {}, {}}; }
CallbackAnswer code2(const std::string& message) { return CallbackAnswer{2, message, {}}; }

// What an entry gave: "ok <hex of the value>" or "code 2: <text>".
std::string shown(BridgeCallStatus& status, const std::string& valueHex) {
    // Takes the error buffer back and resets the status, so it must run once per call, after the
    // entry has returned.
    const Outcome outcome = outcomeOf(status);
    return outcome.code == 0 ? "ok " + valueHex : describe(outcome);
}

// Registers the tables before a test makes any handle and checks afterwards that no handle was
// misused. The fault list belongs to the whole process and is not cleared between tests, so a
// fault also fails later tests run in the same process.
class CallbackEntries : public ::testing::Test {
protected:
    void SetUp() override { callbacks::registerTables(); }
    void TearDown() override { EXPECT_EQ(callbacks::faults(), std::vector<std::string>{}); }
};

TEST_F(CallbackEntries, EachAnswerOfTheApplicationIsCheckedWhenCalledThroughTheMethodEntries) {
    struct Row {
        std::string method;
        CallbackAnswer answer;
        std::string expected;
    };
    // In the third catalog row the count promises one entry but a single byte follows, so reading
    // the next four-byte field fails with "1 < 4". In the second song_file row, 01 marks a present
    // path, 00 00 00 01 is its length and 2F is "/".
    const Row rows[] = {
        {"catalog", bytes("00 00 00 00"), "ok 00 00 00 00"},
        {"catalog", bytes("00 00 00 00 00"), "code 2: " + junk},
        {"catalog", bytes("00 00 00 01 00"), "code 2: Callback interface failure: not enough bytes remaining in buffer (1 < 4)"},
        {"catalog", code1(), "code 2: " + unexpectedError},
        {"catalog", code2("boom"), "code 2: " + boom},
        {"song_file", bytes("00"), "ok 00"},
        {"song_file", bytes("01 00 00 00 01 2F"), "ok 01 00 00 00 01 2F"},
        {"song_file", bytes("02"), "code 2: Callback interface failure: unexpected tag byte for Option"},
        {"song_file", bytes("00 00"), "code 2: " + junk},
        {"song_file", code2("boom"), "code 2: " + boom},
        {"is_allowed", bytes("01"), "ok 01"},
        {"is_allowed", bytes("00"), "ok 00"},
        {"is_allowed", bytes("02"), "code 2: Callback interface failure: unexpected byte for Boolean"},
        {"is_allowed", code1(), "code 2: " + unexpectedError},
        {"log", CallbackAnswer{}, "ok "},
        {"log", code2("boom"), "code 2: " + boom},
        {"on_progress", CallbackAnswer{}, "ok "},
        {"on_progress", code1(), "code 2: " + unexpectedError},
    };
    for (const Row& row : rows) {
        // Every callback gives the row's answer, but only the object whose method the row names is
        // added to the registry, and only that method is called.
        auto provider = std::make_shared<TestProvider>();
        provider->catalog = [&] { return row.answer; };
        provider->songFile = [&](const std::string&) { return row.answer; };
        provider->isAllowed = [&](const std::string&) { return row.answer; };
        provider->log = [&](const std::string&) { return row.answer; };
        auto progress = std::make_shared<TestProgress>();
        progress->onProgress = [&](std::uint64_t, std::uint64_t) { return row.answer; };

        BridgeCallStatus status = emptyStatus();
        std::string got;
        std::string call;
        std::uint64_t handle = 0;
        if (row.method == "catalog") {
            handle = callbacks::add(provider);
            // The returned buffer is taken back before the status is looked at, so it is released
            // for failing rows too.
            const ByteVector value = takeBytes(ffi_harmolade_sync_song_provider_catalog(handle, &status));
            got = shown(status, hexBytes(value));
            call = "catalog";
        } else if (row.method == "song_file") {
            handle = callbacks::add(provider);
            const ByteVector value = takeBytes(ffi_harmolade_sync_song_provider_song_file(handle, bufferOf(std::string("S")), &status));
            got = shown(status, hexBytes(value));
            call = "song_file S";
        } else if (row.method == "is_allowed") {
            handle = callbacks::add(provider);
            const std::int8_t value = ffi_harmolade_sync_song_provider_is_allowed(handle, bufferOf(std::string("peer")), &status);
            got = shown(status, hexBytes(ByteVector{static_cast<std::uint8_t>(value)}));
            call = "is_allowed peer";
        } else if (row.method == "log") {
            handle = callbacks::add(provider);
            ffi_harmolade_sync_song_provider_log(handle, bufferOf(std::string("a line")), &status);
            got = shown(status, "");
            call = "log a line";
        } else {
            // The remaining method is on_progress; its arguments 3 and 10 are recorded as "3/10".
            handle = callbacks::add(progress);
            ffi_harmolade_sync_transfer_progress_on_progress(handle, 3, 10, &status);
            got = shown(status, "");
            call = "on_progress 3/10";
        }
        EXPECT_EQ(got, row.expected) << row.method;
        // Exactly one call followed by one free: the method entry consumes its handle even when
        // the answer is a failure.
        EXPECT_EQ(callbacks::callsOf(handle), (std::vector<std::string>{call, "free"})) << row.method << " → " << row.expected;
    }
}

TEST_F(CallbackEntries, AnEngineHeldObjectBehindAnEvenHandleIsCalledDirectly) {
    auto released = std::make_shared<std::atomic<int>>(0);
    auto recording = std::make_shared<RecordingProvider>(released);
    recording->allow = [](const std::string& peer) { return peer == "friend"; };
    auto object = bridge::makeCounted<bridge::SongProviderObject>(recording);
    const std::uint64_t handle = bridge::handleOf(object.release());
    // Drops the test's own pointer, so that the provider can go away with the counted object's
    // last reference.
    recording.reset();
    // Parity tells the two kinds of handle apart: the test registry gives out odd numbers only (1,
    // 3, 5), so an even one stands for an engine object.
    ASSERT_EQ(handle % 2, 0u);

    BridgeCallStatus status = emptyStatus();
    // Each call below uses up one reference, so the second must be cloned before the first call.
    // The provider is still alive after the first call and released after the second.
    const std::uint64_t second = ffi_harmolade_sync_clone_object(handle, &status);
    EXPECT_EQ(ffi_harmolade_sync_song_provider_is_allowed(handle, bufferOf(std::string("friend")), &status), 1);
    EXPECT_EQ(released->load(), 0);
    EXPECT_EQ(ffi_harmolade_sync_song_provider_is_allowed(second, bufferOf(std::string("stranger")), &status), 0);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(released->load(), 1) << "each call consumed one reference";
}

// A node A whose provider answers as the row says, and a node B asking it.
class AnsweringNode : public CallbackEntries {
protected:
    // The callbacks read the answer members when they are called, so a test changes what the
    // running node is told by assigning a member. The provider is added first because the node
    // needs its handle to start.
    void SetUp() override {
        CallbackEntries::SetUp();
        provider->catalog = [this] { return catalogAnswer; };
        provider->songFile = [this](const std::string&) { return songFileAnswer; };
        provider->isAllowed = [this](const std::string&) { return allowedAnswer; };
        handleA = callbacks::add(provider);
        a = std::make_unique<CNode>(seededKey(70), handleA);
        b = std::make_unique<CNode>(seededKey(71), callbacks::add(std::make_shared<TestProvider>()));
        // B is given A's loopback address here; A is not told B's, because the requests go from B
        // to A.
        ASSERT_EQ(b->addPeerAddress(loopbackText(a->address())).code, 0);
        idA = a->nodeId();
    }

    // Waits for the text, since the node logs while the test goes on. Only recorded calls
    // beginning with "log " count, so the same text in another call's argument does not match.
    bool loggedEventually(const std::string& text) {
        return eventually([&] {
            for (const std::string& call : callbacks::callsOf(handleA))
                if (call.starts_with("log ") && call.find(text) != std::string::npos) return true;
            return false;
        });
    }

    std::shared_ptr<TestProvider> provider = std::make_shared<TestProvider>();
    CallbackAnswer catalogAnswer = bytes("00 00 00 00");
    CallbackAnswer songFileAnswer = bytes("00");
    CallbackAnswer allowedAnswer = bytes("01");
    std::uint64_t handleA = 0;
    // Declared after the provider and its answers, so the nodes are destroyed first and their
    // shutdown can still use what the callbacks refer to.
    std::unique_ptr<CNode> a;
    std::unique_ptr<CNode> b;
    std::string idA;
};

TEST_F(AnsweringNode, ARunningNodeActsOnEachAnswer) {
    TemporaryFolder folder;
    // Each fetch needs a newly added progress object, because a fetch frees the handle it is
    // given.
    const auto fetchSong = [&] {
        return describe(b->fetchSong(idA, "S", (folder / "S").string(), callbacks::add(std::make_shared<TestProgress>())));
    };

    // Refusals first: a refused connection is not kept, so each row asks again.
    allowedAnswer = bytes("00");
    EXPECT_EQ(describe(b->fetchCatalog(idA).outcome), "NotAllowed");
    // A byte that is no Boolean, and below it a failing callback, must refuse the peer just as a
    // plain 00 does: without a readable yes there is no access.
    allowedAnswer = bytes("02");
    EXPECT_EQ(describe(b->fetchCatalog(idA).outcome), "NotAllowed");
    allowedAnswer = code2("boom");
    EXPECT_EQ(describe(b->fetchCatalog(idA).outcome), "NotAllowed");
    // From here on B is admitted, so the following requests reach the catalog and song file
    // answers.
    allowedAnswer = bytes("01");

    catalogAnswer = bytes("00 00 00 00");
    const auto empty = b->fetchCatalog(idA);
    EXPECT_EQ(describe(empty.outcome), "ok");
    EXPECT_EQ(hexBytes(empty.value), "00 00 00 00");

    catalogAnswer = bytes("00 00 00 00 00");
    // B is only required to see a failure; the reason is looked for in the log of A, whose
    // provider gave the bad answer.
    EXPECT_NE(b->fetchCatalog(idA).outcome.code, 0);
    EXPECT_TRUE(loggedEventually(junk));

    songFileAnswer = bytes("00");
    // Tag 00 means no path, which is an ordinary answer and becomes NotFound, unlike the failing
    // answers below.
    EXPECT_EQ(fetchSong(), "NotFound");

    songFileAnswer = code2("boom");
    EXPECT_NE(fetchSong(), "ok");
    EXPECT_TRUE(loggedEventually(boom));

    songFileAnswer = code1();
    EXPECT_NE(fetchSong(), "ok");
    EXPECT_TRUE(loggedEventually(unexpectedError));
}

// Here the failing callback is on the receiving side: A offers a real file, and B's progress
// object answers with code 2. The message must come back to the caller inside the fetch's own
// error.
TEST_F(AnsweringNode, AProgressObjectThatFailsStopsItsFetch) {
    TemporaryFolder folder;
    writeFile(folder / "offered", std::string(50'000, 'z'));
    songFileAnswer = CallbackAnswer{0, {}, callbacks::songFileBytes((folder / "offered").string())};
    auto progress = std::make_shared<TestProgress>();
    progress->onProgress = [](std::uint64_t, std::uint64_t) { return code2("boom"); };
    const std::uint64_t handle = callbacks::add(progress);
    const std::string outcome = describe(b->fetchSong(idA, "S", (folder / "arrived").string(), handle));
    EXPECT_TRUE(outcome.starts_with("Failed: task ")) << outcome;
    EXPECT_NE(outcome.find(boom), std::string::npos) << outcome;
    // The free may come after the fetch has finished, so it is waited for.
    EXPECT_TRUE(eventually([&] { return callbacks::freesOf(handle) == 1; }));
}

// Registration lasts for the whole process, so this needs a fresh one, and a plain TEST, because
// the fixture's SetUp would register the tables. Handles 1 and 3 are odd, which sends the calls to
// the missing tables. The report stays empty when both calls fail with the expected text.
TEST(CallbackTables, AMethodCalledBeforeItsTableWasRegisteredFailsSayingSo) {
    EXPECT_IN_FRESH_PROCESS([] {
        BridgeCallStatus status = emptyStatus();
        (void)ffi_harmolade_sync_song_provider_catalog(1, &status);
        const Outcome catalog = outcomeOf(status);
        ffi_harmolade_sync_transfer_progress_on_progress(3, 1, 2, &status);
        const Outcome progress = outcomeOf(status);
        std::string report;
        if (catalog.code != 2 || catalog.errorText().find("SongProvider callback table was not set") == std::string::npos)
            report += "catalog: " + describe(catalog) + "\n";
        if (progress.code != 2 || progress.errorText().find("TransferProgress callback table was not set") == std::string::npos)
            report += "on_progress: " + describe(progress) + "\n";
        return report;
    });
}

}  // namespace
