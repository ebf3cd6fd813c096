// The asynchronous calls over the scripted engine's futures.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sync-bridge/AsyncCall.h"
#include "sync-bridge/Converters.h"
#include "sync-bridge/SyncNode.h"
#include "tests/sync-bridge/FakeEngine.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade::sync;
using harmolade::sync::test::FakeEngine;
using harmolade::test::waitUntil;
using harmolade::sync::test::FutureRecord;
using harmolade::sync::test::FutureScript;

namespace {

// Every test shares the one FakeEngine instance, so it is reset before and after each. TearDown()
// then adds two checks to every test: no engine buffer is still alive and no continuation handle
// is still registered.
class AsyncCalls : public ::testing::Test {
protected:
    void SetUp() override {
        // Calls run on several threads; this style starts the test program afresh for a death test
        // instead of carrying on in a bare fork.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        fake.reset();
    }
    void TearDown() override {
        fake.reset();
        EXPECT_EQ(fake.liveBuffers(), 0u) << "a buffer was left behind";
        EXPECT_EQ(continuationHandles().size(), 0u);
    }

    // The one future made so far.
    FutureRecord onlyFuture() {
        const auto futures = fake.futures();
        EXPECT_EQ(futures.size(), 1u);
        // An empty record lets the caller's own checks fail instead of reading past the end of an
        // empty map.
        return futures.empty() ? FutureRecord{} : futures.begin()->second;
    }

