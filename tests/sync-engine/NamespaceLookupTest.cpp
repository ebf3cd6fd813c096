// Finding devices on a local network and fetching from them, between nodes in two network namespaces
// joined by a veth pair: each end runs the peer program. Needs root and iproute2; skipped without root.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "tests/support/OutsideTools.h"
#include "tests/support/TestEnvironment.h"
#include "tests/sync-engine/support/NetworkNamespaces.h"

using namespace harmolade::engine::test;

namespace {

// The fixture makes two namespaces and a veth pair with one end in each. The processes are locals
// of the tests, so they are gone before the fixture's namespaces are destroyed.
class NamespaceLookup : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ipInstalled()) HARMOLADE_SKIP_WITHOUT_TOOL("iproute2's ip is not installed");
        // Root (or the right to make namespaces) is the machine's to give, not setup's: no failure in CI.
        if (const auto why = namespacesUnavailable()) GTEST_SKIP() << *why;
        // The process id keeps test runs at the same time apart. The names also stay short enough
        // for a network interface, which Linux limits to 15 characters.
        const std::string tag = std::to_string(::getpid());
        a = std::make_unique<NetworkNamespace>("hm" + tag + "a");
        b = std::make_unique<NetworkNamespace>("hm" + tag + "b");
        linkA = "hm" + tag + "a";
        linkB = "hm" + tag + "b";
        ASSERT_TRUE(a->made() && b->made());
        // Each end is created directly inside its namespace, so neither appears among the
        // machine's own interfaces.
        ASSERT_TRUE(ip({"link", "add", linkA, "netns", a->name(), "type", "veth", "peer", "name", linkB, "netns",
                        b->name()}));
        // Both addresses lie in the same /24, so the ends reach each other without further routes.
        // The link stays down until a test calls bringLinkUp.
        ASSERT_TRUE(ip({"-n", a->name(), "addr", "add", "10.213.0.1/24", "dev", linkA}));
        ASSERT_TRUE(ip({"-n", b->name(), "addr", "add", "10.213.0.2/24", "dev", linkB}));
    }

    // A failed assertion leaves just this function; the test is marked as failed but its body goes
    // on.
    void bringLinkUp() {
        ASSERT_TRUE(ip({"-n", a->name(), "link", "set", linkA, "up"}));
        ASSERT_TRUE(ip({"-n", b->name(), "link", "set", linkB, "up"}));
    }

    static std::unique_ptr<NamespacedProcess> peer(const NetworkNamespace& space, const std::vector<std::string>& arguments) {
        return std::make_unique<NamespacedProcess>(space.name(), HARMOLADE_SYNC_PEER, arguments);
    }

    // A node's id from its first line, "id <id>".
    static std::string idOf(NamespacedProcess& node) {
        // Reading the line also takes it off the node's output, so tests call this even when they
        // have no use for the id. A node that printed nothing gives an empty string and a failed
        // expectation.
        const auto line = node.readLine().value_or("");
        EXPECT_TRUE(line.starts_with("id ")) << line;
        return line.size() > 3 ? line.substr(3) : std::string();
    }

    std::unique_ptr<NetworkNamespace> a;
    std::unique_ptr<NetworkNamespace> b;
    std::string linkA;
    std::string linkB;
};

