// Runs under tests/shared/run_with_keyring.sh: a real gnome-keyring on a private session bus.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include <QNetworkAccessManager>
#include <QSettings>

#include "shared/secrets/Keychain.h"
#include "shared/secrets/LibsecretSecretStore.h"
#include "shared/sources/MusicSources.h"
#include "shared/sources/SourceStore.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;

namespace {

// The status is what pclose returns, a wait status and not a bare exit code, so the tests only
// compare it with 0. It stays -1 when the command could not be started.
struct Command {
    std::string output;
    int status = -1;
};

// Runs a command of our own making (no outside text in it) and collects its standard output.
Command run(const std::string& command) {
    Command result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    // Closing waits for the command to end, so the output has to be read to its end first.
    result.status = pclose(pipe);
    return result;
}

// Asks the secret service from a separate process, so a store that merely remembered its own
// writes would not pass. The key goes into the shell line unquoted and must hold no spaces or
// shell characters.
Command secretToolLookup(const std::string& key, const std::string& service = "org.harmolade.Harmolade") {
    return run("secret-tool lookup service " + service + " account " + key + " 2>/dev/null");
}

// Counts the listing's lines that begin with a bracket, one for each item.
int itemsFiledUnder(const std::string& key) {
    const std::string listing =
        run("secret-tool search --all service org.harmolade.Harmolade account " + key + " 2>&1").output;
    int items = 0;
    for (std::size_t at = listing.find("\n["); at != std::string::npos; at = listing.find("\n[", at + 1)) ++items;
    // The loop sees only brackets that follow a newline, so an item on the very first line is
    // counted here. Two items give one from the loop and one from this check.
    if (listing.rfind("[", 0) == 0) ++items;
    return items;
}

// Files under `folder` whose bytes contain `needle`.
std::vector<std::string> filesHolding(const std::filesystem::path& folder, const std::string& needle) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
        if (!entry.is_regular_file(ignored)) continue;
        if (test::readFile(entry.path()).find(needle) != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
}

class Keyring : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("HARMOLADE_KEYRING_HOME");
        // The macro has to leave SetUp here, because the next line builds a path from `home`.
        if (!home) HARMOLADE_SKIP_WITHOUT_TOOL("run through tests/shared/run_with_keyring.sh (ctest does)");
        keyringHome_ = home;
    }

    std::filesystem::path keyringHome_;
    // The store is new for each test, but nothing clears the keyring between tests, so every test
    // uses keys of its own.
    LibsecretSecretStore store_;
};

}  // namespace

TEST_F(Keyring, WrittenSecretIsInTheSecretServiceAndInNoFile) {
    const std::string secret = "token-7f3a9c2e-only-in-the-keyring";
    ASSERT_TRUE(store_.write("test.token", QByteArray::fromStdString(secret)));

    EXPECT_EQ(store_.read("test.token"), QByteArray::fromStdString(secret));
    const Command lookup = secretToolLookup("test.token");
    EXPECT_EQ(lookup.status, 0);
    // An exact match works because secret-tool adds a newline only when it writes to a terminal.
    EXPECT_EQ(lookup.output, secret);

    EXPECT_TRUE(std::filesystem::exists(keyringHome_ / ".local/share/keyrings")) << "the keyring keeps a file";
    // Comparing with an empty list, instead of asking whether it is empty, makes a failure print
    // the paths of the files.
    EXPECT_EQ(filesHolding(keyringHome_, secret), std::vector<std::string>{});
    EXPECT_EQ(filesHolding(test::temporaryHome(), secret), std::vector<std::string>{});
}

TEST_F(Keyring, OverwriteKeepsOneItemAndRemoveDeletesIt) {
    ASSERT_TRUE(store_.write("test.overwrite", "first"));
    ASSERT_TRUE(store_.write("test.overwrite", "second"));
    EXPECT_EQ(secretToolLookup("test.overwrite").output, "second");
    // Reading the value back would not reveal a stale second item, so the items are counted.
    EXPECT_EQ(itemsFiledUnder("test.overwrite"), 1);

    ASSERT_TRUE(store_.remove("test.overwrite"));
    EXPECT_FALSE(store_.read("test.overwrite"));
    EXPECT_NE(secretToolLookup("test.overwrite").status, 0);
    EXPECT_TRUE(store_.remove("test.overwrite")) << "removing a missing item is not a failure";
}

TEST_F(Keyring, BytesThatAreNotTextSurvive) {
    // The length is given because the second byte is zero, where a C string would end. The space
    // after \x01 keeps the b of "binary" out of the hex escape.
    const QByteArray secret("\xff\x00\xfe\x80\x01 binary", 12);
    ASSERT_TRUE(store_.write("test.binary", secret));
    EXPECT_EQ(store_.read("test.binary"), secret);
}

TEST_F(Keyring, KeychainUsesTheSecretServiceByDefault) {
    // Clears any store set as the default, so that Keychain has to choose one itself; the lookup
    // through secret-tool shows which it chose.
    setDefaultSecretStore(nullptr);
    // The ä checks that the text is filed as UTF-8, which is what the lookup is compared with.
    ASSERT_TRUE(Keychain::write(QStringLiteral("session-ä"), Keychain::sessionToken, false));
    EXPECT_EQ(secretToolLookup(Keychain::sessionToken).output, "session-ä");
    EXPECT_EQ(Keychain::read(Keychain::sessionToken), QStringLiteral("session-ä"));
    EXPECT_FALSE(Keychain::read(QStringLiteral("never.written")));
    ASSERT_TRUE(Keychain::remove(Keychain::sessionToken));
    EXPECT_FALSE(Keychain::read(Keychain::sessionToken));
}

TEST_F(Keyring, MediaServerSecretsAreFiledUnderTheirOwnService) {
    // Declared first so that it outlives the settings, which may still write their file when they
    // are destroyed.
    const test::TemporaryFolder folder;
    QNetworkAccessManager network;
    QSettings settings(QString::fromStdString((folder / "settings.conf").string()), QSettings::IniFormat);
    MusicSources sources(network, settings, {});
    SourceStore store(sources, settings, SourceSecrets(SourceStore::kSecretService));
    const SourceAccount account =
        sources.newAccount(SourceKind::subsonic, "Den", QUrl("http://192.168.1.7:4533"), QStringLiteral("zoe"), std::nullopt);
    ASSERT_TRUE(store.add(account, QStringLiteral("subsonic-password-5e1")).ok());

    const std::string key = account.id.toString();
    const Command lookup = secretToolLookup(key, "org.harmolade.Harmolade.musicSources");
    EXPECT_EQ(lookup.status, 0);
    EXPECT_EQ(lookup.output, "subsonic-password-5e1");
    // The same key under the default service must find nothing, which shows that the service is
    // part of what identifies an item.
    EXPECT_NE(secretToolLookup(key).status, 0) << "not among the application's own items";
    EXPECT_EQ(store.secret(account), "subsonic-password-5e1");
    // QSettings may hold changes in memory; without this the search could miss a password that was
    // about to be written.
    settings.sync();
    EXPECT_EQ(filesHolding(folder.path(), "subsonic-password-5e1"), std::vector<std::string>{});

    store.remove(account);
    EXPECT_NE(secretToolLookup(key, "org.harmolade.Harmolade.musicSources").status, 0);
}
