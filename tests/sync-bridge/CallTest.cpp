// The call wrapper, the contract check and the handle maps, against the scripted engine.

#include <gtest/gtest.h>

#include <thread>

#include "sync-bridge/BridgeCall.h"
#include "sync-bridge/Callbacks.h"
#include "sync-bridge/HandleMap.h"
#include "sync-bridge/SyncNode.h"
#include "tests/sync-bridge/FakeEngine.h"

using namespace harmolade::sync;
using harmolade::sync::test::FakeEngine;

namespace {

// Fixture for the tests that use the shared scripted engine. The teardown demands that no buffer
// is still held, so an error path that forgets to release one fails its own test. reset() does not
// forget live buffers, so a leaked one would also be counted in the tests that follow.
class Calls : public ::testing::Test {
protected:
    void SetUp() override {
        // In this style a death test starts the test program anew and runs the test from its
        // beginning up to the dying statement, so whatever precedes it runs again in the child and
        // must be repeatable.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        fake.reset();
    }
    void TearDown() override { EXPECT_EQ(fake.liveBuffers(), 0u) << "a buffer was left behind"; }

    FakeEngine& fake = FakeEngine::instance();
};

// A call that ends with `code` and an error buffer holding `error`.
QString outcomeOf(int8_t code, const QByteArray& error, DeclaredError declared) {
    FakeEngine& fake = FakeEngine::instance();
    const auto result = asResult<int>([&] {
        return callEngine(declared, [&](BridgeCallStatus* status) {
            status->code = code;
            // Success carries no error buffer. The 42 is returned whatever the code is, so it
            // shows up in the outcome only if the status let it through.
            if (code != 0) status->errorBuf = fake.makeBuffer(error);
            return 42;
        });
    });
    if (result.ok()) return QString::number(result.value());
    return describe(result.error());
}

TEST_F(Calls, TheStatusDecidesBetweenValueAndError) {
    // The length is given because the bytes start with NUL, where a plain C string would end. An
    // error is a four-byte big-endian variant number followed by its fields: 4 is NotFound, while
    // 1 is Failed with a length of 2 and the text "no", which makes 4 + 4 + 2 = 10 bytes.
    const QByteArray notFound("\0\0\0\x04", 4);
    const QByteArray failed("\0\0\0\x01\0\0\0\x02no", 10);
    struct Case {
        int8_t code;
        QByteArray error;
        DeclaredError declared;
        QString outcome;
    };
    // Variant 9 matches no case and becomes an error of the bridge itself. The fourth row sends a
    // well-formed NotFound to an operation that declares no error, so the body is not decoded.
    // With code 2 the buffer is plain text, and an empty one is replaced by a fixed sentence.
    const Case cases[] = {
        {1, notFound, DeclaredError::SyncError, "HarmoladeSync.SyncError.NotFound"},
        {1, failed, DeclaredError::SyncError, "HarmoladeSync.SyncError.Failed(message: \"no\")"},
        {1, QByteArray("\0\0\0\x09", 4), DeclaredError::SyncError, "Raw enum value doesn't match any cases"},
        {1, notFound, DeclaredError::None, "CALL_ERROR but no errorClass specified"},
        {2, QByteArray(), DeclaredError::None, "The sync engine panicked without saying why"},
        {2, "Unknown panic!", DeclaredError::SyncError, "Unknown panic!"},
    };
    for (const Case& each : cases) EXPECT_EQ(outcomeOf(each.code, each.error, each.declared), each.outcome) << int(each.code);
    EXPECT_EQ(outcomeOf(0, QByteArray(), DeclaredError::SyncError), "42");
}

TEST_F(Calls, AnUnknownCodeIsAnErrorAndLeavesItsBufferAlone) {
    BridgeBuffer left{};
    const auto result = asResult<void>([&] {
        callEngine(DeclaredError::SyncError, [&](BridgeCallStatus* status) {
            status->code = 4;
            // The second copy keeps the pointer, so that the test can release the buffer after the
            // status is gone.
            status->errorBuf = left = fake.makeBuffer("?");
        });
    });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.internalError()->kind, BridgeInternalError::Case::unexpectedCallStatusCode);
    // For a code it does not know, the wrapper cannot tell what the buffer holds and leaves it
    // unreleased. The test gives it back itself, or the teardown would count it.
    EXPECT_EQ(fake.liveBuffers(), 1u);
    fake.takeBuffer(left);
}

TEST_F(Calls, CancellationEndsTheProcess) {
    EXPECT_DEATH(outcomeOf(3, QByteArray(), DeclaredError::SyncError), "Cancellation not supported yet");
}

TEST_F(Calls, AFailureInAnOperationWithoutDeclaredErrorEndsTheProcessWithItsDescription) {
    auto node = std::make_shared<SyncNode>(uint64_t{2});
    fake.syncStatus = [](BridgeCallStatus* status) {
        status->code = 2;
        status->errorBuf = FakeEngine::instance().makeBuffer("the node is gone");
    };
    // The statement dies in a child process, so the clone, the call and the error buffer it makes
    // there leave no trace in this process. The same scripted status serves generateSecretKey,
    // whose entry consults syncStatus too.
    EXPECT_DEATH(node->nodeId(), "fatal error: the node is gone");
    EXPECT_DEATH(generateSecretKey(), "fatal error: the node is gone");
    fake.syncStatus = [](BridgeCallStatus* status) {
        status->code = 1;
        status->errorBuf = FakeEngine::instance().makeBuffer(QByteArray("\0\0\0\x04", 4));
    };
    EXPECT_DEATH(node->address(), "CALL_ERROR but no errorClass specified");
    // The declared ones hand it over.
    const auto added = node->addPeerAddress("{}");
    // The status that ended the process in address() comes back as a value here, because
    // addPeerAddress declares SyncError.
    ASSERT_NE(added.syncError(), nullptr);
    EXPECT_EQ(*added.syncError(), SyncError::notFound());
    // Clears the "clone 2" and "add_peer_address" lines written by the call above, so that the
    // release of the node's own handle is the only line left to compare.
    fake.reset();
    node.reset();
    EXPECT_EQ(fake.calls(), std::vector<std::string>{"free_syncnode 2"});
}

