// The node's life and identity: starting under a key, its id and addresses, the table of peer
// addresses, shutting down.

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "sync-engine/runtime/EngineThreads.h"
#include "tests/sync-engine/support/EngineThreadNames.h"
#include "tests/sync-engine/support/FreshProcess.h"
#include "tests/sync-engine/support/Keys.h"
#include "tests/sync-engine/support/Nodes.h"
#include "tests/sync-engine/support/RecordingProvider.h"
#include "tests/sync-engine/support/StrandGate.h"

using namespace harmolade::engine;
using namespace harmolade::engine::test;

namespace {

// An empty result means the check held, so a report gathers one line for each check that failed.
// The bodies run in a fresh process return this text instead of using the EXPECT macros.
std::string check(bool holds, const std::string& what) { return holds ? "" : what + "\n"; }

// True for an empty text as well, so the length needs a check of its own.
bool isLowerHex(const std::string& text) {
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(SyncNode, AKeyOfAnotherLengthFailsAtOnceLetsGoOfTheProviderAndStartsNothing) {
    // The runtime's threads outlive the node that started them. In a process shared with other
    // tests, the thread count at the end could already be above 0.
    EXPECT_IN_FRESH_PROCESS([] {
        std::string report;
        // No key at all, then one byte too few and one too many.
        for (const std::size_t length : {0u, 31u, 33u}) {
            const std::vector<std::uint8_t> key(length, 7);
            auto released = std::make_shared<std::atomic<int>>(0);
            auto provider = std::make_shared<RecordingProvider>(released);
            // The provider is moved in, so the test keeps no reference that would hold the
            // released count at 0.
            auto operation = SyncNode::start(key, std::move(provider));
            auto started = finish(std::move(operation));
            const std::string name = std::to_string(length) + " bytes: ";
            report += check(!started && started.error() == SyncError::failed("a secret key is 32 bytes"),
                            name + "not refused with the key's text");
            // Read without waiting: the provider has to be gone by the time the failed start has
            // finished.
            report += check(released->load() == 1, name + "the provider was not let go of");
        }
        report += check(countThreadsNamed(ENGINE_THREAD_NAME) == 0, "an engine thread was started");
        return report;
    });
}

// The first two nodes run at the same time under one key, so an id that depended on anything else
// about a node would differ between them.
TEST(SyncNode, OneKeyIsOneIdOfSixtyFourLowerCaseHexDigits) {
    const SecretKey key = secretKey(11);
    auto first = startNode(key, std::make_shared<RecordingProvider>());
    auto second = startNode(key, std::make_shared<RecordingProvider>());
    auto other = startNode(secretKey(12), std::make_shared<RecordingProvider>());

    const std::string id = first->node_id();
    EXPECT_EQ(id.size(), 64u);
    EXPECT_TRUE(isLowerHex(id)) << id;
    EXPECT_EQ(first->node_id(), id);
    EXPECT_EQ(second->node_id(), id);
    EXPECT_NE(other->node_id(), id);
    for (const auto& node : {first, second, other}) shutDown(node);
}

TEST(SyncNode, AStartAfterAShutdownRunsOnTheSameRuntime) {
    EXPECT_IN_FRESH_PROCESS([] {
        std::string report;
        auto first = startNode(secretKey(13), std::make_shared<RecordingProvider>());
        // Taken once the first node is up, so the runtime's workers are already in the list and
        // any thread the second start adds would stand out.
        const auto before = threadNames();
        const int engineThreads = countThreadsNamed(ENGINE_THREAD_NAME);
        shutDown(first);
        auto second = startNode(secretKey(13), std::make_shared<RecordingProvider>());
        report += check(engineThreads == EngineRuntime::WORKER_THREADS, "not just the runtime's workers");
        report += check(threadsStartedSince(before).empty(), "the second start started threads");
        // The first node is asked after its shutdown, so this also needs a stopped node to keep
        // answering with its id.
        report += check(second->node_id() == first->node_id(), "the second node has another id");
        shutDown(second);
        return report;
    });
}

TEST(SyncNode, ReleasingTheNodeLetsGoOfTheProviderWithOrWithoutAShutdown) {
    for (const bool shutFirst : {true, false}) {
        auto released = std::make_shared<std::atomic<int>>(0);
        auto node = startNode(secretKey(21), std::make_shared<RecordingProvider>(released));
        if (shutFirst) shutDown(node);
        // A weak reference, so that the test doesn't keep the endpoint alive itself. It expires
        // only when nobody else holds the endpoint either.
        const std::weak_ptr<quic::Endpoint> endpoint = node->endpoint();
        node.reset();
        // Polled, because the release may come after reset has returned.
        EXPECT_TRUE(eventually([&] { return released->load() == 1; })) << "shut down first: " << shutFirst;
        EXPECT_TRUE(eventually([&] { return endpoint.expired(); })) << "shut down first: " << shutFirst;
    }
}

TEST(SyncNode, ConnectionKindIsNoneForNoDeviceIdAndForAPeerNeverFetchedFrom) {
    auto node = startNode(secretKey(14), std::make_shared<RecordingProvider>());
    auto other = startNode(secretKey(15), std::make_shared<RecordingProvider>());
    const std::string otherId = other->node_id();
    // The empty text and "x" are no ids. The other three spell the id of a real, running node in
    // upper case, lower case and base32, and no connection to it was ever made. All five give
    // nullopt.
    for (const std::string& peer : {std::string(), std::string("x"), upper(otherId), otherId,
                                    base32(bytesOfHex(otherId))})
        EXPECT_EQ(finish(node->connection_kind(peer)), std::nullopt) << peer;
    shutDown(node);
    shutDown(other);
}

TEST(SyncNode, AddPeerAddressTakesOneAddressTextAndTheLastOneForAnIdWins) {
    auto node = startNode(secretKey(16), std::make_shared<RecordingProvider>());
    auto other = startNode(secretKey(17), std::make_shared<RecordingProvider>());
    const std::string otherAddress = other->address();
    const auto otherId = PeerId::fromText(other->node_id());
    ASSERT_TRUE(otherId);

    struct Case {
        std::string text;
        bool accepted;
        std::string endsWith;  // of the failure's text
    };
    const std::vector<Case> cases = {
        {otherAddress, true, ""},
        {otherAddress + "  \n", true, ""},
        {" \t\r\n" + otherAddress + "\t\r", true, ""},
        {"", false, " at line 1 column 0"},
        {"{", false, " at line 1 column 1"},
        {"not json", false, " at line 1 column 2"},
        {otherAddress + "x", false, " at line 1 column " + std::to_string(otherAddress.size() + 1)},
        {otherAddress + "\n x", false, " at line 2 column 2"},
        {R"({"id":")" + other->node_id() + R"("})", false, "missing field \"addrs\" at line 1 column 73"},
    };
    for (const Case& c : cases) {
        const auto added = node->add_peer_address(c.text);
        ASSERT_EQ(added.ok(), c.accepted) << c.text;
        if (c.accepted) continue;
        EXPECT_EQ(added.error().kind, SyncError::Kind::Failed);
        EXPECT_TRUE(added.error().message.ends_with(c.endsWith)) << c.text << ": " << added.error().message;
    }
    // The refused texts came after the accepted ones, so finding the address intact also shows
    // that none of them disturbed the entry. The white space that was accepted around it is not
    // part of what is stored.
    const auto stored = node->peer_addresses().find(*otherId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(encodeDeviceAddress(*stored), otherAddress);

    const std::string second = R"({"id":")" + other->node_id() + R"(","addrs":[{"Ip":"192.0.2.7:4433"}]})";
    // The new address replaces the entry as a whole. Had the two been merged, the encoded text
    // would list the old addresses too.
    ASSERT_TRUE(node->add_peer_address(second).ok());
    EXPECT_EQ(encodeDeviceAddress(*node->peer_addresses().find(*otherId)), second);
    EXPECT_FALSE(node->add_peer_address("{}").ok());
    EXPECT_EQ(encodeDeviceAddress(*node->peer_addresses().find(*otherId)), second) << "a failure changed the table";
    shutDown(node);
    shutDown(other);
}

TEST(SyncNode, ItsAddressNamesItAndListsItsLoopback) {
    auto node = startNode(secretKey(18), std::make_shared<RecordingProvider>());
    const auto address = decodeDeviceAddress(node->address());
    ASSERT_TRUE(address) << address.error();
    EXPECT_EQ(address->id.text(), node->node_id());
    EXPECT_FALSE(loopbackAddress(*node->endpoint(), IpSocketAddress::Family::V4).addrs.empty());
    shutDown(node);
}

TEST(SyncNode, ASecondShutdownReturnsWhileTheFirstStillWaitsAndTheIdStillAnswers) {
    auto node = startNode(secretKey(19), std::make_shared<RecordingProvider>());
    const std::string id = node->node_id();
    auto listener = quic::Endpoint::bind(secretKey(20), SYNC_ALPN);
    ASSERT_TRUE(listener);
    auto inbox = std::make_shared<ConnectionInbox>();
    auto router = routeTo(*listener, inbox);
    // A connection the node dialled runs on the node's endpoint's strand.
    auto connection = dial(node->endpoint(), loopbackAddress(**listener, IpSocketAddress::Family::V4));
    ASSERT_TRUE(connection) << connection.error();

    StrandGate gate;
    // With this strand held, the first shutdown can't get to its end until the gate opens.
    gate.hold((*connection)->strand());
    auto first = node->shutdown();
    // isShutDown turns true when a shutdown has begun, not when it is complete, and it does so
    // here without anyone polling first. Waiting for it makes sure that the next call really is
    // the second one.
    ASSERT_TRUE(eventually([&] { return node->isShutDown(); }));
    // Finishes while the gate is still shut; if the second call waited for the first, the test
    // would get stuck here.
    finish(node->shutdown());
    // A single poll with a waker that does nothing, just to see that the result is still pending.
    EXPECT_FALSE(first->poll([] {}).isReady()) << "the first shutdown did not wait for the router";
    // Has to come before finishing the first shutdown, which would otherwise wait on the held
    // strand.
    gate.open();
    finish(std::move(first));
    EXPECT_TRUE(node->endpoint()->isClosed());
    EXPECT_EQ(node->node_id(), id);
    // A fetch on a node that is shut down still finishes, with an error.
    EXPECT_FALSE(finish(node->fetch_catalog(id)).ok());
    // This router belongs to the test's listener, not to the node, so it is shut down separately.
    run(router->shutdown());
}

}  // namespace
