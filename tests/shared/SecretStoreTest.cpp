/*
 * Checks secret storage at three levels: the in-memory store itself, the Keychain functions that
 * work on the process-wide store, and the log output of the libsecret store when its service
 * cannot be reached. In the fixture tests store_ is also the process-wide store, so a value
 * written through Keychain can be inspected as raw bytes in store_, and the other way round. The
 * last test changes the process environment and the Qt message handler, and puts both back itself.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "shared/secrets/InMemorySecretStore.h"
#include "shared/secrets/Keychain.h"
#include "shared/secrets/LibsecretSecretStore.h"
#include "shared/secrets/SecretStore.h"

using namespace harmolade;

namespace {

// Each test gets an empty in-memory store as the process-wide store, and the test main's store back afterwards.
class SecretStoreTest : public ::testing::Test {
protected:
    // The current store has to be saved before it is replaced, or TearDown would put the test's
    // own store back.
    void SetUp() override {
        previous_ = defaultSecretStore();
        setDefaultSecretStore(store_);
    }
    void TearDown() override { setDefaultSecretStore(previous_); }

    // GoogleTest builds a new fixture object for each test, so this initializer gives every test
    // its own items and failure switches.
    std::shared_ptr<InMemorySecretStore> store_ = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<SecretStore> previous_;
};

}  // namespace

// Uses no fixture, so it sees the store that is in place outside SecretStoreTest. The cast gives
// null for any other kind of store.
TEST(SecretStoreInjection, TestsNeverReachTheDesktopKeyring) {
    EXPECT_NE(dynamic_cast<InMemorySecretStore*>(defaultSecretStore().get()), nullptr);
}

TEST_F(SecretStoreTest, WriteReadOverwriteDelete) {
    EXPECT_FALSE(store_->read("session.token"));

    ASSERT_TRUE(store_->write("session.token", "first"));
    EXPECT_EQ(store_->read("session.token"), QByteArray("first"));

    ASSERT_TRUE(store_->write("session.token", "second"));
    EXPECT_EQ(store_->read("session.token"), QByteArray("second"));
    // The size counts items, not writes, so overwriting leaves it at one.
    EXPECT_EQ(store_->size(), 1u);

    ASSERT_TRUE(store_->write("sync.secretKey", "other"));
    EXPECT_EQ(store_->size(), 2u);

    ASSERT_TRUE(store_->remove("session.token"));
    EXPECT_FALSE(store_->read("session.token"));
    EXPECT_EQ(store_->read("sync.secretKey"), QByteArray("other"));
    EXPECT_TRUE(store_->remove("session.token")) << "removing a missing item is not a failure";
}

TEST_F(SecretStoreTest, BytesComeBackExactly) {
    // The explicit lengths matter: without them QByteArray would stop at the first NUL, cutting
    // the second case to two bytes and the third to none.
    const QByteArray cases[] = {
        QByteArray(),                                  // empty, but present
        QByteArray("\xff\xfe\x00\x80 key", 8),         // not UTF-8, with a NUL inside
        QByteArray("\x00\x00\x00", 3),
        QByteArray("\xef\xbb\xbftext"),                // a byte-order mark stays
    };
    for (const QByteArray& secret : cases) {
        ASSERT_TRUE(store_->write("k", secret));
        const auto read = store_->read("k");
        // Checked apart from the value, because an empty secret must not be taken for a missing
        // one.
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, secret) << secret.toHex().toStdString();
    }
}

TEST_F(SecretStoreTest, KeychainStoresTextAsUtf8) {
    const QString texts[] = {QString(), QStringLiteral("token-123"), QStringLiteral("Grüße 🎸"),
                             QStringLiteral("\uFEFFwith a byte-order mark")};
    // Each text is checked twice, as the bytes in the store and as the text read back. A decoder
    // that drops a leading byte-order mark would fail the last one.
    for (const QString& text : texts) {
        ASSERT_TRUE(Keychain::write(text, Keychain::sessionToken, false));
        EXPECT_EQ(store_->read(Keychain::sessionToken), text.toUtf8());
        EXPECT_EQ(Keychain::read(Keychain::sessionToken), text);
    }
    EXPECT_FALSE(Keychain::read(Keychain::syncSecretKey)) << "never written";
}

TEST_F(SecretStoreTest, KeychainReadsBytesThatAreNotUtf8AsMissing) {
    // A byte that UTF-8 never uses, a two-byte sequence cut short, and an encoded surrogate. They
    // go in through store_ because Keychain::write takes text.
    const QByteArray cases[] = {QByteArray("\xff"), QByteArray("abc\xc3"), QByteArray("\xed\xa0\x80")};
    for (const QByteArray& bytes : cases) {
        ASSERT_TRUE(store_->write(Keychain::listeningLibrary, bytes));
        EXPECT_FALSE(Keychain::read(Keychain::listeningLibrary)) << bytes.toHex().toStdString();
    }
}

TEST_F(SecretStoreTest, KeychainWriteTwiceKeepsOneItemWithTheSecondValue) {
    ASSERT_TRUE(Keychain::write("A", Keychain::syncSecretKey, true));
    // The last argument differs from the first write, yet both writes must land on the same item.
    ASSERT_TRUE(Keychain::write("B", Keychain::syncSecretKey, false));
    EXPECT_EQ(Keychain::read(Keychain::syncSecretKey), QStringLiteral("B"));
    EXPECT_EQ(store_->size(), 1u);
    ASSERT_TRUE(Keychain::remove(Keychain::syncSecretKey));
    EXPECT_FALSE(Keychain::read(Keychain::syncSecretKey));
}

TEST_F(SecretStoreTest, AFailedWriteIsReportedAndKeepsTheOldValue) {
    ASSERT_TRUE(Keychain::write("old", Keychain::sessionToken, false));
    // Switched on only after the first write, so that there is an old value to keep.
    store_->failWrites(true);
    const Result<void> result = Keychain::write("new", Keychain::sessionToken, false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, "SecretStore");
    EXPECT_EQ(Keychain::read(Keychain::sessionToken), QStringLiteral("old"));
}

TEST_F(SecretStoreTest, KeychainLookupTellsAMissingItemFromAStoreThatCannotBeRead) {
    // The result has two layers: a failure means the store could not be read, while success with
    // an empty optional means there is no such item.
    const Result<std::optional<QString>> missing = Keychain::lookup(Keychain::syncSecretKey);
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, std::nullopt);
    ASSERT_TRUE(Keychain::write("key", Keychain::syncSecretKey, true));
    EXPECT_EQ(*Keychain::lookup(Keychain::syncSecretKey), QStringLiteral("key"));
    // The item is still stored, so the empty results below come from the failing read.
    // Keychain::read reports that just like a missing item; lookup keeps the two apart.
    store_->failReads(true);
    EXPECT_FALSE(Keychain::lookup(Keychain::syncSecretKey));
    EXPECT_FALSE(Keychain::read(Keychain::syncSecretKey));
}

// A desktop where no Secret Service answers (here: a session bus that isn't there). The library sync
// reads the session token every 30 s; each read fails, but the log says so once.
TEST(SecretServiceAbsent, AFailureIsLoggedOnceHoweverOftenItRecurs) {
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Set before the store is created, so its calls can only see the unreachable bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/harmolade-test-bus");
    // Static because a Qt message handler is a plain function pointer: the lambda may not capture,
    // but it can use a static. The list outlives a run, hence the clear.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) logged << text;
    });
    LibsecretSecretStore store;
    // Three passes with a read and a lookup each make six failures, which together may log one
    // warning.
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_FALSE(store.read(QLatin1String(Keychain::sessionToken)).has_value());
        EXPECT_FALSE(store.lookup(QLatin1String(Keychain::sessionToken)).ok()) << "the failure still reaches the caller";
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    // value(0) gives an empty string when nothing was logged, so the check fails instead of
    // indexing an empty list.
    EXPECT_TRUE(logged.value(0).contains(QLatin1String(Keychain::sessionToken)));
    // A null array means the variable was not set at all. Writing it back would leave it set but
    // empty.
    if (bus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}
