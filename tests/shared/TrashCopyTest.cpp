// Moving items into the home trash: each file with its record, also after a try that was cut off
// between writing the record and moving the file.

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "shared/TrashCopy.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;

namespace {

std::set<std::string> trashNamesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

std::string trashRecordOf(const fs::path& place) {
    return "[Trash Info]\nPath=" + place.string() + "\nDeletionDate=2024-01-01T00:00:00\n";
}

// What a try at trashing an item leaves in the trash before the item arrives, and where the item goes.
TEST(TrashCopy, ARecordLeftWithoutItsFileIsTakenAgainOnlyForItsOwnPlace) {
    const fs::path trash = trash::homeTrash();
    TemporaryFolder songs;
    const fs::path item = songs / "original.mp3";
    const struct {
        const char* name;
        std::string leftFile;    // in files/ under "original.mp3"; empty: none
        std::string leftRecord;  // in info/ for "original.mp3"; empty: none
        std::string expectedName;
    } cases[] = {
        {"an empty trash", "", "", "original.mp3"},
        {"a cut-off try at the same item", "", trashRecordOf(item), "original.mp3"},
        {"a cut-off try at an item of another place", "", trashRecordOf(songs / "elsewhere" / "original.mp3"),
         "original 2.mp3"},
        {"an item of the name already there", "another recording", trashRecordOf(songs / "elsewhere" / "original.mp3"),
         "original 2.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(trash);
        fs::create_directories(trash / "files");
        fs::create_directories(trash / "info");
        if (!c.leftFile.empty()) writeFile(trash / "files" / "original.mp3", c.leftFile);
        if (!c.leftRecord.empty()) writeFile(trash / "info" / "original.mp3.trashinfo", c.leftRecord);
        writeFile(item, "the recording");

        ASSERT_TRUE(trash::moveToTrash(item).ok());
        EXPECT_FALSE(fs::exists(item));
        EXPECT_EQ(readFile(trash / "files" / c.expectedName), "the recording");
        const std::string record = readFile(trash / "info" / (c.expectedName + ".trashinfo"));
        EXPECT_TRUE(record.starts_with("[Trash Info]\nPath=" + item.string() + "\n")) << record;
        // A record of another place stays, whether its file is there or not: it is not ours to take.
        std::set<std::string> records = {c.expectedName + ".trashinfo"};
        if (c.expectedName != "original.mp3") records.insert("original.mp3.trashinfo");
        EXPECT_EQ(trashNamesIn(trash / "info"), records);
    }
}

}  // namespace
