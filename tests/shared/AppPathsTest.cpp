// The application's folders as the user reads them.

#include <filesystem>
#include <string>

#include <QDir>
#include <gtest/gtest.h>

#include "shared/AppPaths.h"

using namespace harmolade;

TEST(AppPaths, ShownPathsWriteTheHomeFolderAsTilde) {
    const std::filesystem::path home = QDir::homePath().toStdString();
    const struct {
        std::filesystem::path path;
        std::string shown;
    } cases[] = {
        {home, "~"},
        {home / ".local" / "share" / "Harmolade" / "Models", "~/.local/share/Harmolade/Models"},
        {home / "Music" / ".." / "Models", "~/Models"},
        // Only the whole home folder: a folder whose name merely starts like it stays as it is.
        {home.string() + "-other/Models", home.string() + "-other/Models"},
        {"/usr/share/harmolade/Models", "/usr/share/harmolade/Models"},
        {home / ".." / "elsewhere", (home.parent_path() / "elsewhere").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(paths::shownPath(c.path), c.shown);
    }
    // The user's models folder of this (test) home, as the song screen names it.
    EXPECT_EQ(paths::shownPath(paths::modelsFolder()), "~/.local/share/Harmolade/Models");
}
