// Two devices of one account in one process, each with its own library, settings, secret store and
// library sync, and a real node on loopback: what one offers the other fetches and installs, once; a
// device the account does not list is turned away.
//
// The application dials bare device ids and leaves finding them to the network; here every node that
// starts is told the loopback addresses of the nodes started before it (and they of it).

#include <functional>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/sync/LibrarySyncRowModel.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/app/shell/LibraryTestSupport.h"
#include "tests/app/shell/SongFileMaker.h"
#include "tests/app/sync/LibrarySyncTestScene.h"
#include "tests/app/sync/PreparedSong.h"

using namespace harmolade;
using namespace harmolade::test;
using Reply = FakeHttpServer::Reply;
namespace fs = std::filesystem;

namespace {

using NodePointer = std::shared_ptr<sync::SyncNodeProtocol>;

// The node's address with only its 127.0.0.1 addresses, so that the test never leaves loopback.
QString loopbackAddress(sync::SyncNodeProtocol& node) {
    QJsonObject address = QJsonDocument::fromJson(node.address().toUtf8()).object();
    QJsonArray kept;
    for (const QJsonValue each : address.value("addrs").toArray())
        if (each.toObject().value("Ip").toString().startsWith("127.")) kept.append(each);
    address.insert("addrs", kept);
    return QString::fromUtf8(QJsonDocument(address).toJson(QJsonDocument::Compact));
}

// Starts real nodes and introduces each new one to those started before it, both ways.
class Introductions {
public:
    LibrarySync::NodeStarter starter() {
        return [this](const QByteArray& key, std::shared_ptr<sync::SongProvider> provider) {
            return sync::SyncNode::start(key, std::move(provider))
                .then(QCoreApplication::instance(),
                      [this](const sync::BridgeResult<std::shared_ptr<sync::SyncNode>>& started) -> NodePointer {
                          if (!started.ok()) return nullptr;
                          const NodePointer node = started.value();
                          for (const NodePointer& earlier : nodes) {
                              EXPECT_TRUE(node->addPeerAddress(loopbackAddress(*earlier)).ok());
                              EXPECT_TRUE(earlier->addPeerAddress(loopbackAddress(*node)).ok());
                          }
                          nodes.push_back(node);
                          return node;
                      });
        };
    }
    std::vector<NodePointer> nodes;
};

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

// One device: its own library, settings, secrets, analytics, catalogue and library sync.
struct Device {
    Device(const fs::path& folder, AccountStore& account, Scheduler& clock, Introductions& introductions)
        : home(folder), settings(QString::fromStdString((folder / "Harmolade.conf").string())), library(folder / "Songs") {
        EXPECT_TRUE(secrets.write(Keychain::sessionToken, kSessionToken).ok());
        LibrarySync::Options options;
        options.outbox = home / "SyncOutbox";
        options.inbox = home / "SyncInbox";
        options.deviceName = "Studio";
        options.startNode = introductions.starter();
        options.analytics = &recorded.analytics;
        options.catalog = &reports;
        sync = std::make_unique<LibrarySync>(library, settings, secrets, account, account.api(), clock,
                                             std::move(options));
    }
    ~Device() {
        if (sync && sync->node()) sync->node()->shutdown().waitForFinished();
    }
    void pass() {
        auto done = sync->pass();
        ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    }

    fs::path home;
    Settings settings;
    InMemorySecretStore secrets;
    SongLibrary library;
    RecordingAnalytics recorded{settings};
    RecordingCatalog reports;
    std::unique_ptr<LibrarySync> sync;
};

class TwoDevicesTest : public LibrarySyncScene {
protected:
    TwoDevicesTest() {
        // The server lists every device that registered, as Macs.
        server.setHandler([this](const FakeHttpServer::Request& request) {
            const std::lock_guard guard(mutex);
            if (request.method == "PUT") {
                const auto body = json::Json::parse(request.body.toStdString());
                const std::string id = body.at("node_id").get<std::string>();
                if (std::find(registered.begin(), registered.end(), id) == registered.end()) registered.push_back(id);
                return Reply::empty(204);
            }
            json::Json devices = json::Json::array();
            for (const auto& id : registered) devices.push_back({{"node_id", id}, {"platform", "macos"}, {"name", "M"}});
            return Reply::json(QByteArray::fromStdString(json::Json{{"devices", devices}}.dump()));
        });
        signIn();
    }

    std::unique_ptr<Device> device(const char* name) {
        return std::make_unique<Device>(folder / name, *store, clock, introductions);
    }

