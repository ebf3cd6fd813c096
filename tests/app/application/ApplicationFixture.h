#pragma once
// The whole application on temporary folders: its own settings file and song folder, a manual clock,
// recorded analytics and opened addresses, the search service and server pointed at fake servers.

#include <memory>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "app/application/HarmoladeApplication.h"
#include "shared/secrets/Keychain.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/app/shell/LibraryTestSupport.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/app/shell/RecordingUrlOpener.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

// Which extensions are audio is the desktop's MIME database's knowledge: the tests read the system's
// (the test home hides every other data folder). Registered once per test program, before anything
// asks the database.
class SystemMimeDatabase : public ::testing::Environment {
public:
    void SetUp() override {
        const QByteArray folders = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", folders + (folders.isEmpty() ? "" : ":") + "/usr/share");
    }
};
inline ::testing::Environment* const kSystemMimeDatabase = ::testing::AddGlobalTestEnvironment(new SystemMimeDatabase);

class ApplicationFixture : public LibraryFixture {
public:
    ApplicationFixture() {
        (void)Keychain::remove(Keychain::sessionToken);
        config = AppConfig::fromEnvironment();
        config.searchBase = search.base();
        config.apiBase = server.base();
    }
    ~ApplicationFixture() { close(); }

    QString settingsFile() const { return QString::fromStdString((root().parent_path() / "Harmolade.conf").string()); }

    // With `userFolders`, the settings file and song folder are the user's own (in the test's home).
    HarmoladeApplication& start(bool userFolders = false) {
        close();
        HarmoladeApplication::Setup setup;
        setup.config = config;
        if (!userFolders) {
            setup.settingsFile = settingsFile();
            setup.songsRoot = root();
        }
        setup.scheduler = &scheduler;
        setup.urlOpener = &opener;
        setup.analyticsSink = analytics;
        app = std::make_unique<HarmoladeApplication>(std::move(setup));
        return *app;
    }

    // The window as the user first meets it: what its showing posted (the sheets over it take their
    // declared visibility once it is on screen) runs before the test acts, as the running
    // application's event loop runs it before any input.
    QQuickWindow* showWindow() {
        engine = std::make_unique<QQmlApplicationEngine>();
        QQuickWindow* window = app->loadLibraryWindow(*engine);
        if (window && window->isVisible()) spinEvents();
        return window;
    }

    // The item of that object name in the window, or null.
    QQuickItem* item(const char* name) const {
        if (!engine || engine->rootObjects().isEmpty()) return nullptr;
        return engine->rootObjects().constLast()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }

    void close() {
        engine.reset();
        app.reset();
    }

    std::vector<std::string> events() const {
        std::vector<std::string> names;
        for (const auto& call : analytics->calls())
            if (call.kind == RecordingAnalyticsSink::Call::Kind::capture) names.push_back(call.name);
        return names;
    }

    AppConfig config;
    FakeHttpServer search;
    FakeHttpServer server;
    ManualScheduler scheduler;
    RecordingUrlOpener opener;
    std::shared_ptr<RecordingAnalyticsSink> analytics = std::make_shared<RecordingAnalyticsSink>();
    std::unique_ptr<HarmoladeApplication> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
};

}  // namespace harmolade::test