TEST_F(Calls, ImmediateCallsHandTheEngineOneReferenceEach) {
    {
        SyncNode node(6);
        fake.textResult = "id";
        EXPECT_EQ(node.nodeId(), "id");
        EXPECT_TRUE(node.addPeerAddress("where").ok());
        fake.textResult = "hash";
        EXPECT_EQ(hashFile("/p").value(), "hash");
    }
    // A method on the node first clones the handle and passes that reference on, so the log holds
    // one clone per call and a single free, from the destructor. hashFile belongs to no object and
    // clones nothing.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{"clone 6", "node_id self=6", "clone 6",
                                                      "add_peer_address self=6 where", "hash_file /p", "free_syncnode 6"}));
    // A substitute frees nothing.
    { SyncNode substitute{NoHandle{}}; }
    EXPECT_EQ(fake.calls().size(), 6u);
}

// Empties the two lists the gate tests compare. FakeEngine::reset() leaves them alone, so lines
// from an earlier gate would otherwise still be there.
FakeEngine& freshGateEngine() {
    FakeEngine& fake = FakeEngine::instance();
    const std::lock_guard lock(fake.mutex);
    fake.checksumCalls.clear();
    fake.registeredTables.clear();
    return fake;
}

TEST_F(Calls, TheGateChecksOnceInOrderEvenWithConcurrentFirstCallers) {
    FakeEngine& engine = freshGateEngine();
    // A gate of the test's own has not checked yet, whatever other gates in the process have done.
    BridgeGate gate(engine.entries());
    std::vector<std::thread> callers;
    std::vector<BridgeGate::Outcome> outcomes(8);
    // The outcomes are sized beforehand and each thread writes its own slot, so no lock is needed.
    // The index is captured by value because the loop variable moves on.
    for (size_t index = 0; index < 8; ++index) callers.emplace_back([&, index] { outcomes[index] = gate.outcome(); });
    for (std::thread& caller : callers) caller.join();
    for (BridgeGate::Outcome outcome : outcomes) EXPECT_EQ(outcome, BridgeGate::Outcome::Ready);
    std::vector<int> inOrder(kChecksumCount);
    for (int index = 0; index < kChecksumCount; ++index) inOrder[static_cast<size_t>(index)] = index;
    // Comparing the whole list proves both order and count: a second check by another caller would
    // append 0, 1, 2 and so on again.
    EXPECT_EQ(engine.checksumCalls, inOrder);
    EXPECT_EQ(engine.registeredTables,
              (std::vector<const void*>{songProviderCallbackTable(), transferProgressCallbackTable()}));
}

TEST_F(Calls, AMismatchRegistersNothingAndEndsTheProcessAtEveryPass) {
    FakeEngine& engine = freshGateEngine();
    // Flipping one bit is certain to differ from the expected value, whatever that is.
    engine.checksums[5] ^= 1;
    BridgeGate checksums(engine.entries());
    EXPECT_EQ(checksums.outcome(), BridgeGate::Outcome::ChecksumMismatch);
    // Checksums 0 to 5 were read, and the check stopped at the first one that differed.
    EXPECT_EQ(engine.checksumCalls.size(), 6u);
    EXPECT_DEATH(checksums.pass(), "interface checksums do not match.*Clean the project and rebuild it");
    EXPECT_DEATH(checksums.pass(), "interface checksums do not match");
    // The engine is shared by the whole test process and reset() does not restore checksums, so
    // the test has to.
    engine.checksums = expectedChecksums();

    engine.contractVersion += 1;
    BridgeGate contract(engine.entries());
    EXPECT_EQ(contract.outcome(), BridgeGate::Outcome::ContractMismatch);
    engine.contractVersion = expectedContractVersion();
    EXPECT_EQ(contract.outcome(), BridgeGate::Outcome::ContractMismatch) << "never computed again";
    EXPECT_DEATH(contract.pass(), "contract version does not match.*Clean the project and rebuild it");
    // Still the six from the first gate: a wrong contract version ends the check before a checksum
    // is read.
    EXPECT_EQ(engine.checksumCalls.size(), 6u);
    EXPECT_TRUE(engine.registeredTables.empty());
}

TEST(HandleMaps, HandlesAreOddNeverReusedAndAStaleOneChangesNothing) {
    HandleMap<std::shared_ptr<int>> map;
    const auto object = std::make_shared<int>(7);
    EXPECT_EQ(map.insert(object), 1u);
    EXPECT_EQ(map.insert(object), 3u);
    EXPECT_EQ(map.insert(std::make_shared<int>(8)), 5u);
    EXPECT_EQ(map.clone(3).value(), 7u);
    EXPECT_EQ(*map.get(7).value(), 7);
    // Handle 9 has not been given out yet. It fails with the same error as a dropped one, and the
    // failed attempt neither removes an entry nor uses up the number, as the last insert shows.
    const auto removed = map.remove(9);
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(describe(removed.error()), "The object in the handle map has been dropped already");
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map.remove(1).value(), object);
    EXPECT_FALSE(map.get(1).ok());
    // The third reference is the local variable itself; removing handle 1 gave its share back.
    EXPECT_EQ(object.use_count(), 3) << "held under 3 and 7";
    EXPECT_EQ(map.insert(object), 9u);
}

}  // namespace
