#pragma once
// What the tests of the catalogue, the listening taste, the shared charts and the account sheet share:
// the fake maker's server, a temporary settings file, in-memory secrets, an account store that is
// signed in or not, and a music library the test fills.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/account/AccountSettings.h"
#include "app/account/AccountStore.h"
#include "app/account/Analytics.h"
#include "app/shell/Settings.h"
#include "shared/finding/MacMusicLibrary.h"
#include "shared/secrets/InMemorySecretStore.h"
#include "shared/secrets/Keychain.h"
#include "tests/app/account/AccountTestSupport.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/support/TestEnvironment.h"

namespace harmolade::test {

inline constexpr char kAccountID[] = "8F4A5C1E-2B3D-4E5F-8A9B-0C1D2E3F4A5B";
inline constexpr char kOtherAccountID[] = "11111111-2222-4333-8444-555555555555";
inline constexpr char kSessionToken[] = "s3ss10n-T0ken";

inline InMemorySecretStore& inMemorySecrets() { return dynamic_cast<InMemorySecretStore&>(*defaultSecretStore()); }

// A music library whose answers the test sets; safe to ask from the thread pool.
class FakeMusicLibrary final : public MacMusicLibrary {
public:
    bool isReadable() override {
        std::lock_guard lock(mutex_);
        ++readableAsked_;
        return readable_;
    }
    std::vector<Played> played() override {
        std::lock_guard lock(mutex_);
        return played_;
    }
    void set(bool readable, std::vector<Played> played = {}) {
        std::lock_guard lock(mutex_);
        readable_ = readable;
        played_ = std::move(played);
    }
    int readableAsked() const {
        std::lock_guard lock(mutex_);
        return readableAsked_;
    }

private:
    mutable std::mutex mutex_;
    bool readable_ = true;
    std::vector<Played> played_;
    int readableAsked_ = 0;
};

// The server, the settings, the secrets and the account store; nobody signed in until signIn().
class ServerTestScene : public ::testing::Test, public ServerScene {
protected:
    ServerTestScene() {
        inMemorySecrets().failWrites(false);
        (void)Keychain::remove(Keychain::sessionToken);
        (void)Keychain::remove(Keychain::listeningLibrary);
    }
    ~ServerTestScene() override { inMemorySecrets().failWrites(false); }

    // A store that finds this account and a session token, as after an earlier launch.
    AccountStore& signIn(const char* id = kAccountID) {
        settings.setValue(keys::accountCurrent, QByteArray(R"({"id":")") + id + R"(","email":"mara.vell@example.org"})");
        EXPECT_TRUE(Keychain::write(kSessionToken, Keychain::sessionToken, false).ok());
        return makeStore();
    }
    AccountStore& makeStore() {
        store = std::make_unique<AccountStore>(settings, analytics, network, config, timeouts);
        return *store;
    }

    static json::Json bodyOf(const FakeHttpServer::Request& request) {
        return json::Json::parse(request.body.toStdString());
    }

    TemporaryFolder folder;
    Settings settings{QString::fromStdString((folder / "Harmolade.conf").string())};
    AppConfig noToken;
    Analytics analytics{settings, noToken};  // prints
    ManualScheduler clock{Date::fromUnix(1'714'566'600)};  // 2024-05-01 12:30:00 UTC
    ApiTimeouts timeouts;
    std::shared_ptr<FakeMusicLibrary> music = std::make_shared<FakeMusicLibrary>();
    std::unique_ptr<AccountStore> store;
};

}  // namespace harmolade::test
