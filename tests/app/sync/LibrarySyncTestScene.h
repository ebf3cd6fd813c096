/*
 * Runs a LibrarySync over real files and fake surroundings, so that a test decides when each pass
 * happens. Songs are written to disk and saved first, then sync() builds the object under test,
 * creating the library and the account store if nothing has asked for them yet. Node starts go
 * through substituteStarter(), which leaves the key and the node in the scene for the test to
 * inspect. runPass() uses syncer directly, so sync() has to come before it.
 */
#pragma once
// What the library sync tests share: the fake server, settings, in-memory secrets and account store of
// ServerTestScene, a library in a temporary folder, songs with a recording, a tab and stems, and a
// node substitute whose id follows from its key as a real node's does.

#include <memory>
#include <string>
#include <vector>

#include <QFuture>

#include "app/shell/SongLibrary.h"
#include "app/sync/LibrarySync.h"
#include "app/sync/Provider.h"
#include "sync-bridge/NoHandle.h"
#include "tests/app/account/ServerTestScene.h"
#include "tests/support/TestStems.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

// A node that only knows its id (the key in hex) and whether it was shut down.
class SubstituteNode final : public sync::SyncNode {
public:
    // The same key gives the same id on every start: the bytes 0A FF become "0aff".
    explicit SubstituteNode(const QByteArray& key) : SyncNode(sync::NoHandle{}), id_(QString::fromLatin1(key.toHex())) {}
    sync::BridgeResult<void> addPeerAddress(const QString&) override { return {}; }
    QString address() override { return {}; }
    QFuture<std::optional<QString>> connectionKind(const QString&) override {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    QFuture<sync::BridgeResult<QList<sync::SongEntry>>> fetchCatalog(const QString&) override {
        return QtFuture::makeReadyFuture(sync::BridgeResult<QList<sync::SongEntry>>(QList<sync::SongEntry>()));
    }
    QFuture<sync::BridgeResult<void>> fetchSong(const QString&, const QString&, const QString&,
                                               std::shared_ptr<sync::TransferProgress>) override {
        return QtFuture::makeReadyFuture(sync::BridgeResult<void>());
    }
    QString nodeId() override { return id_; }
    QFuture<void> shutdown() override {
        ++shutdowns;
        return QtFuture::makeReadyFuture();
    }
    // A count and not a flag, so a second shutdown of the same node shows as 2.
    int shutdowns = 0;

private:
    QString id_;
};

class LibrarySyncScene : public ServerTestScene {
protected:
    LibrarySyncScene() {
        // Reads are switched back on and the sync key is removed, so neither failing reads nor a
        // key from an earlier test carries over.
        inMemorySecrets().failReads(false);
        (void)Keychain::remove(Keychain::syncSecretKey);
        std::filesystem::create_directories(root());
    }
    ~LibrarySyncScene() override { inMemorySecrets().failReads(false); }

    std::filesystem::path root() const { return folder / "Songs"; }
    std::filesystem::path outbox() const { return folder / "SyncOutbox"; }

    SongLibrary& library() {
        // Made on first use and kept, so addSong() and sync() work on one and the same library.
        if (!songs) songs = std::make_unique<SongLibrary>(root());
        return *songs;
    }

    // A song in the library with a recording, optionally a tab and a stem.
    Song addSong(const std::string& title, bool stems = true, bool tab = true, const char* id = nullptr) {
        Song song;
        song.id = id ? *Uuid::parse(id) : Uuid::random();
        song.title = title;
        song.artist = "The Band";
        song.audioFileName = "original.wav";
        if (tab) song.tabFileName = "tab.gp5";
        song.stemsReady = stems;
        song.addedAt = Date::fromUnix(1'700'000'000);
        const auto songFolder = root() / song.id.toString();
        // Also creates the song's own folder, which the writes below need. A song without stems
        // still gets an empty stems folder.
        std::filesystem::create_directories(songFolder / "stems");
        writeFile(songFolder / song.audioFileName, "recording of " + title);
        if (tab) writeFile(songFolder / "tab.gp5", "tab of " + title);
        if (stems) writeMonoStem(songFolder / "stems" / "vocals.caf", std::vector<float>(4410, 0.25f));
        EXPECT_TRUE(library().save(song).ok());
        return song;
    }

    LibrarySync& sync(LibrarySync::Options options = {}) {
        if (!store) makeStore();
        // Only options the test left unset are filled in. A repeated call keeps the library,
        // settings and account store but replaces syncer, so references obtained from the previous
        // object must not be used afterwards.
        if (!options.startNode) options.startNode = substituteStarter();
        if (options.outbox.empty()) options.outbox = outbox();
        if (options.deviceName.isEmpty()) options.deviceName = QStringLiteral("Studio");
        syncer = std::make_unique<LibrarySync>(library(), settings, *defaultSecretStore(), *store, store->api(), clock,
                                               std::move(options));
        return *syncer;
    }

    LibrarySync::NodeStarter substituteStarter() {
        return [this](const QByteArray& key, std::shared_ptr<sync::SongProvider>) {
            // The key is recorded even when the start then fails. failStart is read at each start,
            // so a test can change it between passes, and a null node stands for the failure.
            startedKeys.push_back(key);
            if (failStart) return QtFuture::makeReadyFuture(std::shared_ptr<sync::SyncNodeProtocol>());
            auto node = std::make_shared<SubstituteNode>(key);
            nodes.push_back(node);
            return QtFuture::makeReadyFuture(std::shared_ptr<sync::SyncNodeProtocol>(node));
        };
    }

    // Runs one pass to its end.
    void runPass() {
        auto done = syncer->pass();
        // A timeout fails the test but returns from this method only; the test body carries on.
        ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    }

    // Declared before syncer and so destroyed after it, because LibrarySync is built on this
    // library.
    std::unique_ptr<SongLibrary> songs;
    std::unique_ptr<LibrarySync> syncer;
    std::vector<QByteArray> startedKeys;
    std::vector<std::shared_ptr<SubstituteNode>> nodes;
    bool failStart = false;
};

}  // namespace harmolade::test
