/*
 * Checks writing and reading whole files in a temporary folder, counting its entries afterwards to
 * catch leftovers.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "core/WholeFile.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;

TEST(WholeFile, ReplacesAtomicallyAndLeavesNoTemporaryFile) {
    test::TemporaryFolder folder;
    const auto path = folder / "song.json";
    ASSERT_TRUE(writeFileAtomically(path, "first").ok());
    ASSERT_TRUE(writeFileAtomically(path, std::string(200000, 'x')).ok());
    EXPECT_EQ(*readWholeFile(path), std::string(200000, 'x'));
    // Empty text is valid content: the file stays and nothing of the 200000 bytes before it may
    // remain.
    ASSERT_TRUE(writeFileAtomically(path, "").ok());
    EXPECT_EQ(*readWholeFile(path), "");
    // The {} is the end iterator, so this counts entries: song.json alone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(WholeFile, FailuresAreReportedAndKeepTheOldFile) {
    test::TemporaryFolder folder;
    EXPECT_FALSE(writeFileAtomically(folder / "missing" / "x", "y").ok());
    EXPECT_FALSE(readWholeFile(folder / "missing").ok());
    // A folder in the way: the rename fails and nothing is left behind.
    std::filesystem::create_directories(folder / "taken" / "inside");
    const auto failed = writeFileAtomically(folder / "taken", "y");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().domain, "file");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken" / "inside"));
    // Only "taken" counts, as the iterator does not descend into it; a temporary file or a created
    // "missing" would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}