    FakeEngine& fake = FakeEngine::instance();
    // The handle 4 is what the fake's call log shows as "self=4".
    std::shared_ptr<SyncNode> node = std::make_shared<SyncNode>(uint64_t{4});
};

// Encodes entries with the sequence converter, to serve as the buffer a scripted catalog future
// hands back.
QByteArray catalogOf(const QList<SongEntry>& entries) {
    ByteWriter writer;
    FfiConverterSequenceTypeSongEntry::write(entries, writer);
    return writer.bytes();
}

// Each poll takes a fresh continuation, and a result of 0 ends the polling. However many polls it
// takes, the future is completed once and freed once.
TEST_F(AsyncCalls, PollResultsDecideHowManyContinuationsAndTheFutureEndsOnce) {
    const QList<SongEntry> entries{{"S", "T", std::nullopt, "h", std::nullopt}};
    struct Case {
        std::vector<int8_t> polls;
        FutureScript::Resume resume;
        int continuations;
    };
    // Polls of 1, 1, 0 need three continuations, whether the engine resumes inside the poll or
    // from a thread. The 5 shows that any result other than 0 leads to another poll.
    const Case cases[] = {
        {{0}, FutureScript::Resume::InsidePoll, 1},
        {{1, 1, 0}, FutureScript::Resume::InsidePoll, 3},
        {{1, 1, 0}, FutureScript::Resume::FromThread, 3},
        {{5, 0}, FutureScript::Resume::FromThread, 2},
    };
    for (const Case& each : cases) {
        fake.reset();
        FutureScript script;
        script.polls = each.polls;
        script.resume = each.resume;
        script.bufferResult = catalogOf(entries);
        fake.scriptFutures(script);
        const auto callerThread = std::this_thread::get_id();
        auto catalog = node->fetchCatalog("P");
        catalog.waitForFinished();
        EXPECT_EQ(catalog.result().value(), entries);
        const FutureRecord record = onlyFuture();
        EXPECT_EQ(record.continuations.size(), static_cast<size_t>(each.continuations));
        EXPECT_EQ(record.completes, 1);
        EXPECT_EQ(record.frees, 1);
        // Completion must happen off the calling thread, even when the engine resumes inside the
        // poll.
        EXPECT_NE(record.completedOn.front(), callerThread);
    }
    // Continuation handles only grow.
    const auto lastRecord = onlyFuture();
    // The record is that of the last case, polls 5 and 0, hence two continuations.
    EXPECT_EQ(lastRecord.continuations.size(), 2u);
    EXPECT_LT(lastRecord.continuations[0], lastRecord.continuations[1]);
}

// Code 1 marks a declared error: its bytes are lifted into the result the caller reads, and the
// process goes on.
TEST_F(AsyncCalls, AnErrorArrivesAfterTheFutureWasFreed) {
    FutureScript script;
    script.code = 1;
    // The length is given because the bytes begin with zeros, which would otherwise end the
    // string. They form a big-endian 4, which must lift to notFound.
    script.errorBytes = QByteArray("\0\0\0\x04", 4);
    fake.scriptFutures(script);
    auto fetched = node->fetchSong("P", "S", "/dest", std::make_shared<TransferProgressImpl>(NoHandle{}));
    fetched.waitForFinished();
    ASSERT_NE(fetched.result().syncError(), nullptr);
    EXPECT_EQ(*fetched.result().syncError(), SyncError::notFound());
    EXPECT_EQ(onlyFuture().frees, 1);
    const auto calls = fake.calls();
    // The node's handle is cloned before the call that uses it, so two entries are logged for one
    // fetch.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "clone 4");
    EXPECT_EQ(calls[1].rfind("fetch_song self=4 P S /dest progress=", 0), 0u) << calls[1];
    // The progress object went into its map and stays there until the engine frees its handle.
    const uint64_t progress = std::stoull(calls[1].substr(calls[1].rfind('=') + 1));
    // Handles given out on this side are odd.
    EXPECT_EQ(progress % 2, 1u);
    songProviderCallbackTable();
    // Frees the handle through the callback table, as the engine would; only then is the map
    // empty.
    transferProgressCallbackTable()->free(progress);
    EXPECT_EQ(transferProgressHandles().size(), 0u);
}

TEST_F(AsyncCalls, ResultsOfEachKindAreLifted) {
    FutureScript script;
    // Any value other than 0 lifts to true, not just 1.
    script.i8Result = 2;
    fake.scriptFutures(script);
    EXPECT_TRUE(node->waitUntilOnline(5).result());
    script.i8Result = 0;
    fake.scriptFutures(script);
    EXPECT_FALSE(node->waitUntilOnline(5).result());

    // A single 0 byte is an optional without a value.
    script.bufferResult = QByteArray(1, '\0');
    fake.scriptFutures(script);
    EXPECT_EQ(node->connectionKind("P").result(), std::nullopt);
    // A presence byte, a four-byte length of 6 and the text make 11 bytes. The literal is split
    // because the d of "direct" would otherwise be read as part of the hex escape.
    script.bufferResult = QByteArray("\x01\0\0\0\x06" "direct", 11);
    fake.scriptFutures(script);
    EXPECT_EQ(node->connectionKind("P").result(), QStringLiteral("direct"));

    node->shutdown().waitForFinished();

    script.handleResult = 8;
    fake.scriptFutures(script);
    class Provider : public SongProvider {
        QList<SongEntry> catalog() override { return {}; }
        std::optional<QString> songFile(const QString&) override { return std::nullopt; }
        bool isAllowed(const QString&) override { return true; }
        void log(const QString&) override {}
    };
    auto started = SyncNode::start(QByteArray(32, 'k'), std::make_shared<Provider>());
    const auto startedNode = started.result().value();
    EXPECT_EQ(startedNode->handle(), 8u);
    // The check covers results of every kind, the call without a result included.
    for (const auto& [handle, record] : fake.futures()) EXPECT_EQ(record.frees, 1) << handle;
    const auto calls = fake.calls();
    // The 32 key bytes travel behind a four-byte length, which makes 36.
    EXPECT_EQ(calls.back(), "start key=36 provider=1") << "the key as a byte string, the provider's first handle";
    // Plays the engine's part in letting go of the provider, which its handle would otherwise keep
    // registered.
    songProviderCallbackTable()->free(1);
}

// The bytes announce one entry, but a single byte follows. The read fails only after the engine
// has delivered its result, so the future must still be freed and the failure must come back as
// the result's error.
TEST_F(AsyncCalls, ALiftThatFailsStillFreesAndReachesTheCaller) {
    FutureScript script;
    script.bufferResult = QByteArray("\0\0\0\x01\x02", 5);
    fake.scriptFutures(script);
    auto catalog = node->fetchCatalog("P");
    EXPECT_EQ(describe(catalog.result().error()), "Reading the requested value would read past the end of the buffer");
    EXPECT_EQ(onlyFuture().frees, 1);
}

// Cancelling affects only the caller's view: the engine's future is still polled to its end,
// completed and freed.
TEST_F(AsyncCalls, CancellingTheQFutureLeavesTheCallToFinishAndFree) {
    FutureScript script;
    script.polls = {1, 0};
    script.resume = FutureScript::Resume::WhenReleased;
    script.bufferResult = catalogOf({});
    fake.scriptFutures(script);
    auto catalog = node->fetchCatalog("P");
    // Waiting until the engine holds a continuation makes sure that the cancel lands in the middle
    // of the call.
    ASSERT_TRUE(fake.waitForHeld(1));
    catalog.cancel();
    // Resuming with 1 leads to a second poll, held in turn; resuming that one with 0 lets the call
    // complete.
    fake.releaseHeld(1);
    ASSERT_TRUE(fake.waitForHeld(1));
    fake.releaseHeld(0);
    // A cancelled QFuture no longer tells when the call has ended, so the fake's own record is
    // watched instead.
    EXPECT_TRUE(waitUntil([&] { return onlyFuture().frees == 1; }));
    EXPECT_EQ(onlyFuture().completes, 1);
    EXPECT_EQ(onlyFuture().continuations.size(), 2u);
    catalog.waitForFinished();
    // The result buffer may be released a little later than the future, and TearDown() expects
    // none alive.
    EXPECT_TRUE(waitUntil([&] { return fake.liveBuffers() == 0; }));
}

// No call registered this handle, so there is nothing to resume; the call must print a message and
// return.
TEST_F(AsyncCalls, AnUnknownContinuationHandleIsReportedAndIgnored) {
    testing::internal::CaptureStdout();
    resumeContinuation(999'999, 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("invalid continuation handle 999999"), std::string::npos);
}

// This operation has no error type to hand the failure to, so code 2 ends the process with the
// engine's text. EXPECT_DEATH runs the call in a child process, and the test itself goes on.
TEST_F(AsyncCalls, AFailureOfAnOperationWithoutDeclaredErrorEndsTheProcess) {
    FutureScript script;
    script.code = 2;
    script.errorBytes = "engine down";
    fake.scriptFutures(script);
    EXPECT_DEATH(node->waitUntilOnline(1).waitForFinished(), "fatal error: engine down");
}

// A node built with NoHandle has no engine object behind it. An overridden method answers by
// itself, while one left to the base class ends the process with a message.
TEST_F(AsyncCalls, ASubstituteNodeProvidesItsOwnMethods) {
    class Substitute : public SyncNode {
    public:
        Substitute() : SyncNode(NoHandle{}) {}
        QString nodeId() override { return "substitute"; }
    };
    Substitute substitute;
    EXPECT_EQ(substitute.nodeId(), "substitute");
    EXPECT_DEATH(substitute.address(), "must provide every method");
}

}  // namespace
