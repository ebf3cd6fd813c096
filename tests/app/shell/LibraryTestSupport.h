#pragma once
// A library on a temporary root, a catalogue that records what it would send, and song folders
// written by hand.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/Catalog.h"
#include "app/shell/SongLibrary.h"
#include "shared/Song.h"
#include "tests/support/TestEnvironment.h"

namespace harmolade::test {

class RecordingCatalog : public Catalog {
public:
    struct Call {
        std::string path;
        json::OrderedJson body;
    };
    std::vector<Call> calls;

    struct Recording {
        Song song;
        std::map<std::string, std::filesystem::path> stems;
        std::optional<double> duration;
    };
    std::vector<Recording> recordings;

    void postJson(const std::string& path, const json::OrderedJson& body) override { calls.push_back({path, body}); }
    void reportRecording(const Song& song, const std::map<std::string, std::filesystem::path>& stems,
                         std::optional<double> duration) override {
        recordings.push_back({song, stems, duration});
    }

    // What the read calls answer, at once.
    std::optional<RecommendedTab> recommended;
    std::vector<Suggestion> suggested;
    std::vector<std::string> recommendedAskedFor;  // song titles

    QFuture<std::optional<RecommendedTab>> recommendedTab(const Song& song) override {
        recommendedAskedFor.push_back(song.title);
        return QtFuture::makeReadyFuture(recommended);
    }
    QFuture<std::vector<Suggestion>> suggestions() override { return QtFuture::makeReadyFuture(suggested); }
};

// A song with an added date, so loading it changes nothing.
Song makeSong(const std::string& title, std::optional<std::string> artist = std::nullopt);

class LibraryFixture {
public:
    std::filesystem::path root() const { return temp_ / "Songs"; }
    std::filesystem::path folderOf(const Song& song) const { return root() / song.id.toString(); }

    // Writes song.json into root/<folderName> (the song's id when empty) and returns the folder.
    std::filesystem::path storeSong(const Song& song, const std::string& folderName = {}) const;
    // A file outside the library, as a user would pick it.
    std::filesystem::path outsideFile(const std::string& name, const std::string& contents) const;

    SongLibrary& openLibrary();

    RecordingCatalog catalog;
    std::unique_ptr<SongLibrary> openedLibrary;

private:
    TemporaryFolder temp_;
};

// Every entry under the folder with its contents (folders as "<dir>"), to show nothing changed.
std::vector<std::pair<std::string, std::string>> snapshot(const std::filesystem::path& folder);

}  // namespace harmolade::test