    Introductions introductions;
    std::mutex mutex;
    std::vector<std::string> registered;
};

TEST_F(TwoDevicesTest, ASongWithStemsArrivesOnceUnderItsIdAndStaysDeleted) {
    auto a = device("A");
    auto b = device("B");
    const Song song = addPreparedSong(a->library, "Shared");
    const QString songId = QString::fromStdString(song.id.toString());

    a->pass();  // A alone
    b->pass();  // B lists A, but A does not let B in yet
    EXPECT_TRUE(b->library.songs().empty());
    a->pass();  // now A lets B in
    ASSERT_TRUE(a->sync->provider().isAllowed(b->sync->node()->nodeId()));

    std::vector<std::optional<LibrarySync::Arriving>> seen;
    QObject::connect(b->sync.get(), &LibrarySync::arrivingChanged, [&] { seen.push_back(b->sync->arriving()); });
    LibrarySyncRowModel banner(*b->sync);
    b->pass();

    const auto arrived = b->library.song(song.id);
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(arrived->stemsReady);
    EXPECT_EQ(arrived->title, "Shared");
    EXPECT_EQ(arrived->addedFrom, "mac");
    EXPECT_EQ(readFile(b->library.folder(song.id) / "original.caf"), readFile(a->library.folder(song.id) / "original.caf"));

    // {"Mac", title, rising fraction} while it arrives, then nothing; the banner then counts it.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), (LibrarySync::Arriving{"Mac", "Shared", 0}));
    EXPECT_EQ(seen.back(), std::nullopt);
    double fraction = 0;
    int rises = 0;
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
        ASSERT_TRUE(seen[i]);
        EXPECT_EQ(seen[i]->from, "Mac");
        EXPECT_EQ(seen[i]->title, "Shared");
        EXPECT_GT(seen[i]->fraction, fraction);
        fraction = seen[i]->fraction;
        ++rises;
    }
    EXPECT_GE(rises, 2);
    EXPECT_DOUBLE_EQ(fraction, 1.0);
    EXPECT_EQ(banner.arrivedText(), "From your computer: 1 new song");
    EXPECT_GE(b->sync->progressHops(), 2);
    EXPECT_LE(b->sync->progressHops(), 101);
    EXPECT_EQ(b->recorded.events(), std::vector<std::string>{"song_added"});
    ASSERT_EQ(b->reports.recordings.size(), 1u);
    ASSERT_TRUE(b->reports.recordings[0].duration);
    EXPECT_NEAR(*b->reports.recordings[0].duration, 3.0, 0.01);

    // The next pass fetches nothing.
    seen.clear();
    b->pass();
    EXPECT_TRUE(seen.empty());

    // A new tab on A arrives once, and does not count as a new song.
    writeFile(a->library.folder(song.id) / "tab.gp5", guitarProBytes("second tab, longer"));
    a->pass();
    b->pass();
    EXPECT_EQ(readFile(b->library.folder(song.id) / "tab.gp5"), guitarProBytes("second tab, longer"));
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(b->sync->arrived(), (QVariantMap{{"Mac", 1}}));
    seen.clear();
    b->pass();
    EXPECT_TRUE(seen.empty());

    // Deleted on B, it never comes back.
    ASSERT_TRUE(b->library.remove(*b->library.song(song.id)).ok());
    b->pass();
    b->pass();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(b->library.song(song.id));
    EXPECT_TRUE(b->sync->known().count(songId));
}

