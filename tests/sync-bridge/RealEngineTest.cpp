// Two devices on loopback through the bridge and the real engine, with the application's own providers.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "sync-bridge/AsyncCall.h"
#include "sync-bridge/SyncNode.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade::sync;
using harmolade::test::readFile;
using harmolade::test::TemporaryFolder;
using harmolade::test::waitUntil;
using harmolade::test::writeFile;

namespace {

// Offers one file under the id "S" and allows every peer. The members have no lock although the
// engine may read them from its own threads, so they are filled in before the node starts.
class Library : public SongProvider {
public:
    QList<SongEntry> catalog() override { return entries; }
    std::optional<QString> songFile(const QString& songId) override {
        if (songId != "S") return std::nullopt;
        return file;
    }
    bool isAllowed(const QString&) override { return true; }
    void log(const QString&) override {}

    QList<SongEntry> entries;
    QString file;
};

// Keeps each report together with the thread it came on. The mutex is needed because the reports
// arrive on other threads while the test reads them.
class Progress : public TransferProgress {
public:
    void onProgress(uint64_t received, uint64_t total) override {
        const std::lock_guard lock(mutex);
        reports.emplace_back(received, total);
        threads.push_back(std::this_thread::get_id());
    }
    std::mutex mutex;
    std::vector<std::pair<uint64_t, uint64_t>> reports;
    std::vector<std::thread::id> threads;
};

// The node's address with only its 127.0.0.1 addresses, so that the test never leaves loopback.
QString loopbackAddress(SyncNode& node) {
    // The address is a JSON object whose "addrs" array holds objects. An entry without an "Ip"
    // text reads as an empty string and is dropped along with those that do not start with "127.";
    // the other fields of the address stay as they were.
    QJsonObject address = QJsonDocument::fromJson(node.address().toUtf8()).object();
    QJsonArray kept;
    for (const QJsonValue each : address.value("addrs").toArray())
        if (each.toObject().value("Ip").toString().startsWith("127.")) kept.append(each);
    address.insert("addrs", kept);
    return QString::fromUtf8(QJsonDocument(address).toJson(QJsonDocument::Compact));
}

std::shared_ptr<SyncNode> started(const QByteArray& key, std::shared_ptr<SongProvider> provider) {
    auto node = SyncNode::start(key, std::move(provider)).result();
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and
    // null returned. Callers have to check the pointer before using it.
    if (!node.ok()) ADD_FAILURE() << describe(node.error()).toStdString();
    return node.ok() ? node.value() : nullptr;
}

TEST(RealEngine, TwoNodesShareACatalogueAndASongAndGiveEveryHandleBack) {
    TemporaryFolder folder;
    const std::string content(200'000, 's');
    writeFile(folder / "offered", content);

    auto libraryA = std::make_shared<Library>();
    // The title has characters outside ASCII, so the comparison further down also covers the text
    // encoding in both directions.
    libraryA->entries = {{"S", "Ünïcode", "Artist", QString(64, 'a'), std::nullopt}};
    libraryA->file = QString::fromStdString((folder / "offered").string());
    // Weak pointers show when the last owner has let go without being owners themselves.
    std::weak_ptr<Library> watchA = libraryA;
    auto progress = std::make_shared<Progress>();
    std::weak_ptr<Progress> watchProgress = progress;

    // The handle maps report a missing handle on standard output, so the whole exchange is
    // captured and must turn out empty.
    testing::internal::CaptureStdout();
    {
        auto a = started(QByteArray(32, 'a'), libraryA);
        auto b = started(generateSecretKey(), std::make_shared<Library>());
        ASSERT_TRUE(a && b);
        // From here on the bridge's handle alone keeps the provider alive. If it were given up too
        // early, watchA could no longer be locked below.
        libraryA.reset();
        const QString idA = a->nodeId();
        EXPECT_EQ(idA.size(), 64);
        ASSERT_TRUE(b->addPeerAddress(loopbackAddress(*a)).ok());
        // Knowing an address is not a connection yet, so there is no kind to report. After the
        // catalogue has been fetched the same question answers "direct".
        EXPECT_EQ(b->connectionKind(idA).result(), std::nullopt);

        const auto catalog = b->fetchCatalog(idA).result();
        ASSERT_TRUE(catalog.ok()) << describe(catalog.error()).toStdString();
        EXPECT_EQ(catalog.value(), watchA.lock()->entries);
        EXPECT_EQ(b->connectionKind(idA).result(), QStringLiteral("direct"));

        const std::string dest = (folder / "arrived").string();
        const auto fetched = b->fetchSong(idA, "S", QString::fromStdString(dest), progress).result();
        ASSERT_TRUE(fetched.ok()) << describe(fetched.error()).toStdString();
        EXPECT_EQ(readFile(dest), content);
        {
            const std::lock_guard lock(progress->mutex);
            ASSERT_FALSE(progress->reports.empty());
            // The last report must say that all 200,000 bytes have arrived, whatever steps came
            // before.
            EXPECT_EQ(progress->reports.back(), std::make_pair(uint64_t{200'000}, uint64_t{200'000}));
            for (std::thread::id thread : progress->threads) EXPECT_NE(thread, std::this_thread::get_id());
        }
        // The provider on the other node returns no file for this id, and that absence reaches the
        // caller as NotFound. The progress object is passed again, so this failing call also has a
        // handle to give back.
        const auto missing = b->fetchSong(idA, "none", QString::fromStdString(dest + "2"), progress).result();
        ASSERT_NE(missing.syncError(), nullptr);
        EXPECT_EQ(*missing.syncError(), SyncError::notFound());
        // Gives up the test's own reference, without which watchProgress could not expire.
        progress.reset();

        const auto unknownFile = hashFile(QString::fromStdString((folder / "nothing").string()));
        EXPECT_NE(unknownFile.syncError(), nullptr);
        EXPECT_EQ(hashFile(QString::fromStdString(dest)).value().size(), 64);

        a->shutdown().waitForFinished();
        b->shutdown().waitForFinished();
    }
    // The nodes are gone by now, but handles may still be released on the engine's threads a
    // little later, so the test waits for the maps to empty instead of checking once.
    EXPECT_TRUE(waitUntil([] { return songProviderHandles().size() == 0 && transferProgressHandles().size() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return watchA.expired() && watchProgress.expired(); }));
    EXPECT_EQ(continuationHandles().size(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no handle was missing or freed twice";
}

// Eight threads mix synchronous and asynchronous calls on one shared node. The threads only count
// agreement, and the main thread checks the sum: 8 times 20 rounds is 160.
TEST(RealEngine, ManyCallsAtOnceOnOneNode) {
    auto node = started(generateSecretKey(), std::make_shared<Library>());
    ASSERT_TRUE(node);
    const QString id = node->nodeId();
    std::vector<std::thread> callers;
    std::atomic<int> agreed{0};
    for (int index = 0; index < 8; ++index)
        callers.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                // Started before the synchronous calls and awaited after them, so that they can
                // overlap with a pending future on the same node.
                QFuture<std::optional<QString>> kind = node->connectionKind(QString(64, 'f'));
                if (node->nodeId() == id && !node->address().isEmpty()) ++agreed;
                kind.waitForFinished();
            }
        });
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(agreed, 160);
    node->shutdown().waitForFinished();
    // Drops the last reference to the node, after which the provider's handle is expected to be
    // given back.
    node.reset();
    EXPECT_TRUE(waitUntil([] { return songProviderHandles().size() == 0; }));
    EXPECT_EQ(continuationHandles().size(), 0u);
}

}  // namespace