TEST_F(NamespaceLookup, NodesAtTheTwoEndsOfALinkGoOnlineWithItAndFindEachOtherByBareId) {
    // Both nodes start while the link is still down, so going online later shows that they notice
    // the change while running.
    auto nodeA = peer(*a, {"node", "71"});
    auto nodeB = peer(*b, {"node", "72"});
    const std::string idA = idOf(*nodeA);
    const std::string idB = idOf(*nodeB);
    // The id is 32 bytes in hex. The check is fatal because the commands below are built from both
    // ids.
    ASSERT_EQ(idA.size(), 64u);
    ASSERT_EQ(idB.size(), 64u);

    EXPECT_EQ(nodeA->ask("online 0"), "online false") << "only loopback is up";
    bringLinkUp();
    // The reply may have to wait for the network, so a limit of twenty seconds is passed along.
    EXPECT_EQ(nodeA->ask("online 10", std::chrono::seconds(20)), "online true");
    EXPECT_EQ(nodeB->ask("online 10", std::chrono::seconds(20)), "online true");
    EXPECT_EQ(nodeA->ask("online 0"), "online true");

    // The command carries the id and no address, so the answer has to come from the other node
    // over the link.
    const std::string foundA = nodeB->ask("resolve " + idA + " 2000");
    EXPECT_TRUE(foundA.starts_with("resolved {\"id\":\"" + idA + "\"")) << foundA;
    EXPECT_NE(foundA.find("10.213.0.1:"), std::string::npos) << foundA;
    EXPECT_EQ(foundA.find("127.0.0.1"), std::string::npos) << "loopback was given away: " << foundA;
    const std::string foundB = nodeA->ask("resolve " + idB + " 2000");
    EXPECT_NE(foundB.find("10.213.0.2:"), std::string::npos) << foundB;

    EXPECT_EQ(nodeB->ask("dial " + idA + " 2000"), "connected " + idA);
    EXPECT_EQ(nodeA->ask("dial " + idB + " 2000"), "connected " + idB);
    EXPECT_EQ(nodeA->ask("quit"), "bye");
    EXPECT_EQ(nodeB->ask("quit"), "bye");
}

TEST_F(NamespaceLookup, ADeviceFetchesASongFromAnotherByItsBareIdThroughTheLookup) {
    harmolade::test::TemporaryFolder folder;
    std::string song(1'500'000, '\0');
    // The first term repeats after 256 bytes; the second shifts it by one every thousand. So byte
    // 0 is 0 but byte 1024 is 1, and a block written to the wrong place is likely to show.
    for (std::size_t i = 0; i < song.size(); ++i) song[i] = static_cast<char>(i * 37 + i / 1000);
    harmolade::test::writeFile(folder / "offered", song);
    bringLinkUp();
    // The namespaces separate the network but not these files: the node reads the offered song
    // from the test's folder, and the test reads the fetched one back from there.
    auto nodeA = peer(*a, {"node", "75", "S", (folder / "offered").string()});
    auto nodeB = peer(*b, {"node", "76"});
    const std::string idA = idOf(*nodeA);
    idOf(*nodeB);
    ASSERT_EQ(nodeA->ask("online 10", std::chrono::seconds(20)), "online true");
    ASSERT_EQ(nodeB->ask("online 10", std::chrono::seconds(20)), "online true");

    const auto dest = folder / "fetched";
    EXPECT_EQ(nodeB->ask("fetch " + idA + " S " + dest.string(), std::chrono::seconds(40)), "fetched");
    EXPECT_EQ(harmolade::test::readFile(dest), song);
    // No partial file may remain beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(dest.string() + ".partial"));
    EXPECT_EQ(nodeA->ask("quit"), "bye");
    EXPECT_EQ(nodeB->ask("quit"), "bye");
}

TEST_F(NamespaceLookup, AnswersSignedByAnotherKeyOrForAnotherNonceAreIgnored) {
    bringLinkUp();
    // The first address goes into the false answers, the second into the true one, so the address
    // in the result tells which answer was believed.
    auto forger = peer(*a, {"forge", "73", "10.66.66.66:1", "10.77.77.77:2"});
    const std::string ready = forger->readLine().value_or("");
    ASSERT_TRUE(ready.starts_with("ready ")) << ready;
    // Drops the six characters of "ready ", which leaves the id to ask for.
    const std::string id = ready.substr(6);
    auto asker = peer(*b, {"node", "74"});
    idOf(*asker);
    ASSERT_EQ(asker->ask("online 10", std::chrono::seconds(20)), "online true");

    // The false answers come first; the true one only when the query is asked again, a second later.
    const std::string found = asker->ask("resolve " + id + " 5000");
    EXPECT_TRUE(found.starts_with("resolved ")) << found;
    EXPECT_NE(found.find("10.77.77.77:2"), std::string::npos) << found;
    EXPECT_EQ(found.find("10.66.66.66"), std::string::npos) << found;
    EXPECT_EQ(forger->readLine(), "answered bad");
    EXPECT_EQ(forger->readLine(), "answered good");
    EXPECT_EQ(asker->ask("quit"), "bye");
}

}  // namespace