// A song that cannot come over is passed over: the song after it still arrives in the same pass. A song
// file refused here is not fetched again while the other device offers it unchanged.
TEST_F(TwoDevicesTest, ASongThatCannotComeOverIsPassedOverAndTheNextArrivesInTheSamePass) {
    struct Case {
        const char* what;
        bool onBoth;  // B holds Aardvark already (not separated there, so it offers A nothing): A's file updates it
        std::function<void(const fs::path& folderOnA)> spoil;
        bool refused;
    };
    const std::vector<Case> cases{
        {"A can't make its song file", false,
         [](const fs::path& a) { writeFile(a / "stems" / "vocals.caf", "not audio"); }, false},
        {"A's tab file is gone", false, [](const fs::path& a) { fs::remove(a / "tab.gp5"); }, false},
        {"B refuses A's tab", true, [](const fs::path& a) { writeFile(a / "tab.gp5", "not a tab at all"); }, true},
        {"B refuses A's recording", true,
         [](const fs::path& a) {
             writeFile(a / "original.caf", "no sound here");
             writeFile(a / "tab.gp5", guitarProBytes("a tab B never had"));  // so that B wants the update
         },
         true},
    };
    int round = 0;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        {
            // Only this round's two devices are listed and introduced.
            const std::lock_guard guard(mutex);
            registered.clear();
        }
        introductions.nodes.clear();
        const std::string name = std::to_string(round++);
        auto a = device(("A" + name).c_str());
        auto b = device(("B" + name).c_str());
        const Song aardvark = addPreparedSong(a->library, "Aardvark");
        const Song zebra = addPreparedSong(a->library, "Zebra");
        if (each.onBoth) addPreparedSong(b->library, "Aardvark", aardvark.id, false);
        each.spoil(a->library.folder(aardvark.id));
        a->pass();
        b->pass();
        a->pass();  // now A lets B in

        std::vector<QString> fetched;
        QObject::connect(b->sync.get(), &LibrarySync::arrivingChanged, [&] {
            if (const auto now = b->sync->arriving(); now && now->fraction == 0) fetched.push_back(now->title);
        });
        b->pass();
        EXPECT_EQ(fetched, (std::vector<QString>{"Aardvark", "Zebra"}));
        ASSERT_TRUE(b->library.song(zebra.id)) << "the song after the failing one arrives in the same pass";
        EXPECT_TRUE(b->library.song(zebra.id)->stemsReady);
        EXPECT_EQ(b->sync->songsPassedOver(), 1);
        EXPECT_EQ(b->sync->arrived(), (QVariantMap{{"Mac", 1}}));
        EXPECT_FALSE(b->sync->arriving());

        LibrarySyncRowModel banner(*b->sync);
        fetched.clear();
        b->pass();
        if (each.refused) {
            EXPECT_TRUE(fetched.empty()) << "a refused song file is not fetched again while it is unchanged";
            EXPECT_EQ(b->sync->refusedFrom(), QStringList{"Mac"});
            EXPECT_EQ(banner.arrivedText(), "From your computer: 1 new song\nFrom your computer: a song couldn't be taken");
            EXPECT_EQ(readFile(b->library.folder(aardvark.id) / "tab.gp5"), guitarProBytes("first tab"))
                << "B keeps its own tab";
        } else {
            EXPECT_EQ(fetched, std::vector<QString>{"Aardvark"}) << "a song A couldn't send is asked for again";
            EXPECT_TRUE(b->sync->refusedFrom().isEmpty());
            EXPECT_EQ(banner.arrivedText(), "From your computer: 1 new song");
        }
    }
}

TEST_F(TwoDevicesTest, ADeviceTheAccountDoesNotListIsTurnedAway) {
    auto a = device("A");
    auto b = device("B");
    const Song song = addPreparedSong(a->library, "Shared");
    a->pass();
    b->pass();
    a->pass();  // now A lists B too
    ASSERT_TRUE(a->sync->node() && b->sync->node());
    const QString idA = a->sync->node()->nodeId();
    EXPECT_NE(idA, b->sync->node()->nodeId());
    EXPECT_TRUE(a->sync->provider().isAllowed(b->sync->node()->nodeId()));

    const auto catalog = b->sync->node()->fetchCatalog(idA).result();
    ASSERT_TRUE(catalog.ok()) << describe(catalog.error()).toStdString();
    EXPECT_EQ(catalog.value(), a->sync->provider().catalog());
    ASSERT_EQ(catalog.value().size(), 1);

    const fs::path dest = folder / "arrived.harmolade";
    const auto fetched = b->sync->node()
                             ->fetchSong(idA, QString::fromStdString(song.id.toString()),
                                         QString::fromStdString(dest.string()), std::make_shared<IgnoredProgress>())
                             .result();
    ASSERT_TRUE(fetched.ok()) << describe(fetched.error()).toStdString();
    const fs::path made = a->home / "SyncOutbox" / Provider::fileName(catalog.value().front()).toStdString();
    EXPECT_EQ(readFile(dest), readFile(made));

    auto stranger = sync::SyncNode::start(sync::generateSecretKey(), std::make_shared<SilentProvider>()).result();
    ASSERT_TRUE(stranger.ok());
    ASSERT_TRUE(stranger.value()->addPeerAddress(loopbackAddress(*a->sync->node())).ok());
    const auto refused = stranger.value()->fetchCatalog(idA).result();
    ASSERT_NE(refused.syncError(), nullptr);
    EXPECT_EQ(*refused.syncError(), sync::SyncError::notAllowed());
    stranger.value()->shutdown().waitForFinished();
}

}  // namespace
