// The store of connected servers on a temporary settings file, with secrets in memory.

#include <QFile>
#include <gtest/gtest.h>

#include "shared/secrets/InMemorySecretStore.h"
#include "shared/sources/JellyfinClient.h"
#include "shared/sources/PlexClient.h"
#include "shared/sources/SourceStore.h"
#include "shared/sources/SubsonicClient.h"
#include "tests/shared/sources/SourcesTestSupport.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// A Qt message handler is a plain function and can't capture anything, so its lines go into a list
// for the whole file. A test has to clear the list before it installs the handler.
QStringList gLog;
void collect(QtMsgType, const QMessageLogContext&, const QString& message) { gLog << message; }

// The settings and the secrets belong to the fixture and not to a store. A second call of open()
// therefore gives a store that sees what the first one saved, which is how the tests play the next
// start of the program.
class SourceStoreTest : public SourcesTest {
protected:
    std::unique_ptr<SourceStore> open() {
        return std::make_unique<SourceStore>(sources, settings, SourceSecrets(SourceStore::kSecretService, secrets));
    }

    // Builds an account with a new id but lists it nowhere. Only SourceStore::add does that, so a
    // test can also hold accounts the store has not heard of.
    SourceAccount account(SourceKind kind, const QString& base, std::optional<QString> user, const QString& name = "Home") {
        return sources.newAccount(kind, name, QUrl(base), std::move(user), std::nullopt);
    }

    // Keeps the order of the list, so one comparison checks both which accounts are there and
    // where they stand.
    std::vector<QString> names(const SourceStore& store) const {
        std::vector<QString> list;
        for (const SourceAccount& a : store.accounts()) list.push_back(a.name);
        return list;
    }

