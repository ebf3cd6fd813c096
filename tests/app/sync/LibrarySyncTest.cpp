// The sync pass: its loop, its preconditions, the device key, registration and the device list.

#include <gtest/gtest.h>

#include "app/sync/SyncSettings.h"
#include "tests/app/sync/LibrarySyncTestScene.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// Runs the library sync against a fake device list, an in-memory secret store, substitute nodes
// and a clock the tests move by hand. For a signed-in user a pass takes the device key from the
// store, or makes a new one, starts a node with it, registers the node by PUT, reads the list by
// GET and admits the other devices on it. start() repeats passes on the clock, while runPass()
// runs a single one. Tests that need a key or a session set them up before the pass that uses
// them.
constexpr char kDevicesPath[] = "/api/v1/devices";
const QByteArray kKey(32, '\x07');
// The substitute nodes use their key in hex as their id, so 32 bytes give 64 characters, and the
// id tells which key a node was started with.
const QString kNodeId = QString::fromLatin1(kKey.toHex());

class LibrarySyncTest : public LibrarySyncScene {
protected:
    LibrarySyncTest() {
        // The list names this device as well as peer-1, so a pass has to leave its own entry out.
        listDevices(R"({"devices":[{"node_id":")" + kNodeId.toStdString() +
                    R"(","platform":"macos","name":"Studio"},{"node_id":"peer-1","platform":"ios","name":"Phone"}]})");
        // Answers are read afresh for each request, so a test can change them between passes.
        // Paths other than the device list get 404.
        server.setHandler([this](const FakeHttpServer::Request& request) {
            const std::lock_guard guard(answers);
            if (request.path() != kDevicesPath) return Reply::empty(404);
            if (request.method == "PUT") return Reply::empty(putStatus);
            return Reply::json(devicesBody);
        });
    }
    void listDevices(const std::string& body) {
        const std::lock_guard guard(answers);
        devicesBody = QByteArray::fromStdString(body);
    }
    void answerPut(int status) {
        const std::lock_guard guard(answers);
        putStatus = status;
    }
    // Guards putStatus and devicesBody, which the server's handler reads and the tests change
    // through answerPut() and listDevices().
    std::mutex answers;
    int putStatus = 204;
    QByteArray devicesBody;
    // Takes the key in its stored form, base64 text, so a test can also put in something that does
    // not decode to a key.
    void storeKey(const QByteArray& stored) { ASSERT_TRUE(inMemorySecrets().write(Keychain::syncSecretKey, stored).ok()); }
    std::optional<QByteArray> storedKey() { return inMemorySecrets().read(Keychain::syncSecretKey); }
    // Matches the start of the request line, so requests to addresses below the device list are
    // counted too.
    std::vector<FakeHttpServer::Request> requestsTo(const QByteArray& method) const {
        std::vector<FakeHttpServer::Request> found;
        for (const auto& request : server.requests())
            if (request.requestLine.startsWith(method + " /api/v1/devices")) found.push_back(request);
        return found;
    }
};

// This test never signs in: a pass that finds nothing to do still counts, and the next is still
// scheduled.
TEST_F(LibrarySyncTest, StartRunsTheFirstPassAtOnceAndTheNextAfterThePause) {
    LibrarySync::Options options;
    options.pause = 7000ms;
    sync(options);
    syncer->start();
    EXPECT_EQ(syncer->passCount(), 1);
    EXPECT_TRUE(syncer->isRunning());
    // A second start() neither runs a pass nor adds a loop, which the single pending timer at the
    // end confirms.
    syncer->start();
    EXPECT_EQ(syncer->passCount(), 1);
    EXPECT_EQ(clock.nextDelay(), 7000ms);
    // The pause is exact: nothing happens at 6999 ms, and the pass runs at 7000 ms.
    clock.advance(6999ms);
    EXPECT_EQ(syncer->passCount(), 1);
    clock.advance(1ms);
    EXPECT_EQ(syncer->passCount(), 2);
    EXPECT_EQ(clock.pendingCount(), 1);
}

TEST_F(LibrarySyncTest, ASignedInPassRegistersListsDevicesAndAllowsOnlyTheOthers) {
    storeKey(kKey.toBase64());
    signIn();
    sync();
    runPass();
    ASSERT_EQ(nodes.size(), 1u);
    const auto puts = requestsTo("PUT");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].header("authorization"), QByteArray("Bearer ") + kSessionToken);
    EXPECT_EQ(bodyOf(puts[0]), json::Json::parse(R"({"node_id":")" + kNodeId.toStdString() +
                                                  R"(","platform":"macos","name":"Studio"})"));
    ASSERT_EQ(requestsTo("GET").size(), 1u);
    EXPECT_TRUE(syncer->isRegistered());
    EXPECT_TRUE(syncer->provider().isAllowed("peer-1"));
    EXPECT_FALSE(syncer->provider().isAllowed(kNodeId));
    ASSERT_EQ(syncer->peers().size(), 1u);
    // The list calls this device "Phone", but the label comes from its platform, ios.
    EXPECT_EQ(syncer->peers()[0].label(), "iPhone");
    EXPECT_TRUE(syncer->holdsActivity());

    // The second pass goes on with the same node and does not register it again.
    runPass();
    EXPECT_EQ(requestsTo("PUT").size(), 1u) << "registered once";
    EXPECT_EQ(nodes.size(), 1u);
}

