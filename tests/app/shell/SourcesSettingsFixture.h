#pragma once
// The media-server settings screen on its own: a store on a temporary settings file with in-memory
// secrets, a fake Plex sign-in service, fake media servers, and a recording URL opener.

#include <memory>

#include <gtest/gtest.h>

#include "app/shell/SourcesSettings.h"
#include "shared/secrets/InMemorySecretStore.h"
#include "shared/sources/SourceStore.h"
#include "tests/app/shell/RecordingUrlOpener.h"
#include "tests/shared/sources/SourcesTestSupport.h"
#include "tests/support/FakeHttpServer.h"

namespace harmolade::test {

inline MusicSources::Setup settingsScreenSetup() {
    MusicSources::Setup setup = testSetup();
    setup.timeouts.fallback = std::chrono::milliseconds(500);
    return setup;
}

class SourcesSettingsFixture : public SourcesTest {
protected:
    explicit SourcesSettingsFixture(std::chrono::milliseconds pinPoll = std::chrono::milliseconds(20))
        : SourcesTest(settingsScreenSetup()),
          store(sources, settings, SourceSecrets(SourceStore::kSecretService, secrets)) {
        settings.setValue(MusicSources::deviceIDKey, "DEVICE-1");
        PlexSignIn::Setup plex;
        plex.serviceBase = plexService.url();
        plex.webSignInPage = QUrl(QStringLiteral("https://app.example/auth"));
        plex.pollInterval = pinPoll;
        screen = std::make_unique<SourcesSettings>(SourceServices{store, sources, PlexSignIn(sources, plex), opener});
    }

    ConnectSourceForm& form() { return screen->form(); }

    // A Plex server at `server` that answers who it is.
    static void answerAsPlex(FakeHttpServer& server, const char* name) {
        server.route("GET", "/",
                     FakeHttpServer::Reply::json(QByteArray(R"({"MediaContainer":{"friendlyName":")") + name +
                                                 R"(","machineIdentifier":"m-1"}})"));
    }

    // The sign-in service: a PIN, approved at its second check, and an account with these resources.
    void serveSignIn(QByteArray resources) {
        plexService.setHandler([resources, checks = std::make_shared<int>(0)](const FakeHttpServer::Request& r) {
            if (r.path() == "/api/v2/pins") return FakeHttpServer::Reply::json(R"({"id":31,"code":"WXYZ"})", 201);
            if (r.path() == "/api/v2/pins/31")
                return FakeHttpServer::Reply::json(++*checks < 2 ? R"({"authToken":null})" : R"({"authToken":"account-token"})");
            if (r.path() == "/api/v2/resources") return FakeHttpServer::Reply::json(resources);
            return FakeHttpServer::Reply::text("not found", 404);
        });
    }

    static QByteArray resource(const char* name, const QString& address, const char* token) {
        json::Json r = {{"provides", "server"}, {"clientIdentifier", std::string("id-") + name},
                        {"accessToken", token}, {"connections", {{{"uri", address.toStdString()}, {"local", true}}}}};
        if (*name) r["name"] = name;
        return QByteArray::fromStdString(r.dump());
    }

    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    SourceStore store;
    RecordingUrlOpener opener;
    FakeHttpServer plexService;
    std::unique_ptr<SourcesSettings> screen;
};

}  // namespace harmolade::test
