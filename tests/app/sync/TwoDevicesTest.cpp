// Two devices of one account in one process, each with its own library sync, secret store and real
// node on loopback: what one offers the other fetches, and a device the account does not list is
// turned away.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/app/sync/LibrarySyncTestScene.h"

using namespace harmolade;
using namespace harmolade::test;
using Reply = FakeHttpServer::Reply;
namespace fs = std::filesystem;

namespace {

// The node's address with only its 127.0.0.1 addresses, so that the test never leaves loopback.
QString loopbackAddress(sync::SyncNodeProtocol& node) {
    QJsonObject address = QJsonDocument::fromJson(node.address().toUtf8()).object();
    QJsonArray kept;
    for (const QJsonValue each : address.value("addrs").toArray())
        if (each.toObject().value("Ip").toString().startsWith("127.")) kept.append(each);
    address.insert("addrs", kept);
    return QString::fromUtf8(QJsonDocument(address).toJson(QJsonDocument::Compact));
}

class IgnoredProgress final : public sync::TransferProgress {
public:
    void onProgress(uint64_t, uint64_t) override {}
};

class SilentProvider final : public sync::SongProvider {
public:
    QList<sync::SongEntry> catalog() override { return {}; }
    std::optional<QString> songFile(const QString&) override { return std::nullopt; }
    bool isAllowed(const QString&) override { return true; }
    void log(const QString&) override {}
};

class TwoDevicesTest : public LibrarySyncScene {
protected:
    TwoDevicesTest() {
        // The server lists every device that registered.
        server.setHandler([this](const FakeHttpServer::Request& request) {
            const std::lock_guard guard(mutex);
            if (request.method == "PUT") {
                const auto body = json::Json::parse(request.body.toStdString());
                registered.push_back(body.at("node_id").get<std::string>());
                return Reply::empty(204);
            }
            json::Json devices = json::Json::array();
            for (const auto& id : registered) devices.push_back({{"node_id", id}, {"platform", "macos"}, {"name", "M"}});
            return Reply::json(QByteArray::fromStdString(json::Json{{"devices", devices}}.dump()));
        });
    }

    std::unique_ptr<LibrarySync> device(InMemorySecretStore& secrets, const fs::path& outbox) {
        EXPECT_TRUE(secrets.write(Keychain::sessionToken, kSessionToken).ok());
        LibrarySync::Options options;
        options.outbox = outbox;
        options.deviceName = "Studio";
        return std::make_unique<LibrarySync>(library(), settings, secrets, *store, store->api(), clock, options);
    }
    static void pass(LibrarySync& sync) {
        auto done = sync.pass();
        ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    }

    std::mutex mutex;
    std::vector<std::string> registered;
};

TEST_F(TwoDevicesTest, OneDeviceFetchesTheOthersCatalogueAndASongMadeOnDemand) {
    const Song song = addSong("Shared");
    signIn();
    InMemorySecretStore secretsA, secretsB;
    auto a = device(secretsA, folder / "OutboxA");
    auto b = device(secretsB, folder / "OutboxB");
    pass(*a);
    pass(*b);
    pass(*a);  // now A lists B too
    ASSERT_TRUE(a->node() && b->node());
    const QString idA = a->node()->nodeId();
    EXPECT_NE(idA, b->node()->nodeId());
    EXPECT_TRUE(a->provider().isAllowed(b->node()->nodeId()));

    ASSERT_TRUE(b->node()->addPeerAddress(loopbackAddress(*a->node())).ok());
    const auto catalog = b->node()->fetchCatalog(idA).result();
    ASSERT_TRUE(catalog.ok()) << describe(catalog.error()).toStdString();
    EXPECT_EQ(catalog.value(), a->provider().catalog());
    ASSERT_EQ(catalog.value().size(), 1);

    const fs::path dest = folder / "arrived.harmolade";
    const auto fetched =
        b->node()->fetchSong(idA, QString::fromStdString(song.id.toString()), QString::fromStdString(dest.string()),
                                  std::make_shared<IgnoredProgress>()).result();
    ASSERT_TRUE(fetched.ok()) << describe(fetched.error()).toStdString();
    const fs::path made = folder / "OutboxA" / Provider::fileName(catalog.value().front()).toStdString();
    EXPECT_EQ(readFile(dest), readFile(made));

    // A device that is not on the account's list is turned away.
    auto stranger = sync::SyncNode::start(sync::generateSecretKey(), std::make_shared<SilentProvider>()).result();
    ASSERT_TRUE(stranger.ok());
    ASSERT_TRUE(stranger.value()->addPeerAddress(loopbackAddress(*a->node())).ok());
    const auto refused = stranger.value()->fetchCatalog(idA).result();
    ASSERT_NE(refused.syncError(), nullptr);
    EXPECT_EQ(*refused.syncError(), sync::SyncError::notAllowed());
    stranger.value()->shutdown().waitForFinished();
}

}  // namespace