TEST_F(LibrarySyncTest, WithoutAUserARunningNodeIsShutDownAndTheLoopBeginsAgain) {
    storeKey(kKey.toBase64());
    signIn();
    sync();
    syncer->start();
    // Registration alone is not enough to go on: the next pass must be scheduled too, or moving
    // the clock would trigger nothing.
    ASSERT_TRUE(waitUntil([&] { return syncer->isRegistered() && clock.pendingCount() == 1; }));
    syncer->setArriving(LibrarySync::Arriving{"Mac", "Song", 0.5});
    syncer->setArrived({{"Mac", 2}});
    ASSERT_TRUE(Keychain::remove(Keychain::sessionToken).ok());
    clock.advance(LibrarySync::kPause);
    ASSERT_TRUE(waitUntil([&] { return !syncer->node(); }));
    EXPECT_EQ(nodes[0]->shutdowns, 1);
    // A song in transfer cannot go on without a node, so it is cleared, while the counts of songs
    // already received stay.
    EXPECT_EQ(syncer->arriving(), std::nullopt);
    EXPECT_EQ(syncer->arrived(), (QVariantMap{{"Mac", 2}}));
    EXPECT_FALSE(syncer->holdsActivity());
    EXPECT_FALSE(syncer->provider().isAllowed("peer-1"));
    EXPECT_TRUE(syncer->isRunning());
    EXPECT_EQ(clock.pendingCount(), 1) << "one fresh loop";
}

// A key is kept only if it decodes to exactly 32 bytes; the rows with 31 and 33 test both sides of
// that limit.
TEST_F(LibrarySyncTest, StoredKeysThatCannotBeUsedAreReplaced) {
    signIn();
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
        bool replaced;
    };
    const Case cases[] = {{"absent", std::nullopt, true},
                          {"not base64", QByteArray("not base64!"), true},
                          {"31 bytes", QByteArray(31, 'x').toBase64(), true},
                          {"33 bytes", QByteArray(33, 'x').toBase64(), true},
                          {"32 bytes", kKey.toBase64(), false}};
    for (const Case& c : cases) {
        (void)Keychain::remove(Keychain::syncSecretKey);
        if (c.stored) storeKey(*c.stored);
        // Nodes from earlier rows are dropped so that nodes[0] is the one this row started.
        nodes.clear();
        sync();
        runPass();
        ASSERT_EQ(nodes.size(), 1u) << c.name;
        const auto now = storedKey();
        ASSERT_TRUE(now) << c.name;
        const QByteArray decoded = QByteArray::fromBase64(*now);
        EXPECT_EQ(decoded.size(), 32) << c.name;
        // The id must match the key now in the store, so a new key is saved and used as the same
        // key, and a restart would give the same id.
        EXPECT_EQ(nodes[0]->nodeId(), QString::fromLatin1(decoded.toHex())) << c.name;
        // The id equals kNodeId only in the last row, where the stored key was good; the other
        // four must show a different one.
        EXPECT_EQ(nodes[0]->nodeId() == kNodeId, !c.replaced) << c.name;
    }
}

TEST_F(LibrarySyncTest, AStoreThatCannotBeReadOrWrittenLeavesTheKeyAndStartsNoNode) {
    signIn();
    storeKey(QByteArray(31, 'x').toBase64());
    // The 31-byte key needs replacing, but the new one cannot be saved. No node may start on it,
    // since its id would be lost with the next start.
    inMemorySecrets().failWrites(true);
    sync();
    runPass();
    EXPECT_TRUE(nodes.empty());
    EXPECT_EQ(storedKey(), QByteArray(31, 'x').toBase64());
    inMemorySecrets().failWrites(false);

    // The session token is read with read(), which an unreachable store fails too: a store that only
    // fails its lookups is the locked keyring the key's own read must not take for an empty one.
    (void)Keychain::remove(Keychain::syncSecretKey);
    storeKey(kKey.toBase64());
    class LockedForKeys final : public SecretStore {
    public:
        std::optional<QByteArray> read(const QString& key) override { return inMemorySecrets().read(key); }
        Result<std::optional<QByteArray>> lookup(const QString&) override { return makeError("Test", "locked"); }
        Result<void> write(const QString& key, const QByteArray& secret) override {
            // Counted because a pass that took the failed lookup for a missing key would write a
            // new one over the good key stored above.
            ++writes;
            return inMemorySecrets().write(key, secret);
        }
        Result<void> remove(const QString& key) override { return inMemorySecrets().remove(key); }
        int writes = 0;
    } locked;
    LibrarySync::Options options;
    options.outbox = outbox();
    // The scene's starter records its nodes in the same list, so the empty list below also speaks
    // for this separately built sync.
    options.startNode = substituteStarter();
    LibrarySync lockedSync(library(), settings, locked, *store, store->api(), clock, options);
    auto done = lockedSync.pass();
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    EXPECT_TRUE(nodes.empty());
    EXPECT_EQ(locked.writes, 0);
    EXPECT_EQ(storedKey(), kKey.toBase64());
}

