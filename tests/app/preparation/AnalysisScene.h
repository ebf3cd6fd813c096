#pragma once
// The analysis queue on a temporary library: songs with small recordings of distinct lengths (so the
// analysis can tell which song it was given), an analysis that passes a gate and records what it
// analysed, a chart service that records, and an account store that talks to a fake server.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QNetworkAccessManager>

#include "app/account/AccountSettings.h"
#include "app/account/AccountStore.h"
#include "app/preparation/SongAnalyzer.h"
#include "app/preparation/SongPreparer.h"
#include "app/shell/AppConfig.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "shared/secrets/Keychain.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/app/preparation/PreparationTestSupport.h"
#include "tests/app/shell/LibraryTestSupport.h"
#include "tests/app/shell/RecordingVideoCharts.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

// Beats at the recording's duration and at twice it, so each song's record is its own. Fails for the
// lengths it is told to.
class FakeAnalysis {
public:
    Gate gate;

    // The sample counts whose analysis fails.
    void failFor(std::set<std::size_t> lengths) {
        std::lock_guard lock(mutex_);
        failFor_ = std::move(lengths);
    }

    SongAnalysisLoader loader() {
        return [this] {
            return Result<SongAnalysisRunner>([this](std::span<const float> samples, std::stop_token) -> Result<SongAnalysis> {
                {
                    std::lock_guard lock(mutex_);
                    analysed_.push_back(samples.size());
                }
                gate.pass();
                std::lock_guard lock(mutex_);
                if (failFor_.contains(samples.size())) return makeError("FakeAnalysis", "the chord network gave up");
                const double seconds = static_cast<double>(samples.size()) / 44100.0;
                return SongAnalysis({seconds, 2 * seconds}, {seconds}, {}, 0.0);
            });
        };
    }
    std::vector<std::size_t> analysed() const {
        std::lock_guard lock(mutex_);
        return analysed_;
    }

private:
    mutable std::mutex mutex_;
    std::set<std::size_t> failFor_;
    std::vector<std::size_t> analysed_;
};

class AnalysisScene {
public:
    static constexpr const char* kAccountA = "8F4A5C1E-2B3D-4E5F-8A9B-0C1D2E3F4A5B";
    static constexpr const char* kAccountB = "11111111-2222-4333-8444-555555555555";

    explicit AnalysisScene(bool signedIn = false) {
        (void)Keychain::remove(Keychain::sessionToken);
        if (signedIn) {
            settings.setValue(keys::accountCurrent, QByteArray(R"({"id":")") + kAccountA + R"(","email":"a@b.c"})");
            (void)Keychain::write(QStringLiteral("T0k3n"), Keychain::sessionToken, false);
        }
        config.apiBase = server.base();
        account = std::make_unique<AccountStore>(settings, analytics.analytics, network, config);
        library = &files.openLibrary();
        preparer = std::make_unique<SongPreparer>(
            *library, [] { return Result<std::shared_ptr<StemSeparationModel>>(makeError("test", "no network")); }, nullptr,
            std::make_unique<IdleSleepInhibitor>(QDBusConnection(QStringLiteral("no bus"))));
    }
    ~AnalysisScene() {
        analysis.gate.open();
        if (analyzer) waitUntil([&] { return !isRunning(); });
        (void)Keychain::remove(Keychain::sessionToken);
    }

    // A song whose recording is `frames` long (441 · its number by default, so each is its own), or
    // one without a recording when `frames` is negative. Stored on disk; the library reloads.
    Song add(const std::string& title, std::int64_t frames = 0) {
        Song song = makeSong(title);
        if (frames == 0) frames = 441 * static_cast<std::int64_t>(ids.size() + 1);
        if (frames < 0) {
            song.audioFileName.clear();
        } else {
            song.audioFileName = "original.caf";
            writeRecording(files.folderOf(song) / song.audioFileName, frames);
            titleOfLength[static_cast<std::size_t>(frames)] = title;
        }
        files.storeSong(song);
        ids[title] = song.id;
        library->load();
        return song;
    }
    Song song(const std::string& title) const { return *library->song(ids.at(title)); }
    Uuid id(const std::string& title) const { return ids.at(title); }
    std::filesystem::path record(const std::string& title) const {
        return library->folder(ids.at(title)) / "analysis.json";
    }
    void save(const Song& song) { ASSERT_TRUE(library->save(song).ok()); }

    // Creates the analyzer, with the fake analysis unless given the networks to run; its first pass
    // follows on the next turn of the event loop.
    SongAnalyzer& start(SongAnalysisLoader networks = {}) {
        analyzer = std::make_unique<SongAnalyzer>(*library, *preparer, *account, settings, &charts,
                                                  networks ? std::move(networks) : analysis.loader());
        spinEvents(std::chrono::milliseconds(10));
        return *analyzer;
    }

    bool isRunning() const {
        for (const auto& [id, status] : analyzer->status())
            if (status == SongAnalyzer::Status::running) return true;
        return false;
    }
    // Everything passes from here on; returns once nothing is queued or running.
    bool finishAll() {
        analysis.gate.open();
        spinEvents(std::chrono::milliseconds(10));  // passes still to come queue their songs first
        const bool done = waitUntil([&] {
            for (const auto& [id, status] : analyzer->status())
                if (status != SongAnalyzer::Status::failed) return false;
            return true;
        });
        spinEvents(std::chrono::milliseconds(20));
        return done;
    }

    // The titles of the songs analysed so far, in order.
    std::vector<std::string> analysed() const {
        std::vector<std::string> titles;
        for (auto length : analysis.analysed()) titles.push_back(titleOfLength.at(length));
        return titles;
    }
    std::vector<std::string> queued() const {
        std::vector<std::string> titles;
        for (const auto& id : analyzer->queue())
            for (const auto& [title, songID] : ids)
                if (songID == id) titles.push_back(title);
        return titles;
    }

    LibraryFixture files;
    TemporaryFolder settingsFolder;
    Settings settings{QString::fromStdString((settingsFolder / "Harmolade.conf").string())};
    RecordingAnalytics analytics{settings};
    FakeHttpServer server;
    AppConfig config = AppConfig::fromEnvironment();
    QNetworkAccessManager network;
    std::unique_ptr<AccountStore> account;
    SongLibrary* library = nullptr;
    std::unique_ptr<SongPreparer> preparer;
    RecordingVideoCharts charts;
    FakeAnalysis analysis;
    std::unique_ptr<SongAnalyzer> analyzer;
    std::map<std::string, Uuid> ids;
    std::map<std::size_t, std::string> titleOfLength;
};

}  // namespace harmolade::test
