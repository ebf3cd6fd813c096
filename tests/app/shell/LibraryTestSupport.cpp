/*
 * Builds songs, writes them to disk as the library expects to find them, and opens a library on
 * that folder. Songs stored before openLibrary or a later load() are there for it to read;
 * snapshot then lets a test compare the folder before and after.
 */
#include "tests/app/shell/LibraryTestSupport.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace harmolade::test {

namespace fs = std::filesystem;

Song makeSong(const std::string& title, std::optional<std::string> artist) {
    Song song;
    song.id = Uuid::random();
    song.title = title;
    song.artist = std::move(artist);
    song.audioFileName = "original.mp3";
    song.addedAt = Date{700000000};
    return song;
}

fs::path LibraryFixture::storeSong(const Song& song, const std::string& folderName) const {
    const fs::path folder = root() / (folderName.empty() ? song.id.toString() : folderName);
    const auto text = encodeSong(song);
    EXPECT_TRUE(text.ok());
    writeFile(folder / "song.json", *text);
    return folder;
}

fs::path LibraryFixture::outsideFile(const std::string& name, const std::string& contents) const {
    const fs::path path = temp_ / "picked" / name;
    writeFile(path, contents);
    return path;
}

SongLibrary& LibraryFixture::openLibrary() {
    // A second call replaces the earlier library, which ends references to it.
    openedLibrary = std::make_unique<SongLibrary>(root(), &catalog);
    return *openedLibrary;
}

std::vector<std::pair<std::string, std::string>> snapshot(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        entries.emplace_back(name, entry.is_directory() ? "<dir>" : readFile(entry.path()));
    }
    // Directory iteration has no fixed order; without sorting, two snapshots of the same folder
    // could differ.
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace harmolade::test