// Three passes send two PUTs: the first is refused, the second succeeds and the third has nothing
// left to register. The node is kept through the failure and not started again.
TEST_F(LibrarySyncTest, AFailedRegistrationIsSentAgainByTheNextPassOnly) {
    answerPut(500);
    storeKey(kKey.toBase64());
    signIn();
    sync();
    runPass();
    EXPECT_FALSE(syncer->isRegistered());
    answerPut(204);
    runPass();
    EXPECT_TRUE(syncer->isRegistered());
    runPass();
    EXPECT_EQ(requestsTo("PUT").size(), 2u);
    EXPECT_EQ(nodes.size(), 1u);
}

TEST_F(LibrarySyncTest, AnotherAccountGetsANewNodeWithTheSameIdAndNoneOfTheOldDevices) {
    storeKey(kKey.toBase64());
    signIn();
    sync();
    runPass();
    ASSERT_TRUE(syncer->provider().isAllowed("peer-1"));
    // The account store learns of another account in place, as a refresh after a new sign-in does.
    server.route("GET", "/api/v1/me",
                 Reply::json(QByteArray(R"({"account":{"id":")") + kOtherAccountID +
                             R"(","email":"b@example.org"},"experiments":{}})"));
    auto refreshed = store->refresh();
    ASSERT_TRUE(waitUntil([&] { return refreshed.isFinished(); }));
    ASSERT_EQ(store->account()->id, *Uuid::parse(kOtherAccountID));
    listDevices(R"({"devices":[{"node_id":"peer-2","platform":"windows","name":"Desk"}]})");
    runPass();
    ASSERT_EQ(nodes.size(), 2u);
    // The key belongs to the device and not to the account, so the new node has the old id. It is
    // still registered again, because the other account does not know it yet.
    EXPECT_EQ(nodes[1]->nodeId(), nodes[0]->nodeId());
    EXPECT_EQ(requestsTo("PUT").size(), 2u);
    EXPECT_FALSE(syncer->provider().isAllowed("peer-1"));
    EXPECT_TRUE(syncer->provider().isAllowed("peer-2"));
}

// The first pass saves the list under a settings key that ends in the account's id, so one account
// never falls back on the devices of another.
TEST_F(LibrarySyncTest, TheDeviceListFallsBackToTheCacheOfThisAccount) {
    storeKey(kKey.toBase64());
    signIn();
    sync();
    runPass();
    const QString key = LibrarySync::devicesKey(*Uuid::parse(kAccountID));
    EXPECT_EQ(key, QString("sync.devices.") + kAccountID);
    EXPECT_TRUE(settings.store().contains(key));

    // A device without platform and name, text that is not JSON, a wrong type and null are all
    // treated as no answer, and the saved list stays in force.
    for (const char* broken : {R"({"devices":[{"node_id":"x"}]})", "not json", R"({"devices":{}})", "null"}) {
        listDevices(broken);
        runPass();
        EXPECT_EQ(syncer->peers().size(), 1u) << broken;
        EXPECT_TRUE(syncer->provider().isAllowed("peer-1")) << broken;
    }
    // The server still answers "null" here, so with the saved list gone nothing is left to fall
    // back on. The peer is then dropped, which shows that the list is read from the settings and
    // not kept from the last pass.
    settings.store().remove(key);
    runPass();
    EXPECT_TRUE(syncer->peers().empty());
    EXPECT_FALSE(syncer->provider().isAllowed("peer-1"));
}

// Platforms are matched exactly: "MacOS" is not "macos", and an unknown platform falls back to the
// device's own name.
TEST(SyncDevice, Labels) {
    const std::pair<const char*, const char*> cases[] = {
        {"macos", "Mac"}, {"ios", "iPhone"}, {"windows", "PC"}, {"android", "Android"}, {"MacOS", "Own name"}, {"", "Own name"}};
    for (const auto& [platform, label] : cases)
        EXPECT_EQ((SyncDevice{"id", platform, "Own name"}.label()), label) << platform;
}

}  // namespace
