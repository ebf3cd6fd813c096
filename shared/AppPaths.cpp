/*
 * Derives the application's folders from Qt's per-user standard locations and shortens a path for
 * display. The functions for the data, cache and settings places only build a path and touch
 * nothing on disk; privateTemporaryFolder() also creates and checks its folder, and
 * resourceFolder() tests whether a candidate exists.
 */
#include "shared/AppPaths.h"

#include <cstdlib>
#include <system_error>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace harmolade::paths {

namespace {

std::filesystem::path standardLocation(QStandardPaths::StandardLocation location) {
    return std::filesystem::path(QStandardPaths::writableLocation(location).toStdString());
}

}  // namespace

// The generic locations leave out the organisation and application names, so these paths do not
// depend on how QCoreApplication is named.
std::filesystem::path dataRoot() { return standardLocation(QStandardPaths::GenericDataLocation) / "Harmolade"; }

std::filesystem::path songsRoot() { return dataRoot() / "Songs"; }

std::filesystem::path modelsFolder() { return dataRoot() / "Models"; }

std::filesystem::path cacheRoot() { return standardLocation(QStandardPaths::GenericCacheLocation) / "Harmolade"; }

std::filesystem::path configRoot() { return standardLocation(QStandardPaths::GenericConfigLocation) / "Harmolade"; }

std::filesystem::path settingsFile() { return configRoot() / "Harmolade.conf"; }

std::filesystem::path unfinishedFileRecords() { return cacheRoot() / "Unfinished"; }

Result<std::filesystem::path> privateTemporaryFolder() {
    const auto folder = cacheRoot() / "tmp";
    std::error_code ec;
    // A folder that already exists is no error here, so the checks below must also hold for one
    // made earlier.
    std::filesystem::create_directories(folder, ec);
    if (ec) return makeError("paths", "Couldn't create the temporary folder.");
    struct stat info {};
    // lstat does not follow a symbolic link at the last step, so a link here is refused even when
    // it points to a folder.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return makeError("paths", "The temporary folder is not ours.");
    // The mode of a new folder depends on the umask, for example 0755 under 022, and is narrowed
    // here.
    if ((info.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0)
        return makeError("paths", "Couldn't protect the temporary folder.");
    return folder;
}

std::filesystem::path resourceFolder() {
    // A variable that is set but empty counts as unset.
    if (const char* fromEnvironment = std::getenv("HARMOLADE_RESOURCES"); fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    std::error_code ec;
    // applicationDirPath() needs an application object; before one exists, the source tree's
    // folder is the answer.
    if (QCoreApplication::instance()) {
        const auto installed =
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "share" / "harmolade";
        if (std::filesystem::is_directory(installed, ec)) return std::filesystem::weakly_canonical(installed, ec);
    }
    return HARMOLADE_SOURCE_RESOURCES;
}

std::string shownPath(const std::filesystem::path& path) {
    auto home = std::filesystem::path(QDir::homePath().toStdString()).lexically_normal();
    if (!home.has_filename()) home = home.parent_path();  // "/home/u/" as "/home/u"
    const auto normal = path.lexically_normal();
    // Only the whole home folder at the start: not "/home/al" in "/home/alice", nor a home of "/".
    if (home.has_relative_path()) {
        // With the home /home/al, /home/alice/x gives ../alice/x and stays whole, while /home/al/x
        // gives x and is shown as ~/x.
        const auto relative = normal.lexically_relative(home);
        if (!relative.empty() && *relative.begin() != ".." && !relative.is_absolute()) {
            const auto text = relative.string();
            return text == "." ? "~" : "~/" + text;
        }
    }
    return normal.string();
}

}  // namespace harmolade::paths