    // QSettings may hold changes back, so sync writes them out before the file is read. Reading
    // the raw bytes shows what is really on disk, whichever key it is stored under.
    QByteArray settingsFileText() {
        settings.sync();
        QFile file(settings.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Shared with the stores, so a test can remove, spoil or block a secret without going through
    // the store.
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
};

// A row is recognised by its kind, its base address as written and its user. Adding a match takes
// the old row out and puts the new one at the end, while a difference in one of the three makes
// another row.
TEST_F(SourceStoreTest, ConnectingAServerAgainLeavesOneRowAtTheEnd) {
    auto store = open();
    const SourceAccount alice = account(SourceKind::jellyfin, "http://nas:8096", "alice", "Alice");
    const SourceAccount bob = account(SourceKind::jellyfin, "http://nas:8096", "bob", "Bob");
    const SourceAccount nobody = account(SourceKind::jellyfin, "http://nas:8096", std::nullopt, "Nobody");
    const SourceAccount slash = account(SourceKind::jellyfin, "http://nas:8096/", "alice", "Slash");
    const SourceAccount emby = account(SourceKind::emby, "http://nas:8096", "alice", "Emby");
    for (const SourceAccount& a : {alice, bob, nobody, slash, emby}) ASSERT_TRUE(store->add(a, "secret-" + a.name).ok());
    EXPECT_EQ(names(*store), (std::vector<QString>{"Alice", "Bob", "Nobody", "Slash", "Emby"}))
        << "another user, no user, a trailing \"/\" or another kind is another account";

    // Alice connects again: a new id, the same server and user.
    const SourceAccount again = account(SourceKind::jellyfin, "http://nas:8096", "alice", "Alice again");
    ASSERT_TRUE(store->add(again, "secret-new").ok());
    EXPECT_EQ(names(*store), (std::vector<QString>{"Bob", "Nobody", "Slash", "Emby", "Alice again"}));
    // Secrets are kept by account and not by server and user. The new connection has its own id,
    // so writing its secret leaves the old item alone.
    EXPECT_EQ(store->secret(alice), "secret-Alice") << "the old item stays";
    EXPECT_EQ(store->secret(again), "secret-new");

    // The same account twice: one row, at the end.
    ASSERT_TRUE(store->add(bob, "secret-Bob-2").ok());
    // The same account keeps its id, so its secret is overwritten here, unlike the one of Alice
    // above.
    ASSERT_TRUE(store->add(bob, "secret-Bob-3").ok());
    EXPECT_EQ(names(*store), (std::vector<QString>{"Nobody", "Slash", "Emby", "Alice again", "Bob"}));
    EXPECT_EQ(store->secret(bob), "secret-Bob-3");

    // Kept across starts, in order; no secret in the settings file.
    auto reopened = open();
    EXPECT_EQ(reopened->accounts(), store->accounts());
    const QByteArray file = settingsFileText();
    // Shows that the list really reached the file. On an empty file the next check would pass
    // without proving anything.
    EXPECT_TRUE(file.contains("musicSources.accounts"));
    // Each secret in this test starts with "secret-" and none of the names does, so a match could
    // only come from a stored secret.
    EXPECT_FALSE(file.contains("secret-")) << file.toStdString();
}

TEST_F(SourceStoreTest, RenameUpdateAndRemove) {
    auto store = open();
    const SourceAccount den = account(SourceKind::jellyfin, "http://192.168.1.20:8096", "zoe");
    // The direct connection domain is set in testSetup. For a host under it the default name takes
    // the first label and turns its dashes into dots, so "10-0-0-5" is shown as 10.0.0.5.
    const SourceAccount plex = account(SourceKind::plex, "https://10-0-0-5.0123abcd.plex.direct:32400", std::nullopt);
    ASSERT_TRUE(store->add(den, "t1").ok());
    ASSERT_TRUE(store->add(plex, "t2").ok());

    const std::pair<QString, QString> renames[] = {
        {"  Den  ", "Den"},
        {"", "Jellyfin on 192.168.1.20"},
        {" \n\t", "Jellyfin on 192.168.1.20"},
        {"12345678", "12345678"},  // the user's choice stays, until the next start
    };
    for (const auto& [typed, shown] : renames) {
        // The local den still has the name "Home" in each round, so the store can't be finding the
        // row by comparing whole accounts.
        store->rename(den, typed);
        EXPECT_EQ(store->accounts()[0].name, shown) << typed.toStdString();
    }
    // A fresh store has to be opened to see this, because the replacement happens on loading. The
    // first store still shows "12345678".
    EXPECT_EQ(open()->accounts()[0].name, "Jellyfin on 192.168.1.20") << "an identifier-like name is replaced on loading";
    store->rename(plex, "");
    EXPECT_EQ(store->accounts()[1].name, "Plex on 10.0.0.5");

    SourceAccount changed = den;
    changed.name = "Changed";
    // Without a secret the update changes the row only and leaves the stored secret as it is. The
    // second update passes one and replaces it.
    ASSERT_TRUE(store->update(changed, std::nullopt).ok());
    EXPECT_EQ(names(*store), (std::vector<QString>{"Changed", "Plex on 10.0.0.5"})) << "an update keeps the place";
    EXPECT_EQ(store->secret(den), "t1");
    ASSERT_TRUE(store->update(changed, QStringLiteral("t1-new")).ok());
    EXPECT_EQ(store->secret(den), "t1-new");

    const SourceAccount gone = account(SourceKind::emby, "http://x", "y");
    // Updating an account that isn't listed reports success but writes nothing. If the secret were
    // stored anyway, it would stay behind with no row to remove it by.
    ASSERT_TRUE(store->update(gone, QStringLiteral("never")).ok());
    store->rename(gone, "Never");
    EXPECT_EQ(store->secret(gone), std::nullopt) << "an account no longer listed changes nothing";
    EXPECT_EQ(store->accountCount(), 2);

    store->remove(den);
    EXPECT_EQ(names(*store), std::vector<QString>{"Plex on 10.0.0.5"});
    EXPECT_EQ(store->secret(den), std::nullopt) << "its secret went with it";
    // Removing an account a second time has no effect, so callers need not check first whether it
    // is still listed.
    store->remove(den);
    EXPECT_EQ(store->accountCount(), 1);
    EXPECT_EQ(open()->accountCount(), 1);
}

TEST_F(SourceStoreTest, ClientsOfTheAccountsWithASecret) {
    auto store = open();
    const SourceAccount jellyfin = account(SourceKind::jellyfin, "http://a", "u");
    const SourceAccount emby = account(SourceKind::emby, "http://b", "u");
    const SourceAccount subsonic = account(SourceKind::subsonic, "http://c", "u");
    const SourceAccount plex = account(SourceKind::plex, "http://d:32400", std::nullopt);
    for (const SourceAccount& a : {jellyfin, emby, subsonic, plex}) ASSERT_TRUE(store->add(a, "s-" + a.baseURL.host()).ok());

    // Removed directly in the secret store, so the account stays listed and only its secret is
    // missing.
    ASSERT_TRUE(secrets->remove(SourceSecrets::key(emby)).ok());
    const auto clients = store->clients();
    ASSERT_EQ(clients.size(), 3u) << "the account without a secret is listed but never searched";
    EXPECT_EQ(clients[0]->account(), jellyfin);
    EXPECT_EQ(clients[1]->account(), subsonic);
    EXPECT_EQ(clients[2]->account(), plex);
    EXPECT_EQ(store->client(emby), nullptr);

    // The same account gave no client a moment ago. The secret is read when a client is asked for,
    // so one stored later works without opening the store again.
    ASSERT_TRUE(secrets->write(SourceSecrets::key(emby), "s-b").ok());
    EXPECT_TRUE(dynamic_cast<JellyfinClient*>(store->client(emby).get())) << "Emby speaks Jellyfin's interface";
    EXPECT_TRUE(dynamic_cast<JellyfinClient*>(store->client(jellyfin).get()));
    EXPECT_TRUE(dynamic_cast<SubsonicClient*>(store->client(subsonic).get()));
    // Kept in a variable because asPlex points into the client it owns. The checks above use their
    // client only within one expression, where a temporary lives long enough.
    const auto plexClient = store->client(plex);
    const auto* asPlex = dynamic_cast<PlexClient*>(plexClient.get());
    ASSERT_NE(asPlex, nullptr);
    EXPECT_EQ(asPlex->token(), "s-d");
    EXPECT_EQ(asPlex->requestTimeout(), sources.timeouts().request);

    // A secret that is not text is no secret.
    ASSERT_TRUE(secrets->write(SourceSecrets::key(plex), QByteArray("\xff\xfe", 2)).ok());
    EXPECT_EQ(store->client(plex), nullptr);
}

// The secret has to be stored before the list is changed. In the other order a failed write would
// leave a row that can't sign in, or a new name next to the old secret.
TEST_F(SourceStoreTest, ASecretThatCannotBeStoredAddsNothing) {
    auto store = open();
    const SourceAccount first = account(SourceKind::subsonic, "http://nas:4533", "zoe");
    ASSERT_TRUE(store->add(first, "old-password").ok());
    // The raw value is kept so that the check at the end notices a rewrite of the list and not
    // only a different set of accounts.
    const QByteArray saved = settings.value(SourceStore::accountsKey).toByteArray();

    // From here on writes to the secret store fail while reads go on working, so the old password
    // can still be checked.
    secrets->failWrites(true);
    gLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    const SourceAccount second = account(SourceKind::jellyfin, "http://nas:8096", "zoe");
    const Result<void> added = store->add(second, "new-token-never-logged");
    SourceAccount renamed = first;
    renamed.name = "Renamed";
    // Passes a new name and a new secret together. As the secret can't be stored, the name must
    // not change either.
    const Result<void> updated = store->update(renamed, QStringLiteral("new-password-never-logged"));
    qInstallMessageHandler(previous);

    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().message, "Couldn't store the server's sign-in on this computer.");
    ASSERT_FALSE(updated.ok());
    // Covers both calls at once: the second account was not added, and the first still has its old
    // name.
    EXPECT_EQ(store->accounts(), std::vector<SourceAccount>{first}) << "nothing listed that would never be searched";
    EXPECT_EQ(store->secret(first), "old-password") << "the old secret stays until a new one is stored";
    EXPECT_EQ(settings.value(SourceStore::accountsKey).toByteArray(), saved);
    // Both refused secrets contain "never-logged", so one search per line finds either of them.
    for (const QString& line : gLog) EXPECT_FALSE(line.contains("never-logged")) << line.toStdString();
}

// Entries the store can't read have to survive a change made by this version. Otherwise adding one
// server would wipe accounts that another version can still use.
TEST_F(SourceStoreTest, StoredListsThatCannotAllBeRead) {
    const SourceAccount known = account(SourceKind::jellyfin, "http://nas:8096", "zoe", "Den");
    const std::string knownJson = json::encodeJson(toJson(known)).value();
    // Well formed apart from its unknown kind. The next entry is the opposite case: a known kind,
    // but an id that is no UUID.
    const std::string future = R"({"id":"5F1C7F4E-6E2B-4D7A-9F5E-2C1B0A9D8E7F","kind":"sonos","name":"Kitchen","baseURL":"http://k"})";
    const std::string broken = R"({"id":"not-a-uuid","kind":"plex","name":"P","baseURL":"http://p"})";

    // One entry this version cannot read is kept and written back as it was; the others load.
    settings.setValue(SourceStore::accountsKey, QByteArray::fromStdString("[" + future + "," + knownJson + "," + broken + "]"));
    auto store = open();
    EXPECT_EQ(store->accounts(), std::vector<SourceAccount>{known});
    const SourceAccount added = account(SourceKind::plex, "http://p2:32400", std::nullopt, "Attic");
    ASSERT_TRUE(store->add(added, "t").ok());
    const json::Json written = json::parse(settings.value(SourceStore::accountsKey).toByteArray().toStdString());
    ASSERT_TRUE(written.is_array());
    ASSERT_EQ(written.size(), 4u);
    // On writing, the readable accounts come first, here known and added at 0 and 1. The
    // unreadable entries follow in their old order. They are compared as parsed JSON, so spacing
    // doesn't matter.
    EXPECT_EQ(written[2], json::parse(future));
    EXPECT_EQ(written[3], json::parse(broken));
    EXPECT_EQ(open()->accounts(), (std::vector<SourceAccount>{known, added}));

    // Text that is no list loads nothing and stays until the next change.
    for (const QByteArray& text : {QByteArray("not json"), QByteArray(R"({"id":1})"), QByteArray("")}) {
        settings.setValue(SourceStore::accountsKey, text);
        EXPECT_EQ(open()->accountCount(), 0) << text.toStdString();
        // Opening a store must not write. The text it couldn't read is still there byte for byte,
        // so merely starting the program loses nothing.
        EXPECT_EQ(settings.value(SourceStore::accountsKey).toByteArray(), text);
    }
}

}  // namespace
